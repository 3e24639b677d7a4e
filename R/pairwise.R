# te_pairwise(): the transfer entropy of every ordered pair of several series,
# with surrogate tests and adjusted p-values on request.

#' Transfer entropy between every pair of several series
#'
#' Estimates the transfer entropy for every ordered pair source -> target of
#' the columns of `data`, as [transfer_entropy()] does, and with
#' `test = TRUE` tests each one against surrogates as [te_test()] does.
#'
#' All estimates of the network, surrogates included, run as one job under
#' the caller's `future::plan()` (through `future.apply::future_lapply()` on
#' the workers of a parallel plan, in the calling process under the
#' sequential one): each pair's observed and surrogate estimates in one
#' native call (or a few, for a long source or more workers than pairs)
#' that runs over `threads %/% W` threads on each of the W workers. With
#' `seed` the whole network is reproducible and the same under every plan
#' and for any number of threads (see [te_test()]). The pairs with the same
#' target (and conditions) go to the native routine together, a chunk of
#' surrogates at a time, so that a test holds, beyond one chunk, the 8 bytes
#' of each surrogate value it returns. Progress is reported through progressr
#' inside `progressr::with_progress()`: a step per estimate for a fixed test,
#' a step per pair when it stops drawing for the sequential one.
#'
#' Every column is prepared once (standardised, with its own noise; see
#' [transfer_entropy()]), so element `[i, j]` is bit for bit
#' `transfer_entropy(data[, i], data[, j])` with the same settings. A pair
#' whose estimate is infinite or NaN is NA in the result, with one warning
#' that names such pairs and the likely cause; the rest of the network is
#' returned.
#'
#' With `condition = "others"` (methods `"KSG"`, the default, and
#' `"Gaussian"`), each pair is conditioned on
#' all the other columns (full conditioning), which removes the links that
#' run through another series of the network, such as those from a common
#' driver; `condition_embedding`, `condition_delay` and `condition_lag` are
#' then one value for every conditioning series. The default, `"none"`, is
#' the bivariate network.
#'
#' With `na = "omit_points"` each pair leaves out the points that touch a
#' missing value of its own series (and of its conditions); `n_points` is
#' then the number of points before any is left out, and the matrix
#' `pair_points` holds the number each pair keeps (the `n_points` column of
#' `as.data.frame()`).
#'
#' With `test = TRUE` the p-values of all pairs are also adjusted for the
#' many tests with [stats::p.adjust()], by the Benjamini-Hochberg method
#' (`"BH"`, the false discovery rate) unless `p_adjust` chooses another.
#'
#' @section The sequential test:
#' A fixed test of N surrogates cannot give a p-value below 1 / (1 + N), and
#' over m pairs the adjusted p-value of even the strongest link is then at
#' least m / (1 + N): with 20 series (380 pairs) and 199 surrogates, 1.9. So
#' by default (`n_surrogates = "sequential"`) the number of surrogates adapts
#' to each pair, after Besag and Clifford's sequential Monte Carlo test. The
#' surrogates of every pair are drawn in rounds, up to 19, 39, 79, ... in all,
#' and at most N_max = ceiling(m / `alpha`) - 1, the fewest whose smallest
#' p-value, 1 / (1 + N_max), passes the adjustment over the m pairs at
#' `alpha`. A pair stops drawing
#' * as soon as h = 10 of its surrogates reach (are at least) its estimate:
#'   if the h-th is the l-th surrogate, its p-value is h / l;
#' * at the end of a round, when with l surrogates of which g reach its
#'   estimate, its p-value (1 + g) / (1 + l), adjusted by `p_adjust` with
#'   the other pairs at their p-values of that round, is at most `alpha`;
#' * at N_max, with the p-value (1 + g) / (1 + N_max).
#'
#' A pair without coupling mostly stops in the first round or two, and only
#' the pairs whose p-value could still pass draw many surrogates. A p-value of
#' the first kind is exact (Besag and Clifford 1991: for a pair without
#' coupling, the probability that it is at most u is at most u), as is one of
#' the last kind; the adjustment then controls the false discovery rate as
#' it does for fixed tests (`"BH"`: under independence or positive dependence
#' of the tests). The second rule stops a pair whose p-value already passes;
#' it saves the surrogates of strong links when there are many, and can
#' only make a pair that passes at one round pass where more surrogates might
#' have raised its p-value a little. Every pair draws surrogate i from the
#' same stream as [te_test()] with the same `seed`, so a pair's surrogates are
#' the first l surrogates of `te_test(data[, i], data[, j], seed = seed)`.
#' `summary()` gives the number of estimates used.
#'
#' A number, such as `n_surrogates = 199`, is the fixed test of [te_test()]
#' for every pair: pair (i, j) has exactly the surrogates and p-value of
#' `te_test(data[, i], data[, j], n_surrogates = 199, seed = s)` with the same
#' settings and `seed = s`. When its floor, m / (1 + N), is above `alpha`
#' (and `p_adjust` is not `"none"`), it warns with the number of surrogates
#' that would be needed.
#'
#' @param data A numeric matrix (a multivariate `ts` is one) or a data frame of
#'   numeric columns: one series per column, at least two, of finite values
#'   (missing ones too with `na = "omit_points"`); or, for trials, a list of
#'   such matrices or data frames with the same columns, one per trial, whose
#'   points are pooled as [transfer_entropy()] pools trials. Column names
#'   label the series (`V1`, `V2`, ... when there are none).
#' @param ... Settings passed on to [transfer_entropy()] (`embedding`, `k`,
#'   `method` (`"KSG"` by default), `radius`, `lag`, `safety_check`,
#'   `normalise`, `noise`, `noise_seed`, `target_delay`, `source_embedding`,
#'   `source_delay`,
#'   `condition_embedding`, `condition_delay`, `condition_lag`, `theiler`,
#'   `na`, `quantiles`, `bins`, `renyi`, `bias`, `pattern`, `pattern_delay`,
#'   `max_embedding`, `max_lag`) and, with `test = TRUE`, to
#'   [te_test()] (`surrogate`, `block_length`, `seed`). With `embedding =
#'   "auto"` each series' past is chosen once, as a target, and the result
#'   holds `target_past` (a named list); with `lag = "auto"` each pair is
#'   estimated at the lags 1 to `max_lag` and keeps the largest, as
#'   [te_test()] does (each pair's surrogates are those of [te_test()] with
#'   the same `seed`), and the result holds `lag`, the matrix of the chosen
#'   lags, and `lag_scan`, the array of the estimates (source, target,
#'   lag).
#' @param test `TRUE` to test every estimate against surrogates.
#' @param n_surrogates `"sequential"` (the default) for the sequential test,
#'   or the number of surrogates of every pair, a positive whole number; see
#'   The sequential test. Only with `test = TRUE`.
#' @param p_adjust The method of [stats::p.adjust()] for the adjusted
#'   p-values, one of `stats::p.adjust.methods`; only with `test = TRUE`.
#' @param alpha The level, a number in (0, 1), that the sequential test is
#'   sized for (it decides when a pair stops drawing surrogates) and a fixed
#'   test is checked against; only with `test = TRUE`.
#' @param condition `"none"` (the default) or `"others"`: each pair conditioned
#'   on all other columns (methods `"KSG"` and `"Gaussian"`).
#' @param threads The number of threads, shared by the workers of the plan;
#'   see [transfer_entropy()].
#' @param checkpoint `NULL` (the default), or the path of a directory (made
#'   if missing) that keeps the estimates of each source's pairs as soon as
#'   they are finished ("source-2.rds" for the second series), so that a run
#'   that stops can be resumed: the same call again reads them and computes
#'   the other sources, and returns what a run that never stopped returns. It works with `test = TRUE` and a number
#'   of surrogates (not the sequential test, nor `"auto"` settings, which
#'   decide over all pairs at once). The files, the refusal of a checkpoint
#'   of other data or settings and the recomputation of a damaged file are
#'   those of [te_network()] (see its Checkpoints); `p_adjust`, `alpha` and
#'   `threads` may change. The pairs of a source then run apart from those of
#'   the other sources, whose native calls no longer share the work of a
#'   target: 10 series of 1000 points with 999 surrogates took 10 to 25 %
#'   longer (13.3 to 15.0 s against 12.0 to 12.1 s on 4 threads, on a loaded
#'   machine).
#' @return An object of class `"orvane_te_matrix"`: a list with `te`, the
#'   square matrix of estimates whose element `[i, j]` is the transfer entropy
#'   from series `i` (the source, in rows) to series `j` (the target, in
#'   columns), NA on the diagonal; with `test = TRUE` also the matrices
#'   `p_value`, `effective` and `z_score` (defined in [te_test()]),
#'   `p_adjusted` (the p-values adjusted by `p_adjust`) and the
#'   array `surrogates` of the surrogate estimates (source, target,
#'   surrogate) of a fixed test; for the sequential test `surrogates` is a
#'   matrix of lists (`x$surrogates[[i, j]]` the surrogates of pair (i, j)
#'   its p-value rests on) and `n_used` the matrix of their numbers (the
#'   `n_surrogates` column of `as.data.frame()`); and `unit`, `series`, the
#'   settings, `n` (values per series, of all trials together; for trials
#'   also `n_trials`),
#'   `n_points` and `test` (the test settings with `p_adjust`, or NULL). It
#'   has `print()`,
#'   `format()`, `summary()`, `as.data.frame()` (one row per pair) and
#'   `plot()` (a heat map) methods.
#' @examples
#' returns <- diff(log(EuStockMarkets))[1:400, ]
#' network <- te_pairwise(returns)
#' network
#' as.data.frame(network)[, c("source", "target", "te")]
#' tested <- te_pairwise(returns[, 1:3], test = TRUE, seed = 1)
#' summary(tested)
#' plot(network)
#' @export
te_pairwise <- function(data, ..., test = FALSE, n_surrogates = "sequential", p_adjust = "BH",
                        alpha = 0.05, condition = c("none", "others"), threads = NULL,
                        checkpoint = NULL) {
  dots <- list(...)
  trials <- network_data(as_symbol_values(data, given_method(dots[["method"]])),
                         na_ok = identical(dots[["na"]], "omit_points"))
  test <- check_flag(test, "test")
  condition <- check_choice(condition, c("none", "others"), "condition")
  threads <- check_threads(threads)
  test_args <- c("surrogate", "block_length", "seed")
  misplaced <- c(intersect(names(dots), test_args),
                 if (!missing(n_surrogates)) "n_surrogates", if (!missing(p_adjust)) "p_adjust",
                 if (!missing(alpha)) "alpha")
  if (!test && length(misplaced)) {
    abort("`", misplaced[[1]], "` applies only with `test = TRUE`.")
  }
  settings <- settings_from_dots(dots, also = if (test) test_args)
  if (settings$local) {
    abort("`local` is not available in te_pairwise(); call transfer_entropy() with ",
          "`local = TRUE` for the pair whose local values you want.")
  }
  series <- colnames(trials[[1]])
  others <- condition == "others"
  if (others && !conditions_allowed(settings$method)) {
    abort("`condition` \"others\" works with methods \"KSG\", \"discrete\", \"ordinal\" and ",
          "\"Gaussian\" only (the conditional mutual information); give `method = \"KSG\"`.")
  }
  for (name in c("condition_embedding", "condition_delay", "condition_lag")) {
    if (length(settings[[name]]) != 1) {
      abort("`", name, "` must be one value in te_pairwise(), for every series that is a ",
            "condition, not ", length(settings[[name]]), " values.")
    }
  }
  n_conditions <- if (others) length(series) - 2L else 0L
  settings <- resolve_conditions(settings, vector("list", n_conditions))
  settings$conditions <- NULL
  settings$condition <- condition
  trial_lengths <- vapply(trials, nrow, integer(1))
  n <- sum(trial_lengths)
  # As the columns are named in messages; each of all trials together.
  columns <- data_columns(trials, series)
  named <- names(columns)
  n_points <- check_points(trial_lengths, widest_settings(settings), "the columns of `data`")
  test_s <- if (test) {
    given <- dots[intersect(names(dots), test_args)]
    sequential <- identical(n_surrogates, "sequential")
    if (is.character(n_surrogates) && !sequential) {
      abort("`n_surrogates` must be \"sequential\" or a positive whole number, not ",
            describe(n_surrogates), ".")
    }
    check_alpha(alpha)
    if (sequential && (is_auto(settings$embedding) || is_auto(settings$lag))) {
      abort("The sequential test does not take `embedding = \"auto\"` or `lag = \"auto\"`; ",
            "give a number of surrogates, such as `n_surrogates = ",
            needed_surrogates(length(series) * (length(series) - 1), alpha), "`.")
    }
    c(do.call(test_settings, c(list(trial_lengths, if (sequential) 1 else n_surrogates), given),
              quote = TRUE),
      list(p_adjust = check_choice(p_adjust, stats::p.adjust.methods, "p_adjust"),
           alpha = alpha, sequential = sequential))
  }
  if (!is.null(checkpoint) &&
      (!test || test_s$sequential || is_auto(settings$embedding) || is_auto(settings$lag))) {
    abort("`checkpoint` works with `test = TRUE` and a number of surrogates (such as ",
          "`n_surrogates = 999`), and with `embedding` and `lag` given as numbers: the ",
          "sequential test and the \"auto\" settings decide over all pairs at once.")
  }
  warn_settings(columns, settings, n_points)
  warn_correlation_ties(lapply(columns, split_trials, trial_lengths), settings, n_points)

  prepared <- prepare_columns(columns, settings, trial_lengths, series)
  pairs <- ordered_pairs(length(series))
  conditions <- lapply(seq_len(nrow(pairs)), function(p) {
    if (others) setdiff(seq_along(series), pairs[p, ]) else integer(0)
  })
  check_pairs_degenerate(columns, trial_lengths, prepared, pairs, conditions,
                         widest_settings(settings), n_points)
  kept <- if (settings$na == "omit_points") check_pair_points(trials, pairs, conditions,
                                                                    widest_settings(settings))
  auto <- NULL
  if (test && test_s$sequential) {
    # The fewest surrogates whose smallest p-value passes the adjustment over
    # all pairs at alpha.
    test_s$n_surrogates <- needed_surrogates(nrow(pairs), alpha)
    test_s$reach <- sequential_reach
    run <- sequential_estimates(prepared, pairs, conditions, settings, test_s, named, threads)
    values <- run$values
  } else {
    if (test) warn_floor(test_s, nrow(pairs))
    auto <- if (is_auto(settings$embedding) || is_auto(settings$lag)) {
      pairwise_auto(prepared, pairs, conditions, settings, test_s, named, threads)
    }
    values <- if (!is.null(checkpoint)) {
      pairwise_checkpointed(checkpoint, trials, prepared, pairs, conditions, settings, test_s,
                            named, threads)
    } else if (is.null(auto)) {
      run_estimates(prepared, pairs, conditions, settings, test_s, named, threads)
    } else {
      auto$values
    }
  }
  values <- drop_nonfinite(values, pairs, series, settings, n_points)
  out <- new_te_matrix(values, pairs, series, settings, test_s, n, n_points,
                       p = if (test && test_s$sequential) run$p)
  if (!is.null(auto)) out <- add_pairwise_auto(out, auto)
  if (length(trials) > 1) out$n_trials <- length(trials)
  if (!is.null(kept)) {
    out$pair_points <- matrix(NA_integer_, length(series), length(series),
                              dimnames = dimnames(out$te))
    out$pair_points[pairs] <- kept
  }
  out
}

