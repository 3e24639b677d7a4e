# te_test(): the estimate against the estimates of surrogate sources, with the
# p-value, the effective transfer entropy and a z-score.

#' Significance of a transfer entropy by surrogate data
#'
#' Estimates the transfer entropy from `source` to `target` as
#' [transfer_entropy()] does, and again for `n_surrogates` surrogate versions of
#' the source that keep its values but break their timing relative to the
#' target. The surrogate estimates
#' show what the estimator gives without coupling, for series like these.
#'
#' @section Surrogates:
#' * `"shift"` (the default): the source y shifted circularly by an offset d
#'   drawn uniformly from m to n - m, where n is the length of the series and
#'   m = max(1, ceiling(n / 20)), so the surrogate is
#'   `c(y[(d + 1):n], y[1:d])`. It keeps the whole dynamics of y except at
#'   the one seam.
#' * `"shuffle"`: a random permutation of y; it also destroys the
#'   dependence of y on its own past.
#' * `"block"`: y cut into consecutive blocks of `block_length` values (the
#'   last one may be shorter), put together again in a random order. The
#'   default block length is `round(sqrt(n))`, at most `n %/% 2`.
#' * `"trials"` (for trials only, all of one length): the trials of the source
#'   in a random order in which no trial keeps its place, so that each target
#'   trial meets the source of another trial; within a trial the source keeps
#'   its whole dynamics. This is the usual surrogate of repeated trials; few
#'   trials allow few distinct orders (1 for 2 trials, 9 for 4, 14833 for 8),
#'   so it wants many.
#'
#' With trials, `"shift"`, `"shuffle"` and `"block"` work within each trial
#' (n is then the trial's length, and the default block length that of the
#' shortest trial).
#'
#' The surrogate is made from the whole source series as it was prepared for
#' the observed estimate (standardised, with its noise), standardised again as
#' a series of its own (over all its trials), and then embedded with the target
#' as in the observed estimate. No new noise is drawn. With a `condition`, the
#' surrogates replace the source only: the target and the conditions stay as
#' they are, so the test asks whether the source adds to what the conditions
#' already tell.
#'
#' A non-finite observed or surrogate estimate is an error that names it and
#' the likely cause.
#'
#' @section Statistics:
#' With observed estimate T and surrogate estimates S_1, ..., S_N:
#' * `p_value` = (1 + number of S_i >= T) / (1 + N), so it is never 0 and its
#'   smallest value is 1 / (1 + N), a bound rather than a value, which prints
#'   as "<= 0.01" for N = 99;
#' * `effective` = T - mean(S), the estimate less the part that the
#'   surrogates show is bias;
#' * `z_score` = (T - mean(S)) / sd(S), with the sample standard deviation;
#'   NA when sd(S) is 0 or N is 1.
#'
#' @section Analytic null:
#' With `null = "analytic"` (methods `"Gaussian"`, `"discrete"` and
#' `"ordinal"`) no surrogates are made: the estimate TE (in nats) over N
#' embedded points gives the likelihood-ratio statistic 2 N TE, and the
#' p-value is `pchisq(2 * N * TE, df, lower.tail = FALSE)`, its probability
#' under a chi-squared distribution of `df` degrees of freedom:
#' * `"Gaussian"`: `df` is the dimension of the source past
#'   (`source_embedding`), the coefficients the source adds to the linear fit
#'   of the target's next value (the Granger F test's numerator degrees of
#'   freedom);
#' * `"discrete"` and `"ordinal"`: `df` = (|f| - 1)(|sp| - 1)|zp|, with the
#'   numbers of states observed of the next value, of the source past and of
#'   the target past joined with the conditions (the result's `states`): the
#'   G-test of conditional independence.
#'
#' The distribution is asymptotic; it holds for one estimate, so `lag =
#' "auto"` (a maximum over lags) is refused, and `n_surrogates`, `surrogate`,
#' `block_length` and `seed` do not apply. The other methods have no known
#' null distribution and are refused. On independent AR(1) pairs
#' (coefficient 0.5, 500 repetitions) the Gaussian test rejected at level
#' 0.05 in 3.6 % (embedding 1) and 4.6 % (embedding 2) of the pairs of 500
#' points, and in 6.2 % and 7.4 % at 50 points: the chi-squared law of the
#' likelihood ratio is asymptotic and a little liberal on short series,
#' where the F test of [lmtest::grangertest()] is exact for Gaussian noise.
#' The discrete test rejected independent fair coins in 4.2 % (200 points)
#' and 6.2 % (2000 points) of 500 pairs, and independent AR(1) series in
#' three quantile bins in 8.8 % (200 points, 27 joint states: sparse cells
#' make the law liberal) and 5.8 % (2000 points). For `"ordinal"` the test is
#' far too cautious (none of 500 pairs rejected, at 200 and at 2000 points):
#' consecutive windows overlap, so a target pattern allows only some next
#' patterns, and the observed states overstate `df`; test ordinal patterns
#' with surrogates. The result has `null = "analytic"`,
#' `statistic` and `df`; its surrogate fields (`surrogates`, `effective`,
#' `z_score`, `surrogate`, `n_surrogates`) are `NULL` or `NA`, and `plot()`
#' draws the chi-squared density with the statistic marked.
#'
#' @section Parallel runs and reproducibility:
#' The observed source and its N surrogates go to the native routine in one
#' call, which builds what does not depend on the source once and spreads
#' the surrogates over `threads` threads. The call runs under the plan
#' chosen with `future::plan()` (the package never sets one): through
#' `future.apply::future_lapply()` on the workers of a parallel plan, and in
#' the calling process under the sequential one. Under a plan of W workers
#' the estimates are cut into W runs of consecutive surrogates, one native
#' call each, and each call gets `threads %/% W` threads (at least 1). A run
#' holds at most 2^26 source values (512 MiB), so a long source with many
#' surrogates is cut into runs under any plan.
#'
#' Each surrogate is drawn from its own random-number stream (L'Ecuyer-CMRG),
#' taken in the calling R session in order, so the results are the same, bit
#' for bit, under `plan(sequential)`, `plan(multisession)` or a cluster plan,
#' and for any number of threads. The streams and the surrogates they give are
#' made 16384 at a time (fewer for long series), and each chunk is estimated
#' before the next is made: beyond what one estimate and one chunk hold, a
#' test holds some 25 to 50 bytes per surrogate at its peak (the surrogate
#' values it returns, 8 bytes each, and the copies that its statistics make):
#' 10^7 surrogates on 200 points ran in some 420 MB in all.
#' With `seed` given, the streams come from `set.seed(seed)` (with R's
#' default generator kinds) and the caller's random-number state is put back
#' afterwards; with `seed = NULL` they come from the caller's current state,
#' which advances. (These are the streams that `future_lapply(future.seed =
#' TRUE)` gave the estimates when each one was a task of its own, so a seed
#' gives the surrogates it gave in earlier versions.) Progress is reported
#' through progressr, one step per estimate labelled like "DAX -> SMI,
#' surrogate 12/99", given as the native call of its run ends: wrap the call
#' in `progressr::with_progress()` to see it.
#'
#' @inheritParams transfer_entropy
#' @param ... Settings passed on to [transfer_entropy()]: `embedding`, `k`,
#'   `method` (`"KSG"` by default), `radius`, `lag`, `safety_check`,
#'   `normalise`, `noise`, `noise_seed`, `target_delay`, `source_embedding`, `source_delay`,
#'   `condition_embedding`, `condition_delay`, `condition_lag`, `theiler`,
#'   `local` (the local values of the observed estimate), `na`, `quantiles`,
#'   `bins`, `renyi`, `bias`, `pattern`, `pattern_delay`,
#'   `max_embedding` and `max_lag`. With `embedding = "auto"` the target's
#'   past is chosen once, from the target alone, and every surrogate is
#'   tested with it; with `lag = "auto"` the statistic is the largest
#'   estimate over the lags 1 to `max_lag`, for the observed source and for
#'   each surrogate (the same surrogates at every lag), so that the choice of
#'   the lag does not inflate the significance. The result's `te` then holds
#'   the chosen lag and the `lag_scan` of the observed source.
#' @param n_surrogates The number of surrogates, a positive whole number.
#' @param surrogate `"shift"`, `"shuffle"`, `"block"` or `"trials"`; see
#'   Surrogates.
#' @param block_length For `"block"` only: `NULL` for the default, or a whole
#'   number from 1 to half the series length.
#' @param seed `NULL`, or one whole number that makes the surrogates
#'   reproducible.
#' @param condition The series to condition on (methods `"KSG"` and
#'   `"Gaussian"`), as in [transfer_entropy()].
#' @param null `"surrogates"` (the default) or `"analytic"` (methods
#'   `"Gaussian"`, `"discrete"` and `"ordinal"`); see Analytic null.
#' @return An object of class `"orvane_te_test"`: a list with `te` (the
#'   observed estimate, an `"orvane_te"` object), `estimate` and `unit` (copied
#'   from it), `surrogates` (the N surrogate estimates), `p_value`,
#'   `effective`, `z_score`, and the test settings `surrogate`,
#'   `block_length`, `n_surrogates` and `seed`. It has `print()`, `format()`,
#'   `summary()`, `as.data.frame()` and `plot()` methods; `plot()` draws the
#'   surrogate distribution with the observed value marked.
#' @seealso [te_pairwise()] for every pair of several series.
#' @examples
#' set.seed(1)
#' cause <- rnorm(300)
#' effect <- c(0, 0.6 * cause[-300]) + rnorm(300, sd = 0.5)  # cause drives effect
#' forward <- te_test(cause, effect, n_surrogates = 49, seed = 1)
#' forward
#' te_test(effect, cause, n_surrogates = 49, seed = 1)$p_value
#' plot(forward)
#'
#' # The linear estimator's analytic null: no surrogates.
#' te_test(cause, effect, method = "Gaussian", null = "analytic")
#' @export
te_test <- function(source, target, ..., n_surrogates = 199,
                    surrogate = c("shift", "shuffle", "block", "trials"), block_length = NULL,
                    seed = NULL, condition = NULL, threads = NULL,
                    null = c("surrogates", "analytic")) {
  labels <- c(source = label_of(substitute(source)), target = label_of(substitute(target)))
  dots <- list(...)
  null <- check_choice(null, c("surrogates", "analytic"), "null")
  if (null == "analytic") {
    given <- c(n_surrogates = !missing(n_surrogates), surrogate = !missing(surrogate),
               block_length = !missing(block_length), seed = !missing(seed))
    if (any(given)) {
      abort("`", names(given)[given][[1]], "` applies only with `null = \"surrogates\"`.")
    }
  }
  settings <- settings_from_dots(dots)
  input <- check_input(as_symbol_values(source, settings$method),
                       as_symbol_values(target, settings$method),
                       as_symbol_values(condition, settings$method), labels,
                       label_of(substitute(condition)),
                       na_ok = identical(dots[["na"]], "omit_points"))
  settings <- resolve_conditions(settings, input$conditions)
  if (null == "analytic") {
    check_analytic_method(settings$method)
    if (!is.null(settings$max_lag)) {
      abort("`null` \"analytic\" holds for one estimate; with `lag = \"auto\"` the ",
            "statistic is the largest over the lags. Give a `lag`, or use `null = ",
            "\"surrogates\"`.")
    }
  }
  n_points <- check_input_points(input, widest_settings(settings))
  test <- if (null == "surrogates") {
    test_settings(lengths(input$target), n_surrogates, surrogate, block_length, seed)
  }
  threads <- check_threads(threads)
  prepared <- prepare_estimate(input, labels, widest_settings(settings), n_points, threads)
  # The target's past is chosen once, from the target alone, so every
  # surrogate of the source is tested with the same past.
  chosen <- choose_target_past(prepared, input, settings, labels[["target"]], threads)
  settings <- chosen$settings
  prepared <- chosen$prepared
  if (null == "analytic") return(analytic_test(chosen, input, labels, threads))

  series <- c(list(prepared$source, prepared$target), unname(prepared$conditions))
  names(series) <- c(labels, names(prepared$conditions))
  conditions <- list(seq_along(prepared$conditions) + 2L)
  # With lag "auto" the statistic is the largest estimate over the lags, the
  # observed one and that of each surrogate (the same surrogates at every lag).
  lags <- scanned_lags(settings)
  by_lag <- do.call(rbind, over_lags(lags, function(u) {
    run <- chosen$run
    run$lag <- u
    run_estimates(series, rbind(c(1L, 2L)), conditions, run, test, prepared$names,
                  threads)[[1]]
  }, same_draws = is.null(test$seed)))
  bad <- which(!is.finite(colSums(by_lag)))
  values <- apply(by_lag, 2, max)
  if (length(bad)) {
    at <- apply(!is.finite(by_lag), 2, which.max)
    values <- by_lag[cbind(at, seq_len(ncol(by_lag)))]
    pair <- paste0(" from ", labels[["source"]], " to ", labels[["target"]],
                   if (length(lags) > 1) paste0(" at lag ", lags[[at[[bad[[1]]]]]]))
    what <- if (bad[[1]] == 1L) {
      paste0("The observed estimate", pair, " is ", format(values[[1]]))
    } else {
      paste0(length(bad), " of the ", test$n_surrogates, " surrogate estimates", pair,
             " are not finite (the first: surrogate ", bad[[1]] - 1L, ", ",
             format(values[[bad[[1]]]]), ")")
    }
    abort(what, ", not a number: ", nonfinite_cause(settings, n_points))
  }
  best <- which.max(by_lag[, 1])
  settings$lag <- lags[[best]]
  run <- chosen$run
  run$lag <- settings$lag
  # The local values, and the numbers of observed states of the symbolic
  # methods, from the observed estimate.
  observed <- if (settings$local || symbolic_method(settings$method)) {
    native_estimate(prepared, run, threads)
  }
  local <- if (settings$local) {
    local_values(observed, lengths(input$target), input$trials)
  }
  lag_points <- vapply(lags, function(u) {
    run$lag <- u
    check_input_points(chosen$input, run)
  }, numeric(1))
  te <- new_te(values[[1]], settings, labels, lengths(input$target), lag_points[[best]],
               trials = input$trials, local = local)
  te$states <- named_states(observed$states)
  if (!is.null(settings$max_lag)) {
    te$lag_scan <- new_lag_scan(lags, by_lag[, 1], lag_points, te$unit)
  }
  new_te_test(te, values[-1], test)
}

