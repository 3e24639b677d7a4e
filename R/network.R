# te_network(): multivariate transfer-entropy network inference. For each
# target, the target's own past and then its sources (series and lags) are
# selected greedily by conditional mutual information ("KSG"), each step
# tested against surrogates; the selected sources are pruned, and the whole
# set is tested at once. Every estimate runs through the batched native call
# of run_estimates(): a round's candidates and all their surrogates share one
# target and one conditioning set.

#' Multivariate transfer-entropy network inference
#'
#' Infers which series of `data` drive which, and at which lags, by the
#' greedy conditional selection of sources that network-inference toolkits
#' use: for each target, a source value is kept only if it tells about the
#' target's next value beyond the target's own past and the other sources
#' kept. Links that run through another series of the network (a chain
#' x -> y -> z seen as x -> z) or come from a common driver, which
#' [te_pairwise()] reports, are left out.
#'
#' @section The algorithm:
#' For each target, on the points of [transfer_entropy()] (with `method`,
#' `"KSG"` by default):
#' 1. *The target's past.* The value just before each predicted value (at
#'    lag 1) is always part of it, as in every transfer entropy. With
#'    `target_embedding = "auto"` the target's values at lags 2 to `max_lag`
#'    are then candidates: the one with the largest conditional mutual
#'    information with the target's next value, given the past selected so
#'    far, is taken if it passes the maximum-statistic test below, and the
#'    search goes on until a candidate fails. A number e takes lags 1 to e.
#' 2. *Inclusion.* Every other series at every lag from `min_lag` to
#'    `max_lag` is a candidate source value. The candidate with the largest
#'    conditional mutual information given the target's past and the sources
#'    selected so far is tested against the maximum statistic: in each
#'    surrogate round all candidates are estimated with their series
#'    permuted, and the p-value is the share of rounds whose largest
#'    surrogate estimate reaches the observed largest one, (1 + count) / (1 +
#'    `n_surrogates`). It is taken if the p-value is at most `alpha`;
#'    the first candidate that fails ends the inclusion.
#' 3. *Pruning.* Each selected source value is estimated given all the
#'    others (and the target's past), and the weakest one is tested against
#'    the minimum statistic (the smallest estimate of each surrogate round).
#'    If it fails it is removed and the pruning starts again; otherwise every
#'    remaining one stays.
#' 4. *The omnibus test.* The collective transfer entropy of all selected
#'    sources, estimated by the chain rule as the sum of the conditional
#'    transfer entropies of the sources in the order of their inclusion
#'    (each given the target's past and the sources before it), is tested
#'    against surrogates in which all selected sources are permuted together.
#'    A target without selected sources has no omnibus test (its
#'    `omnibus_p` is NA) and no links. When the omnibus test passes, the
#'    selected sources are tested once more by the sequential maximum
#'    statistic: each one's conditional transfer entropy given all the others
#'    (and the target's past), from the largest down, the i-th largest
#'    against the i-th largest surrogate value of each round (the rounds of
#'    the last pruning step); the first that fails, and those below it, are
#'    not links. A link's `te` is this conditional transfer entropy, its
#'    `effective` value this less the mean of its own surrogates (its series
#'    permuted given the same values), and its `p_value` that of this test.
#' 5. *Across targets,* with `fdr = TRUE`, the omnibus p-values of the
#'    targets with selected sources are adjusted by Benjamini and Hochberg
#'    ([stats::p.adjust()] method `"BH"`), which controls the false discovery
#'    rate at `alpha`; a target whose adjusted p-value is above `alpha` keeps
#'    no links. With `fdr = FALSE` the
#'    omnibus p-value itself is compared with `alpha`.
#'
#' With `surrogate = "permute"` (the default) a surrogate permutes a
#' candidate series in time; in a surrogate round
#' every candidate series is permuted by the same permutation, so that the
#' surrogates keep the candidates' dependence on each other and break only
#' their timing against the target. With trials of one length, and enough of
#' them that `n_surrogates` orders can differ (a derangement of at least 6
#' trials for 200 surrogates), a surrogate instead puts the trials of the
#' source in another order, none in its place; otherwise it permutes within
#' each trial. With `surrogate = "shift"` it shifts each trial of the
#' series circularly, by the same number of steps for every candidate of a
#' round (drawn as [te_test()] draws its shifts): a shift keeps the series'
#' own autocorrelation, which a permutation destroys, and so suits strongly
#' autocorrelated series, on which permuted surrogates make the observed
#' estimates look larger than they are (see Error rates). The search stops
#' testing a round once so many surrogates reach the observed value that it
#' can no longer pass, which changes no result.
#'
#' @section Reading a link's value:
#' A link's `te` can be small, or even negative, and still significant. The
#' nearest-neighbour estimate of a conditional transfer entropy is biased,
#' and the bias grows with the number of values it is given: given the
#' target's past and other sources, the estimate of a source that tells
#' nothing tends to fall below 0, the more so the more values there are. Its
#' surrogates, estimated given the same values, share that bias, so the test
#' compares like with like; the value itself does not. On a pair
#' of Henon maps, x driving y (1000 points, 99 surrogates), the links
#' x -> y at lags 1, 2 and 3 have a `te` of 0.094, 0.013 and -0.010 nats,
#' and an `effective` value of 0.119, 0.035 and 0.013 nats: the surrogates of
#' the link at lag 3 average -0.023 nats. `effective`, the estimate less the
#' mean of its surrogates, removes the bias and is the value to read and
#' compare; the widths of the plot's arrows follow it.
#'
#' @section Missing values:
#' With `na = "omit_points"` the series may hold missing values (`NA` or
#' `NaN`): each estimate leaves out the points that touch a missing value of
#' the series it uses (the target, the candidate and the values it is given),
#' as [transfer_entropy()] does; a surrogate keeps the missing values of the
#' series it moves, in their new places.
#'
#' @section Error rates:
#' On independent series each target gets a false link with probability
#' about `alpha` (the maximum statistic holds the family-wise error rate of
#' a target's candidates at `alpha`: 0.050 in 40 networks of 5 independent
#' AR(1) series of 1000 points). A network of m such targets then has at least
#' one false link with probability up to 1 - (1 - `alpha`)^m (0.225 there, for
#' m = 5): the false discovery rate step cannot remove a single false target
#' whose omnibus p-value is at its floor. On strongly autocorrelated series
#' permuted surrogates make the observed estimates look larger than they
#' are: at an AR(1) coefficient of 0.9, 8 % of the targets got a false link
#' with permutations and 4.8 % with `surrogate = "shift"` (50 networks of 5
#' series). For a network-wide family-wise rate
#' of 0.05, give `alpha = 0.05 / m`, with enough surrogates that
#' 1 / (1 + `n_surrogates`) is below it.
#'
#' @section The Gaussian method and the analytic null:
#' With `method = "Gaussian"` every estimate is the linear one (see
#' [transfer_entropy()]): the greedy selection is then the linear
#' (Granger-type) network inference of the Python network toolkit, and runs
#' far faster than with `"KSG"`; `k` is not used and no noise is added.
#' `null = "analytic"` (methods `"Gaussian"`, and `"discrete"` and
#' `"ordinal"` where they are available) replaces the surrogates by the
#' chi-squared null of [te_test()] where it is valid, in the tests of a fixed
#' conditioning set only:
#' * the final test of each selected source given all the others: its
#'   statistic 2 N TE against chi-squared (1 degree of freedom for
#'   `"Gaussian"`, the states' formula for the others), the sources taken by
#'   Holm's step-down at `alpha` in place of the sequential maximum
#'   statistic;
#' * the omnibus test: the statistics and degrees of freedom of the
#'   chain-rule terms of the collective transfer entropy added up.
#'
#' The selection rounds (the maximum statistic, the best of several
#' candidates) and the pruning (the minimum statistic) test an extreme of
#' several estimates, whose null is not chi-squared: they keep their
#' `n_surrogates` surrogates. A link's `effective` value still comes from
#' the surrogates of the last pruning round.
#'
#' @section Reproducing a link:
#' Every estimate is [transfer_entropy()]'s with the network's `method`, bit
#' for bit:
#' the `te` of a link source -> target at lag u equals
#' `transfer_entropy(data[, source], data[, target], method = method, k = k,
#' theiler = theiler, lag = u, condition = conditions, condition_lag = lags)`
#' where `conditions` is a list of the conditioning series, in the rows of
#' `x$selected[[target]]` other than the link itself and the target at lag 1:
#' the target's past at its other lags and the other selected sources, and
#' `lags` their lags.
#'
#' @section Parallel runs and reproducibility:
#' The targets run through `future.apply::future_lapply()` under the
#' caller's `future::plan()`, each on `threads %/% W` threads of W workers
#' (all of them under the default sequential plan, where a round's estimates
#' spread over the threads). Each target's surrogates come from a stream of
#' its own, made from `seed` before anything runs, so a seed gives the same
#' network under every plan and for any number of threads, and the caller's
#' random-number state is left as it was. Each round draws its surrogates
#' and makes their series 4096 at a time (fewer for long series), and
#' estimates a chunk before it makes the next, so that beyond one chunk a
#' target holds 8 bytes per surrogate for each round (the largest surrogate
#' value of its candidates) and for each selected source in the pruning
#' rounds (a few times that while their values are sorted): 5 series of 500
#' points with 20000 surrogates ran in some 380 MB in all, with 80000 in
#' some 400 MB. Progress is reported through progressr inside
#' `progressr::with_progress()`: a message for each selection round and a
#' step for each target.
#'
#' @section Checkpoints:
#' With `checkpoint = dir`, each target is written to `dir` as soon as it is
#' finished, one file per target ("target-3.rds" for the third series), and
#' the run's settings, the fingerprint of the data (an MD5 checksum of the
#' bits of every value, the trials' lengths and the series' names) and the
#' targets' random streams go to "run.rds" first. Each file is written under a
#' temporary name in `dir` and then renamed, so that a run that dies leaves no
#' half-written file. The same call again reads the targets that are there
#' and computes only the others; as each target draws its surrogates from a
#' stream of its own, the result is identical to that of a run that never
#' stopped (with `seed = NULL` too: the streams are read from "run.rds"). A
#' checkpoint of other data, or of other settings (any that changes a
#' target's result: the lags, `target_embedding`, `k`, `theiler`,
#' `n_surrogates`, `surrogate`, `alpha`, `seed`, `na`, the preparation
#' settings, and the version of Orvane), is refused with an error that says
#' what differs; `targets`, `fdr` and `threads` may change. A target file
#' that cannot be read or whose checksum fails is reported by a warning,
#' removed and computed again. Under a plan whose workers are on other hosts
#' (future.batchtools, `plan(cluster)`), `dir` must be on a file system that
#' they share, since each worker writes the targets it computes.
#'
#' @param data A numeric matrix (a multivariate `ts` is one) or a data frame
#'   of numeric columns, one series per column, at least two, of finite values
#'   (missing ones too with `na = "omit_points"`); or, for trials, a list of
#'   such matrices or data frames with the same columns, one per trial. Column
#'   names label the series.
#' @param max_lag The largest lag of a candidate source value and of the
#'   target's own past, a positive whole number.
#' @param min_lag The smallest lag of a candidate source value, from 1 to
#'   `max_lag`.
#' @param target_embedding `"auto"` to select the target's past (lag 1 and
#'   any of lags 2 to `max_lag` that pass the test), or a positive whole
#'   number e for lags 1 to e.
#' @param k,theiler The neighbour rank and the Theiler window of the `"KSG"`
#'   estimator; see [transfer_entropy()].
#' @param n_surrogates The number of surrogates of each test, a positive whole
#'   number; the smallest p-value is 1 / (1 + `n_surrogates`).
#' @param surrogate `"permute"` (the default) to permute the candidate series in
#'   time (or to swap whole trials where there are enough), or `"shift"` to
#'   shift them circularly; see the Details.
#' @param alpha The significance level of every test, a number in (0, 1).
#' @param fdr `TRUE` to control the false discovery rate across targets
#'   (Benjamini-Hochberg on the omnibus p-values).
#' @param seed `NULL` or one whole number, the seed of the surrogates.
#' @param threads The number of threads, shared by the workers of the plan;
#'   see [transfer_entropy()].
#' @param targets The targets to analyse: names or indices of columns;
#'   `NULL` (the default) for all. Every series is a candidate source.
#' @param na `"fail"` (the default) to refuse missing values, or
#'   `"omit_points"` to leave out the points that touch one (see Missing
#'   values).
#' @param null `"surrogates"` (the default) or `"analytic"` (for `method`
#'   `"Gaussian"`, `"discrete"` and `"ordinal"`): the null of the final tests
#'   of the selected sources and of the omnibus test; see The Gaussian method
#'   and the analytic null.
#' @param method The estimator: `"KSG"` (the default), `"Gaussian"`, or
#'   `"discrete"` or `"ordinal"` for the plug-in estimator on symbols (see
#'   [transfer_entropy()]). For the last two, each series is binned or turned
#'   into ordinal patterns once, in place of standardising and noise, and
#'   every estimate of the selection is that method's, in nats (as
#'   `links$te` is for every method).
#' @param checkpoint `NULL` (the default), or the path of a directory (made
#'   if missing) that keeps each finished target, so that a run that stops
#'   (a lost node, a closed session) can be resumed; see Checkpoints.
#' @param ... The preparation settings of [transfer_entropy()]: `normalise`,
#'   `noise` and `noise_seed`; for `"discrete"` the binning `quantiles` or
#'   `bins`, and `renyi` and `bias`; for `"ordinal"` `pattern` and
#'   `pattern_delay`.
#' @return An object of class `"orvane_network"`: a list with
#'   * `links`, a data frame of the links found, one row per source value:
#'     `source`, `target`, `lag`, `te` (the conditional transfer entropy in
#'     nats), `effective` (`te` less the mean of its surrogates; see Reading
#'     a link's value) and `p_value`;
#'   * `adjacency`, a logical matrix (source in rows, target in columns) of
#'     the pairs with at least one link, and `lags`, a character matrix of
#'     their lags ("1, 3"; "" for none);
#'   * `targets`, a data frame with one row per analysed target: `target`,
#'     `omnibus_te`, `omnibus_p` (both NA for a target without selected
#'     sources, which has no omnibus test), `omnibus_p_adjusted` (with
#'     `fdr = TRUE`),
#'     `significant`, `n_sources` (the source values selected) and
#'     `target_past` (its lags, as text);
#'   * `target_past`, a named list of the lags of each target's past;
#'   * `selected`, a named list with one data frame per target of every
#'     selected value (`series`, `lag`, `kind` "target" or "source"), kept
#'     also for targets whose omnibus test fails;
#'   * `series`, `n` (values per series, of all trials together), `unit`
#'     ("nats") and the settings.
#'
#'   It has `print()`, `summary()`, `as.data.frame()` (the links),
#'   `plot()` (the directed graph) and [as_igraph()] methods.
#' @seealso [te_pairwise()] for the bivariate network of every pair.
#' @examples
#' # A chain x -> y -> z, and w driven by x: te_pairwise() also reports
#' # x -> z, the network keeps the direct links only.
#' set.seed(1)
#' n <- 500
#' x <- rnorm(n); y <- rnorm(n); z <- rnorm(n); w <- rnorm(n)
#' for (t in 2:n) {
#'   y[t] <- 0.7 * x[t - 1] + 0.5 * rnorm(1)
#'   z[t] <- 0.7 * y[t - 1] + 0.5 * rnorm(1)
#'   w[t] <- 0.6 * x[t - 1] + 0.5 * rnorm(1)
#' }
#' network <- te_network(cbind(x, y, z, w), max_lag = 2, n_surrogates = 49, seed = 1)
#' network
#' as.data.frame(network)
#' plot(network)
#' @export
te_network <- function(data, max_lag = 5, min_lag = 1, target_embedding = "auto", k = 4,
                       theiler = 0, n_surrogates = 200, surrogate = c("permute", "shift"),
                       alpha = 0.05, fdr = TRUE, seed = NULL, threads = NULL, targets = NULL,
                       null = c("surrogates", "analytic"),
                       na = c("fail", "omit_points"), method = "KSG", checkpoint = NULL,
                       ...) {
  na <- check_choice(na, c("fail", "omit_points"), "na")
  method <- check_choice(method, network_methods, "method",
                         aliases = c(ksg = "KSG", gaussian = "Gaussian"))
  null <- check_choice(null, c("surrogates", "analytic"), "null")
  if (null == "analytic") check_analytic_method(method)
  trials <- network_data(as_symbol_values(data, given_method(method)),
                         na_ok = na == "omit_points")
  series <- colnames(trials[[1]])
  max_lag <- check_whole(max_lag, "max_lag")
  min_lag <- check_whole(min_lag, "min_lag")
  if (min_lag > max_lag) {
    abort("`min_lag` must be at most `max_lag` (", max_lag, "), not ", min_lag, ".")
  }
  auto <- identical(target_embedding, "auto")
  if (!auto) {
    if (is.character(target_embedding)) {
      abort("`target_embedding` must be \"auto\" or a positive whole number, not ",
            describe(target_embedding), ".")
    }
    target_embedding <- check_whole(target_embedding, "target_embedding")
  }
  n_surrogates <- check_whole(n_surrogates, "n_surrogates")
  surrogate <- check_choice(surrogate, c("permute", "shift"), "surrogate")
  alpha <- check_alpha(alpha)
  fdr <- check_flag(fdr, "fdr")
  seed <- check_seed(seed)
  threads <- check_threads(threads)
  targets <- network_targets(targets, series)
  dots <- list(...)
  # The binning settings of the symbolic methods (R/symbols.R) beside those of
  # the preparation.
  check_dots(dots, c("normalise", "noise", "noise_seed", "quantiles", "bins", "renyi", "bias",
                     "pattern", "pattern_delay"), "preparation settings")
  settings <- do.call(te_settings, c(list(method = method, k = k, theiler = theiler, na = na),
                                     dots), quote = TRUE)
  # The linear fits have no neighbours and no ties to check.
  linear <- method == "Gaussian"
  reach <- max(max_lag, if (!auto) target_embedding else 1L)
  trial_lengths <- vapply(trials, nrow, integer(1))
  widest <- settings
  widest$lag <- reach
  widest <- resolve_conditions(widest, list())
  check_points(trial_lengths, widest, "the series of `data`")
  if (na == "omit_points") {
    # Every estimate uses a target and a source at least; the widest such
    # pair must keep more than k points.
    pairs <- ordered_pairs(length(series), targets)
    check_pair_points(trials, pairs, vector("list", nrow(pairs)), widest)
  }

  columns <- data_columns(trials, series)
  if (!linear) warn_settings(columns, settings, sum(trial_lengths - reach - 1L))
  prepared <- prepare_columns(columns, settings, trial_lengths, series)
  # Ties as transfer_entropy() judges them, on the pairs of the first round
  # (the target's last value and a source's).
  pairs <- ordered_pairs(length(series), targets)
  if (!linear) {
    check_pairs_degenerate(columns, trial_lengths, prepared, pairs, vector("list", nrow(pairs)),
                           resolve_conditions(settings, list()), sum(trial_lengths - reach - 1L))
  }

  plan <- list(max_lag = max_lag, min_lag = min_lag, auto = auto,
               target_embedding = if (auto) NA_integer_ else target_embedding,
               n_surrogates = n_surrogates, alpha = alpha, trial_lengths = trial_lengths,
               surrogate = surrogate, null = null,
               swap_trials = surrogate == "permute" && swaps_trials(trial_lengths, n_surrogates))
  # One stream per series, so that a target's result does not depend on the
  # other targets analysed with it.
  streams <- with_seed(seed, estimate_streams(length(series)))
  # With a checkpoint, the targets it holds are read, and each target
  # computed here is written to it as soon as it is finished (by the worker
  # that computed it).
  saved <- NULL
  results <- vector("list", length(targets))
  if (!is.null(checkpoint)) {
    saved <- checkpoint_open(checkpoint, "te_network",
                             network_run_settings(settings, plan, seed), data_fingerprint(trials),
                             streams)
    streams <- saved$streams
    for (i in seq_along(targets)) {
      results[i] <- list(checkpoint_read(saved, targets[[i]], series[[targets[[i]]]]))
    }
  }
  todo <- which(vapply(results, is.null, logical(1)))
  progress <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = length(todo))
  }
  each <- task_threads(threads, length(todo))
  results[todo] <- future.apply::future_lapply(
    todo, function(i) {
      out <- network_target(targets[[i]], prepared, settings, plan, streams[[targets[[i]]]],
                            each, progress)
      if (!is.null(saved)) checkpoint_write(saved, targets[[i]], series[[targets[[i]]]], out)
      if (!is.null(progress)) progress(message = paste("target", series[[targets[[i]]]]))
      out
    }, future.seed = FALSE, future.packages = "Orvane"
  )
  new_network(results, targets, series, settings, plan, fdr, seed, sum(trial_lengths))
}

