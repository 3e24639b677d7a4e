# te_pairwise(): the transfer entropy of every ordered pair of several series,
# with surrogate tests and adjusted p-values on request.

#' Transfer entropy between every pair of several series
#'
#' Estimates the transfer entropy for every ordered pair source -> target of
#' the columns of `data`, as [transfer_entropy()] does, and with
#' `test = TRUE` tests each one against surrogates as [te_test()] does.
#'
#' All estimates of the network, surrogates included, run through
#' `future.apply::future_lapply()` as one job under the caller's
#' `future::plan()`: each pair's observed and surrogate estimates in one
#' native call (or a few, for a long source or more workers than pairs)
#' that runs over `threads %/% W` threads on each of the W workers. With
#' `seed` the whole network is reproducible and the same under every plan
#' and for any number of threads (see [te_test()]). Progress is reported
#' through progressr inside `progressr::with_progress()`.
#'
#' Every column is prepared once (standardised, with its own noise; see
#' [transfer_entropy()]), so element `[i, j]` is bit for bit
#' `transfer_entropy(data[, i], data[, j])` with the same settings. A pair
#' whose estimate is infinite or NaN is NA in the result, with one warning
#' that names such pairs and the likely cause; the rest of the network is
#' returned.
#'
#' With `condition = "others"` (method `"KSG"`, the default), each pair is conditioned on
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
#'   `na`, `max_embedding`, `max_lag`) and, with `test = TRUE`, to
#'   [te_test()] (`surrogate`, `block_length`, `seed`). With `embedding =
#'   "auto"` each series' past is chosen once, as a target, and the result
#'   holds `target_past` (a named list); with `lag = "auto"` each pair is
#'   estimated at the lags 1 to `max_lag` and keeps the largest, as
#'   [te_test()] does (each pair's surrogates are those of [te_test()] with
#'   the same `seed`), and the result holds `lag`, the matrix of the chosen
#'   lags, and `lag_scan`, the array of the estimates (source, target,
#'   lag).
#' @param test `TRUE` to test every estimate against surrogates.
#' @param n_surrogates The number of surrogates per pair; only with
#'   `test = TRUE`.
#' @param p_adjust The method of [stats::p.adjust()] for the adjusted
#'   p-values, one of `stats::p.adjust.methods`; only with `test = TRUE`.
#' @param condition `"none"` (the default) or `"others"`: each pair conditioned
#'   on all other columns (method `"KSG"`).
#' @param threads The number of threads, shared by the workers of the plan;
#'   see [transfer_entropy()].
#' @return An object of class `"orvane_te_matrix"`: a list with `te`, the
#'   square matrix of estimates whose element `[i, j]` is the transfer entropy
#'   from series `i` (the source, in rows) to series `j` (the target, in
#'   columns), NA on the diagonal; with `test = TRUE` also the matrices
#'   `p_value`, `effective` and `z_score` (defined in [te_test()]),
#'   `p_adjusted` (the p-values adjusted by `p_adjust`) and the
#'   array `surrogates` of the surrogate estimates (source, target,
#'   surrogate); and `unit`, `series`, the settings, `n` (values per series,
#'   of all trials together; for trials also `n_trials`),
#'   `n_points` and `test` (the test settings with `p_adjust`, or NULL). It
#'   has `print()`,
#'   `format()`, `summary()`, `as.data.frame()` (one row per pair) and
#'   `plot()` (a heat map) methods.
#' @examples
#' returns <- diff(log(EuStockMarkets))[1:400, ]
#' network <- te_pairwise(returns)
#' network
#' as.data.frame(network)[, c("source", "target", "te")]
#' tested <- te_pairwise(returns[, 1:3], test = TRUE, n_surrogates = 19, seed = 1)
#' summary(tested)
#' plot(network)
#' @export
te_pairwise <- function(data, ..., test = FALSE, n_surrogates = 199, p_adjust = "BH",
                        condition = c("none", "others"), threads = NULL) {
  dots <- list(...)
  trials <- network_data(data, na_ok = identical(dots[["na"]], "omit_points"))
  test <- check_flag(test, "test")
  condition <- check_choice(condition, c("none", "others"), "condition")
  threads <- check_threads(threads)
  test_args <- c("surrogate", "block_length", "seed")
  misplaced <- c(intersect(names(dots), test_args),
                 if (!missing(n_surrogates)) "n_surrogates", if (!missing(p_adjust)) "p_adjust")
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
  if (others && settings$method != "KSG") {
    abort("`condition` \"others\" works with method \"KSG\" only (the conditional mutual ",
          "information); give `method = \"KSG\"`.")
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
  named <- paste0("column \"", series, "\"")
  columns <- stats::setNames(lapply(series, function(j) {
    unlist(lapply(trials, function(m) m[, j]), use.names = FALSE)
  }), named)
  n_points <- check_points(trial_lengths, widest_settings(settings), "the columns of `data`")
  test_s <- if (test) {
    given <- dots[intersect(names(dots), test_args)]
    c(do.call(test_settings, c(list(trial_lengths, n_surrogates), given), quote = TRUE),
      list(p_adjust = check_choice(p_adjust, stats::p.adjust.methods, "p_adjust")))
  }
  warn_settings(columns, settings, n_points)
  warn_correlation_ties(lapply(columns, split_trials, trial_lengths), settings, n_points)

  prepared <- lapply(columns, function(v) split_trials(prepare_series(v, settings), trial_lengths))
  names(prepared) <- series
  pairs <- as.matrix(expand.grid(source = seq_along(series), target = seq_along(series)))
  pairs <- pairs[pairs[, 1] != pairs[, 2], , drop = FALSE]
  conditions <- lapply(seq_len(nrow(pairs)), function(p) {
    if (others) setdiff(seq_along(series), pairs[p, ]) else integer(0)
  })
  check_pairs_degenerate(columns, trial_lengths, prepared, pairs, conditions,
                         widest_settings(settings), n_points)
  kept <- if (settings$na == "omit_points") check_pair_points(trials, pairs, conditions,
                                                                    widest_settings(settings))
  auto <- if (is_auto(settings$embedding) || is_auto(settings$lag)) {
    pairwise_auto(prepared, pairs, conditions, settings, test_s, named, threads)
  }
  values <- if (is.null(auto)) {
    run_estimates(prepared, pairs, conditions, settings, test_s, named, threads)
  } else {
    auto$values
  }
  values <- drop_nonfinite(values, pairs, series, settings, n_points)
  out <- new_te_matrix(values, pairs, series, settings, test_s, n, n_points)
  if (!is.null(auto)) out <- add_pairwise_auto(out, auto)
  if (length(trials) > 1) out$n_trials <- length(trials)
  if (!is.null(kept)) {
    out$pair_points <- matrix(NA_integer_, length(series), length(series),
                              dimnames = dimnames(out$te))
    out$pair_points[pairs] <- kept
  }
  out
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

new_te_matrix <- function(values, pairs, series, settings, test, n, n_points) {
  blank <- matrix(NA_real_, length(series), length(series),
                  dimnames = list(source = series, target = series))
  te <- blank
  te[pairs] <- vapply(values, `[[`, numeric(1), 1L)
  out <- list(te = te)
  if (!is.null(test)) {
    na_stats <- list(p_value = NA_real_, effective = NA_real_, z_score = NA_real_)
    stats <- lapply(values, function(v) {
      if (anyNA(v)) na_stats else surrogate_stats(v[[1]], v[-1])
    })
    for (name in c("p_value", "effective", "z_score")) {
      out[[name]] <- blank
      out[[name]][pairs] <- vapply(stats, `[[`, numeric(1), name)
    }
    out$p_adjusted <- blank
    out$p_adjusted[pairs] <- stats::p.adjust(out$p_value[pairs], test$p_adjust)
    out$surrogates <- array(NA_real_, c(dim(blank), test$n_surrogates),
                            dimnames = c(dimnames(blank), list(surrogate = NULL)))
    for (p in seq_len(nrow(pairs))) {
      out$surrogates[pairs[p, 1], pairs[p, 2], ] <- values[[p]][-1]
    }
  }
  structure(c(out, list(unit = te_unit(settings$method), series = series), settings,
              list(n = n, n_points = n_points, test = test)),
            class = "orvane_te_matrix")
}