# The test of the observed estimate alone against the analytic null, the
# target past chosen (choose_target_past()).
analytic_test <- function(chosen, input, labels, threads) {
  result <- native_estimate(chosen$prepared, chosen$run, threads)
  settings <- chosen$settings
  if (!is.finite(result$TE)) {
    abort("The observed estimate from ", labels[["source"]], " to ", labels[["target"]], " is ",
          format(result$TE), ", not a number: ",
          nonfinite_cause(settings, check_input_points(chosen$input, chosen$run)))
  }
  te <- new_te(result$TE, settings, labels, lengths(input$target), result$n_points,
               trials = input$trials,
               local = local_values(result, lengths(input$target), input$trials))
  te$states <- named_states(result$states)
  new_analytic_test(te)
}

# `trial_lengths`: the length of the series, or of each of its trials.
test_settings <- function(trial_lengths, n_surrogates = 199,
                          surrogate = c("shift", "shuffle", "block", "trials"),
                          block_length = NULL, seed = NULL) {
  surrogate <- check_choice(surrogate, c("shift", "shuffle", "block", "trials"), "surrogate")
  if (surrogate == "trials") {
    if (length(trial_lengths) < 2) {
      abort("`surrogate` \"trials\" swaps whole trials of the source and needs two trials ",
            "at least; give `source` and `target` as lists of trials, or choose another ",
            "surrogate.")
    }
    if (any(trial_lengths != trial_lengths[[1]])) {
      abort("`surrogate` \"trials\" needs trials of one length, so that a source trial fits ",
            "any target trial; these have lengths from ", min(trial_lengths), " to ",
            max(trial_lengths), ". Choose another surrogate, which works within each trial.")
    }
  }
  list(n_surrogates = check_whole(n_surrogates, "n_surrogates"), surrogate = surrogate,
       block_length = check_block_length(block_length, surrogate, min(trial_lengths)),
       seed = check_seed(seed))
}

surrogate_stats <- function(observed, surrogates) {
  spread <- if (length(surrogates) > 1) stats::sd(surrogates) else NA_real_
  effective <- observed - mean(surrogates)
  list(p_value = surrogate_p(observed, surrogates),
       effective = effective,
       z_score = if (is.na(spread) || spread <= 0) NA_real_ else effective / spread)
}

new_te_test <- function(te, surrogates, test) {
  structure(c(list(te = te, estimate = te$estimate, unit = te$unit, surrogates = surrogates),
              surrogate_stats(te$estimate, surrogates), test),
            class = "orvane_te_test")
}