# The methods of the network's estimates.
network_methods <- c("KSG", "Gaussian", "discrete", "ordinal")

# The most surrogates of a round that are drawn and made at once, for
# surrogates of `versions` series of `size` values each: a round draws its
# orders and makes its surrogate series a chunk at a time, so that it holds,
# beyond the estimates' own, the values it returns and one chunk's orders and
# series.
network_chunk <- function(versions, size) {
  max(1, min(2^12, floor(source_values_limit / (max(1, versions) * size))))
}

# Calls `f(orders, replicates)` for the surrogates `from` to `to` of a round,
# a chunk of `per_chunk` consecutive replicates at a time, in order, with
# their orders drawn from the target's stream; without `f`, only moves the
# stream past them, as a round that stops early must.
each_chunk <- function(ctx, from, to, per_chunk, f = NULL) {
  if (to < from) return(invisible(NULL))
  for (start in seq(from, to, by = per_chunk)) {
    replicates <- seq.int(start, min(to, start + per_chunk - 1L))
    orders <- draw_orders(ctx$stream, length(replicates), ctx$plan)
    if (!is.null(f)) f(orders, replicates)
  }
  invisible(NULL)
}

# The estimates of `sources` (lists of trials, each taken at `lag`) as the
# source of the target `target`, given its value at lag 1 and the selected
# values `z` (a data frame of series and lag), in one native call.
# With `index` (surrogate_index()), each of `sources` stands for its versions,
# itself when `observed`, then its surrogates, made in the native call.
network_estimates <- function(ctx, target, sources, lag, z, index = NULL, observed = TRUE) {
  s <- ctx$settings
  s$lag <- as.integer(lag)
  m <- nrow(z)
  s$condition_embedding <- rep(1L, m)
  s$condition_delay <- rep(1L, m)
  s$condition_lag <- as.integer(z$lag)
  # A failure of the native routine (such as a Theiler window that leaves
  # fewer than k neighbours) is shown without the internal call.
  conditions <- unname(ctx$series[z$series])
  tryCatch(if (is.null(index)) {
             call_sources(ctx$series[[target]], sources, conditions,
                          native_settings(s, ctx$threads))$TE
           } else {
             call_permuted(ctx$series[[target]], sources, conditions,
                           native_settings(s, ctx$threads), index, observed)$TE
           },
           error = function(e) {
             e$call <- NULL
             stop(e)
           })
}