# The ordered pairs of `n_series` series whose target is one of `targets`, as a
# matrix of indices (columns source and target), by target and then source.
ordered_pairs <- function(n_series, targets = seq_len(n_series)) {
  pairs <- as.matrix(expand.grid(source = seq_len(n_series), target = targets))
  pairs[pairs[, 1] != pairs[, 2], , drop = FALSE]
}

# check_degenerate() for every pair, whose warnings are given as one: the
# first, and how many pairs warn too.
check_pairs_degenerate <- function(columns, trial_lengths, prepared, pairs, conditions,
                                   settings, n_points) {
  raw <- lapply(columns, split_trials, trial_lengths)
  warned <- character()
  withCallingHandlers(for (p in seq_len(nrow(pairs))) {
    at <- c(pairs[p, ], conditions[[p]])
    pair <- function(s) {
      list(source = s[[at[[1]]]], target = s[[at[[2]]]], conditions = s[at[-(1:2)]])
    }
    check_degenerate(pair(raw), pair(unname(prepared)), columns[at], settings, n_points)
  }, warning = function(w) {
    warned <<- c(warned, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  warned <- unique(warned)
  if (length(warned)) {
    warning_once(warned[[1]], if (length(warned) > 1) {
      others <- length(warned) - 1
      paste0(" ", others, " other pair", if (others > 1) "s warn" else " warns", " alike.")
    })
  }
}

# The sequential test stops a pair's surrogates once this many reach the
# observed estimate.
sequential_reach <- 10L

needed_surrogates <- function(n_pairs, alpha) {
  max(1, ceiling(n_pairs / alpha - 1e-9) - 1)
}

# A fixed test whose smallest p-value, 1 / (1 + n), times the number of pairs
# is above alpha cannot pass the adjustment for any pair.
warn_floor <- function(test, n_pairs) {
  if (test$p_adjust == "none" || n_pairs / (1 + test$n_surrogates) <= test$alpha * (1 + 1e-9)) {
    return(invisible())
  }
  text <- paste0("With ", test$n_surrogates, " surrogates the smallest p-value is 1/",
                 1 + test$n_surrogates, ", and adjusted over the ", n_pairs, " pairs it is ",
                 "at least ", format(min(1, n_pairs / (1 + test$n_surrogates)), digits = 3),
                 ", above alpha = ", format(test$alpha), ": no pair can pass. That needs ",
                 needed_surrogates(n_pairs, test$alpha), " surrogates per pair at least; ",
                 "`n_surrogates = \"sequential\"` (the default) draws them only for the ",
                 "pairs that need them.")
  # Of a class of its own, so that a caller who chooses a small test
  # knowingly can muffle it alone.
  warning(warningCondition(text, class = "orvane_floor_warning"))
}

# The sequential test (see te_pairwise()): surrogates in rounds of 19, 39,
# 79, ... per pair (at most test$n_surrogates), drawn only for the pairs that
# are still running. list(values: per pair the observed estimate and the
# surrogates its p-value rests on; p: the p-values).
sequential_estimates <- function(prepared, pairs, conditions, settings, test, named, threads) {
  m <- nrow(pairs)
  cap <- test$n_surrogates
  h <- test$reach
  streams <- with_seed(test$seed, new_streams())
  progress <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = m)
  }
  values <- vector("list", m)
  p <- rep(NA_real_, m)
  finished <- rep(FALSE, m)
  finish <- function(q, how) {
    finished[q] <<- TRUE
    if (!is.null(progress)) {
      progress(message = paste0(names(prepared)[pairs[q, 1]], " -> ",
                                names(prepared)[pairs[q, 2]], ", ", how))
    }
  }
  running <- seq_len(m)
  drawn <- 0L
  round <- 0L
  while (length(running)) {
    round <- round + 1L
    to <- as.integer(min(cap, 20 * 2^(round - 1L) - 1))
    got <- run_replicates(prepared, pairs[running, , drop = FALSE], conditions[running],
                          settings, test, named, threads, if (drawn == 0L) 0L else drawn + 1L,
                          to, streams, NULL)
    for (i in seq_along(running)) values[[running[[i]]]] <- c(values[[running[[i]]]], got[i, ])
    drawn <- to
    reached <- integer(m)
    for (q in running) {
      v <- values[[q]]
      if (!all(is.finite(v))) {
        finish(q, "not finite")
        next
      }
      at <- which(v[-1] >= v[[1]])
      reached[[q]] <- length(at)
      if (length(at) >= h) {
        values[[q]] <- v[seq_len(1L + at[[h]])]
        p[[q]] <- h / at[[h]]
        finish(q, paste(at[[h]], "surrogates"))
      } else if (drawn >= cap) {
        p[[q]] <- (1 + length(at)) / (1 + drawn)
        finish(q, paste(drawn, "surrogates"))
      }
    }
    running <- running[!finished[running]]
    if (!length(running)) break
    # A pair whose p-value at this round already passes the adjustment at
    # alpha, with the others at theirs, stops.
    now <- p
    now[running] <- (1 + reached[running]) / (1 + drawn)
    passes <- running[stats::p.adjust(now, test$p_adjust)[running] <= test$alpha]
    for (q in passes) {
      p[[q]] <- now[[q]]
      finish(q, paste(drawn, "surrogates"))
    }
    running <- running[!finished[running]]
  }
  list(values = values, p = p)
}

# With missing values left out, every pair (with its conditions) must keep
# more than k points over the trials of `data` (matrices of the same
# columns); the number each keeps.
check_pair_points <- function(trials, pairs, conditions, settings) {
  kept_by_pair <- integer(nrow(pairs))
  column <- function(j) lapply(trials, function(m) m[, j])
  for (p in seq_len(nrow(pairs))) {
    input <- list(source = column(pairs[p, 1]), target = column(pairs[p, 2]),
                  conditions = lapply(conditions[[p]], column))
    kept <- sum(vapply(usable_points(input, settings), sum, 0))
    if (kept < settings$k + 1) {
      series <- colnames(trials[[1]])
      abort("`k` must be smaller than the number of embedded points: k is ", settings$k,
            " but the pair ", series[pairs[p, 1]], " -> ", series[pairs[p, 2]], " keeps ", kept,
            " after leaving out the points that touch a missing value.")
    }
    kept_by_pair[[p]] <- as.integer(kept)
  }
  kept_by_pair
}

# A pair whose observed estimate is not finite gets NA, and one with a
# surrogate estimate that is not finite gets NA statistics; one warning names
# them all, and the rest of the network stands.
drop_nonfinite <- function(values, pairs, series, settings, n_points) {
  bad <- vapply(values, function(v) !all(is.finite(v)), logical(1))
  if (!any(bad)) return(values)
  shown <- vapply(which(bad), function(p) {
    v <- values[[p]]
    what <- if (is.finite(v[[1]])) {
      paste0(sum(!is.finite(v[-1])), " surrogates")
    } else {
      format(v[[1]])
    }
    paste0(series[pairs[p, 1]], " -> ", series[pairs[p, 2]], " (", what, ")")
  }, character(1))
  warning_once(sum(bad), " of ", length(values), " pairs gave estimates that are not finite ",
               "and are NA: ", paste(shown, collapse = ", "), ". Likely cause: ",
               nonfinite_cause(settings, n_points))
  lapply(seq_along(values), function(p) {
    v <- values[[p]]
    if (!bad[[p]]) v else if (is.finite(v[[1]])) replace(v, !is.finite(v), NA_real_) else {
      rep(NA_real_, length(v))
    }
  })
}

# `p`: the p-values of a sequential test.
new_te_matrix <- function(values, pairs, series, settings, test, n, n_points, p = NULL) {
  blank <- matrix(NA_real_, length(series), length(series),
                  dimnames = list(source = series, target = series))
  te <- blank
  te[pairs] <- vapply(values, `[[`, numeric(1), 1L)
  out <- list(te = te)
  if (!is.null(test)) {
    na_stats <- list(p_value = NA_real_, effective = NA_real_, z_score = NA_real_)
    stats <- lapply(seq_along(values), function(q) {
      v <- values[[q]]
      if (anyNA(v)) return(na_stats)
      out <- surrogate_stats(v[[1]], v[-1])
      if (!is.null(p)) out$p_value <- p[[q]]
      out
    })
    for (name in c("p_value", "effective", "z_score")) {
      out[[name]] <- blank
      out[[name]][pairs] <- vapply(stats, `[[`, numeric(1), name)
    }
    out$p_adjusted <- blank
    out$p_adjusted[pairs] <- stats::p.adjust(out$p_value[pairs], test$p_adjust)
    if (isTRUE(test$sequential)) {
      out$surrogates <- matrix(list(), length(series), length(series),
                               dimnames = dimnames(blank))
      out$surrogates[pairs] <- lapply(values, `[`, -1L)
      out$n_used <- matrix(NA_integer_, length(series), length(series),
                           dimnames = dimnames(blank))
      out$n_used[pairs] <- lengths(values) - 1L
    } else {
      out$surrogates <- array(NA_real_, c(dim(blank), test$n_surrogates),
                              dimnames = c(dimnames(blank), list(surrogate = NULL)))
      for (q in seq_len(nrow(pairs))) {
        out$surrogates[pairs[q, 1], pairs[q, 2], ] <- values[[q]][-1]
      }
    }
  }
  structure(c(out, list(unit = te_unit(settings$method), series = series), settings,
              list(n = n, n_points = n_points, test = test)),
            class = "orvane_te_matrix")
}