# The values of the candidates (a data frame of series and lag) given `z`
# under `n` surrogates drawn from the target's stream: a list of `observed`,
# one value per candidate, and `maxima`, per surrogate the largest value of
# the candidates. With `stop_above`, the surrogates are estimated in two
# runs, and after the first the rest are left NA (their orders still drawn)
# when more than `stop_above` rounds already reach the observed maximum.
candidate_values <- function(ctx, target, candidates, z, n, stop_above = NULL) {
  first <- if (is.null(stop_above) || n < 8) n else ceiling(n / 4)
  observed <- rep(NA_real_, nrow(candidates))
  maxima <- rep(NA_real_, n)
  ids <- unique(candidates$series)
  per_chunk <- network_chunk(length(ids), sum(ctx$plan$trial_lengths))
  run <- function(orders, replicates) {
    with_observed <- replicates[[1]] == 1L
    # Of one trial, the surrogates are made in the native call from their
    # positions; otherwise here.
    index <- surrogate_index(orders, ctx$plan)
    versions <- if (is.null(index)) {
      made <- surrogate_maker(orders, ctx$plan)
      lapply(ids, function(j) c(if (with_observed) list(ctx$series[[j]]), made(ctx$series[[j]])))
    }
    out <- matrix(NA_real_, nrow(candidates), with_observed + length(replicates))
    for (u in unique(candidates$lag)) {
      rows <- which(candidates$lag == u)
      values <- if (is.null(index)) {
        sources <- unlist(versions[match(candidates$series[rows], ids)], recursive = FALSE)
        network_estimates(ctx, target, sources, u, z)
      } else {
        network_estimates(ctx, target, ctx$series[candidates$series[rows]], u, z, index,
                          with_observed)
      }
      out[rows, ] <- matrix(values, length(rows), ncol(out), byrow = TRUE)
    }
    if (with_observed) observed <<- out[, 1]
    maxima[replicates] <<- apply(out[, with_observed + seq_along(replicates), drop = FALSE],
                                 2, max)
  }
  each_chunk(ctx, 1L, first, per_chunk, run)
  if (first < n) {
    reached <- sum(maxima[seq_len(first)] >= max(observed))
    each_chunk(ctx, first + 1L, n, per_chunk, if (reached <= stop_above) run)
  }
  list(observed = observed, maxima = maxima)
}

# The most surrogate rounds that may reach the observed statistic for a
# p-value of at most alpha: (1 + count) / (1 + n) <= alpha.
passing_count <- function(alpha, n) floor(alpha * (1 + n) - 1 + 1e-9)

# The maximum-statistic test of a round: the best candidate (the first of the
# largest observed values) and whether it passed (never when the run stopped
# early, which it only does when the test fails).
max_test <- function(values, alpha) {
  best <- which.max(values$observed)
  if (anyNA(values$maxima)) return(list(best = best, passed = FALSE))
  p <- surrogate_p(values$observed[[best]], values$maxima)
  list(best = best, passed = p <= alpha)
}

# Greedy inclusion of `candidates` into `z`, each tested by the maximum
# statistic; the grown z, whose new rows are of `kind`.
include_greedily <- function(ctx, target, candidates, z, kind, label) {
  round <- 0L
  while (nrow(candidates) > 0) {
    round <- round + 1L
    ctx$step(paste0(label, ", round ", round))
    values <- candidate_values(ctx, target, candidates, z, ctx$plan$n_surrogates,
                               stop_above = passing_count(ctx$plan$alpha,
                                                          ctx$plan$n_surrogates))
    test <- max_test(values, ctx$plan$alpha)
    if (!test$passed) break
    z <- rbind(z, data.frame(series = candidates$series[[test$best]],
                             lag = candidates$lag[[test$best]], kind = kind))
    candidates <- candidates[-test$best, , drop = FALSE]
  }
  z
}

# Each selected source of z given all other rows of z: per source its
# observed value and those of `n` surrogates drawn from the target's stream,
# one row each.
source_values <- function(ctx, target, z, n) {
  sources <- which(z$kind == "source")
  values <- matrix(NA_real_, length(sources), 1L + n)
  each_chunk(ctx, 1L, n, network_chunk(1L, sum(ctx$plan$trial_lengths)),
             function(orders, replicates) {
    with_observed <- replicates[[1]] == 1L
    made <- surrogate_maker(orders, ctx$plan)
    columns <- c(if (with_observed) 1L, replicates + 1L)
    for (i in seq_along(sources)) {
      row <- z[sources[[i]], ]
      observed <- ctx$series[[row$series]]
      versions <- c(if (with_observed) list(observed), made(observed))
      values[i, columns] <<- network_estimates(ctx, target, versions, row$lag,
                                               z[-sources[[i]], ])
    }
  })
  values
}

# Pruning by the minimum statistic; z without the sources that fail, and the
# value, effective value (less the mean of its own surrogates) and p-value of
# each remaining source given all others.
prune <- function(ctx, target, z) {
  round <- 0L
  repeat {
    if (!any(z$kind == "source")) {
      return(list(z = z, te = numeric(0), effective = numeric(0), p = numeric(0),
                  passed = logical(0)))
    }
    round <- round + 1L
    ctx$step(paste0("pruning, round ", round))
    values <- source_values(ctx, target, z, ctx$plan$n_surrogates)
    weakest <- which.min(values[, 1])
    observed <- values[weakest, 1]
    minima <- apply(values[, -1, drop = FALSE], 2, min)
    p <- surrogate_p(observed, minima)
    if (p <= ctx$plan$alpha) {
      tests <- if (identical(ctx$plan$null, "analytic")) {
        analytic_source_tests(ctx, target, z, ctx$plan$alpha)
      } else {
        sequential_test(values, ctx$plan$alpha)
      }
      return(c(list(z = z, te = values[, 1],
                    effective = values[, 1] - rowMeans(values[, -1, drop = FALSE])), tests))
    }
    z <- z[-which(z$kind == "source")[[weakest]], , drop = FALSE]
  }
}

# The sequential maximum statistic of the selected sources, each given all
# others (rows of `values`, observed value first): the i-th largest observed
# value against the i-th largest surrogate value of each round, from the
# largest down; the first that fails and all below it fail. The p-value of
# each (NA below the first failure) and whether it passed.
sequential_test <- function(values, alpha) {
  m <- nrow(values)
  ranked <- order(values[, 1], decreasing = TRUE)
  surrogates <- apply(values[, -1, drop = FALSE], 2, sort, decreasing = TRUE)
  surrogates <- matrix(surrogates, nrow = m)
  p <- rep(NA_real_, m)
  passed <- rep(FALSE, m)
  for (i in seq_len(m)) {
    at <- ranked[[i]]
    p[[at]] <- surrogate_p(values[at, 1], surrogates[i, ])
    if (p[[at]] > alpha) break
    passed[[at]] <- TRUE
  }
  list(p = p, passed = passed)
}

# The omnibus test: the collective transfer entropy of the selected sources
# by the chain rule, against surrogates that permute them all together.
omnibus <- function(ctx, target, z) {
  sources <- which(z$kind == "source")
  if (!length(sources)) return(list(te = NA_real_, p = NA_real_))
  ctx$step("omnibus test")
  n <- ctx$plan$n_surrogates
  past <- z[z$kind == "target", , drop = FALSE]
  ids <- unique(z$series[sources])
  # The terms after the first, given the sources before them (permuted with
  # them in a surrogate).
  rest <- function(version) {
    terms <- numeric(0)
    given <- rbind(past, z[sources[[1]], ])
    for (i in sources[-1]) {
      row <- z[i, ]
      terms <- c(terms, network_estimates(version, target, list(version$series[[row$series]]),
                                          row$lag, given))
      given <- rbind(given, row)
    }
    terms
  }
  # The first terms, observed and of a chunk of surrogates, in one call.
  first <- z[sources[[1]], ]
  observed_first <- ctx$series[[first$series]]
  observed <- NA_real_
  surrogates <- rep(NA_real_, n)
  each_chunk(ctx, 1L, n, network_chunk(1L, sum(ctx$plan$trial_lengths)),
             function(orders, replicates) {
    with_observed <- replicates[[1]] == 1L
    firsts <- network_estimates(ctx, target,
                                c(if (with_observed) list(observed_first),
                                  surrogate_maker(orders, ctx$plan)(observed_first)),
                                first$lag, past)
    if (with_observed) {
      observed <<- sum(c(firsts[[1]], rest(ctx)))
      firsts <- firsts[-1]
    }
    surrogates[replicates] <<- vapply(seq_along(orders), function(r) {
      if (length(sources) == 1) return(firsts[[r]])
      permuted <- ctx
      permuted$series[ids] <- lapply(ctx$series[ids], permute_series, order = orders[[r]],
                                     plan = ctx$plan)
      sum(c(firsts[[r]], rest(permuted)))
    }, numeric(1))
  })
  list(te = observed, p = surrogate_p(observed, surrogates))
}

# The analysis of one target.
network_target <- function(target, series, settings, plan, stream, threads, progress) {
  name <- names(series)[[target]]
  ctx <- list(series = series, settings = settings, plan = plan, threads = threads,
              stream = new_stream(stream),
              step = function(what) {
                if (!is.null(progress)) progress(message = paste0(name, ": ", what), amount = 0)
              })
  z <- data.frame(series = integer(0), lag = integer(0), kind = character(0))
  past_lags <- if (plan$auto) 1L else seq_len(plan$target_embedding)
  z <- rbind(z, data.frame(series = rep(target, length(past_lags) - 1L), lag = past_lags[-1],
                           kind = rep("target", length(past_lags) - 1L)))
  if (plan$auto && plan$max_lag >= 2) {
    z <- include_greedily(ctx, target, data.frame(series = target, lag = 2:plan$max_lag), z,
                          "target", "target past")
  }
  others <- setdiff(seq_along(series), target)
  lags <- seq(plan$min_lag, plan$max_lag)
  candidates <- data.frame(series = rep(others, each = length(lags)),
                           lag = rep(lags, times = length(others)))
  z <- include_greedily(ctx, target, candidates, z, "source", "sources")
  pruned <- prune(ctx, target, z)
  total <- if (identical(plan$null, "analytic")) {
    analytic_omnibus(ctx, target, pruned$z)
  } else {
    omnibus(ctx, target, pruned$z)
  }
  z <- pruned$z
  rownames(z) <- NULL
  list(z = z, te = pruned$te, effective = pruned$effective, p = pruned$p,
       passed = pruned$passed, omnibus_te = total$te, omnibus_p = total$p)
}

new_network <- function(results, targets, series, settings, plan, fdr, seed, n) {
  names(results) <- series[targets]
  omnibus_p <- vapply(results, `[[`, numeric(1), "omnibus_p")
  # Only targets with a selected source have an omnibus test, and only they
  # are in the family whose false discovery rate is controlled.
  tested <- !is.na(omnibus_p)
  adjusted <- if (fdr) replace(omnibus_p, tested, stats::p.adjust(omnibus_p[tested], "BH"))
  significant <- tested & (if (fdr) adjusted else omnibus_p) <= plan$alpha
  significant[is.na(significant)] <- FALSE
  links <- network_links(results, targets, series, significant)
  lag_text <- lag_matrix(links, series)
  past_of <- function(r) c(1L, as.integer(r$z$lag[r$z$kind == "target"]))
  target_past <- lapply(results, past_of)
  selected <- lapply(seq_along(results), function(i) {
    r <- results[[i]]
    data.frame(series = c(series[[targets[[i]]]], series[r$z$series]),
               lag = c(1L, as.integer(r$z$lag)), kind = c("target", r$z$kind))
  })
  names(selected) <- series[targets]
  table <- target_table(results, series[targets], omnibus_p, adjusted, significant,
                        target_past)
  structure(list(links = links, adjacency = lag_text != "", lags = lag_text,
                 targets = table, target_past = target_past, selected = selected,
                 series = series, n = n, unit = "nats", method = settings$method,
                 null = plan$null, k = settings$k,
                 theiler = settings$theiler, normalise = settings$normalise,
                 noise = settings$noise, noise_seed = settings$noise_seed, na = settings$na,
                 max_lag = plan$max_lag, min_lag = plan$min_lag,
                 target_embedding = if (plan$auto) "auto" else plan$target_embedding,
                 n_surrogates = plan$n_surrogates, alpha = plan$alpha, fdr = fdr, seed = seed,
                 surrogate = plan$surrogate, swap_trials = plan$swap_trials,
                 n_trials = length(plan$trial_lengths)),
            class = "orvane_network")
}

# The links of the network: the sources that passed for each significant
# target, ordered by target, source and lag.
network_links <- function(results, targets, series, significant) {
  links <- do.call(rbind, c(list(data.frame(source = character(0), target = character(0),
                                            lag = integer(0), te = numeric(0),
                                            effective = numeric(0), p_value = numeric(0))),
    lapply(which(significant), function(i) {
      r <- results[[i]]
      sources <- which(r$z$kind == "source")[r$passed]
      data.frame(source = series[r$z$series[sources]], target = rep(series[[targets[[i]]]],
                                                                   length(sources)),
                 lag = as.integer(r$z$lag[sources]), te = r$te[r$passed],
                 effective = r$effective[r$passed], p_value = r$p[r$passed])
    })))
  if (nrow(links)) {
    links <- links[order(match(links$target, series), match(links$source, series), links$lag), ]
  }
  rownames(links) <- NULL
  links
}

# The lags of the links from each source (rows) to each target (columns), as
# text such as "1, 3"; "" where there is no link.
lag_matrix <- function(links, series) {
  lag_text <- matrix("", length(series), length(series),
                     dimnames = list(source = series, target = series))
  # The lags of a pair in increasing order, whatever order the tests took them in.
  for (i in order(links$lag)) {
    now <- lag_text[links$source[[i]], links$target[[i]]]
    lag_text[links$source[[i]], links$target[[i]]] <-
      if (nzchar(now)) paste(now, links$lag[[i]], sep = ", ") else as.character(links$lag[[i]])
  }
  lag_text
}

# One row per analysed target (named `names`): its omnibus test, with the
# adjusted p-value when `adjusted` is not NULL, its number of sources and its
# past.
target_table <- function(results, names, omnibus_p, adjusted, significant, target_past) {
  table <- data.frame(target = names,
                      omnibus_te = vapply(results, `[[`, numeric(1), "omnibus_te"),
                      omnibus_p = omnibus_p)
  if (!is.null(adjusted)) table$omnibus_p_adjusted <- adjusted
  table$significant <- significant
  table$n_sources <- vapply(results, function(r) sum(r$z$kind == "source"), integer(1))
  table$target_past <- vapply(target_past, paste, character(1), collapse = ", ")
  rownames(table) <- NULL
  table
}
