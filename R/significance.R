# te_test(): the estimate against the estimates of surrogate sources, with the
# p-value, the effective transfer entropy and a z-score; the methods of the
# "orvane_te_test" class. The tasks here serve te_pairwise() too.

#' Significance of a transfer entropy by surrogate data
#'
#' Estimates the transfer entropy from `y` to `x` as [transfer_entropy()] does,
#' and again for `n_surrogates` surrogate versions of the source `y` that keep
#' its values but break their timing relative to `x`. The surrogate estimates
#' show what the estimator gives without coupling, for series like these.
#'
#' @section Surrogates:
#' * `"shift"` (the default): `y` shifted circularly by an offset d drawn
#'   uniformly from m to n - m, where n is the length of the series and
#'   m = max(1, ceiling(n / 20)), so the surrogate is
#'   `c(y[(d + 1):n], y[1:d])`. It keeps the whole dynamics of `y` except at
#'   the one seam.
#' * `"shuffle"`: a random permutation of `y`; it also destroys the
#'   dependence of `y` on its own past.
#' * `"block"`: `y` cut into consecutive blocks of `block_length` values (the
#'   last one may be shorter), put together again in a random order. The
#'   default block length is `round(sqrt(n))`, at most `n %/% 2`.
#'
#' The surrogate is made from the whole source series, and then paired with
#' the target with the same `lag` as the observed estimate.
#'
#' @section Statistics:
#' With observed estimate T and surrogate estimates S_1, ..., S_N:
#' * `p_value` = (1 + number of S_i >= T) / (1 + N), so it is never 0 and its
#'   smallest value is 1 / (1 + N);
#' * `effective` = T - mean(S), the estimate less the part that the
#'   surrogates show is bias;
#' * `z_score` = (T - mean(S)) / sd(S), with the sample standard deviation;
#'   NA when sd(S) is 0 or N is 1.
#'
#' @section Parallel runs and reproducibility:
#' All 1 + N estimates run through `future.apply::future_lapply()` with
#' `future.seed = TRUE`, under the plan chosen with `future::plan()` (the
#' package never sets one). Each estimate draws its surrogate from its own
#' random-number stream, so the results are the same under
#' `plan(sequential)`, `plan(multisession)` or a cluster plan. With `seed`
#' given, the streams come from `set.seed(seed)` (with R's default generator
#' kinds) and the caller's random-number state is put back afterwards; with
#' `seed = NULL` they come from the caller's current state, which advances.
#' Progress is reported through progressr: wrap the call in
#' `progressr::with_progress()` to see it.
#'
#' @inheritParams transfer_entropy
#' @param ... Settings passed on to [transfer_entropy()]: `embedding`, `k`,
#'   `method`, `radius`, `lag`, `safety_check`.
#' @param n_surrogates The number of surrogates, a positive whole number.
#' @param surrogate `"shift"`, `"shuffle"` or `"block"`; see Surrogates.
#' @param block_length For `"block"` only: `NULL` for the default, or a whole
#'   number from 1 to half the series length.
#' @param seed `NULL`, or one whole number that makes the surrogates
#'   reproducible.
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
#' y <- rnorm(300)
#' x <- c(0, 0.6 * y[-300]) + rnorm(300, sd = 0.5)  # y drives x
#' if (requireNamespace("future.apply", quietly = TRUE)) {
#'   forward <- te_test(x, y, n_surrogates = 49, seed = 1)
#'   forward
#'   te_test(y, x, n_surrogates = 49, seed = 1)$p_value
#'   plot(forward)
#' }
#' @export
te_test <- function(x, y, ..., n_surrogates = 199, surrogate = c("shift", "shuffle", "block"),
                    block_length = NULL, seed = NULL) {
  labels <- c(source = deparse1(substitute(y)), target = deparse1(substitute(x)))
  pair <- check_pair(x, y)
  settings <- settings_from_dots(list(...))
  n <- length(pair$x)
  n_points <- check_points(n, settings)
  test <- test_settings(n, n_surrogates, surrogate, block_length, seed)
  need_future_apply("te_test")

  data <- cbind(pair$y, pair$x)
  values <- run_estimates(data, rbind(c(1L, 2L)), settings, test, "te_test")[[1]]
  te <- new_te(values[[1]], settings, labels, n, n_points)
  new_te_test(te, values[-1], test)
}

test_settings <- function(n, n_surrogates = 199, surrogate = c("shift", "shuffle", "block"),
                          block_length = NULL, seed = NULL) {
  surrogate <- check_choice(surrogate, c("shift", "shuffle", "block"), "surrogate")
  list(n_surrogates = check_whole(n_surrogates, "n_surrogates"), surrogate = surrogate,
       block_length = check_block_length(block_length, surrogate, n), seed = check_seed(seed))
}

# The estimates of the ordered pairs (rows of `pairs`: source column, target
# column of `data`): per pair the observed estimate and then, with `test`, its
# surrogate estimates; a list with one numeric vector per pair.
run_estimates <- function(data, pairs, settings, test, fun) {
  per_pair <- if (is.null(test)) 1L else 1L + test$n_surrogates
  values <- run_tasks(nrow(pairs) * per_pair, estimate_task,
                      list(data = data, pairs = pairs, settings = settings, test = test,
                           per_pair = per_pair),
                      random = !is.null(test), seed = test$seed, fun = fun)
  values <- unlist(values, use.names = FALSE)
  split(values, rep(seq_len(nrow(pairs)), each = per_pair))
}

# Task i: replicate r of pair p, where replicate 0 is the observed estimate.
estimate_task <- function(i, data, pairs, settings, test, per_pair) {
  p <- (i - 1L) %/% per_pair + 1L
  r <- (i - 1L) %% per_pair
  source <- data[, pairs[p, 1]]
  if (r > 0L) source <- make_surrogate(source, test$surrogate, test$block_length)
  native_te(data[, pairs[p, 2]], source, settings)
}

surrogate_stats <- function(observed, surrogates) {
  spread <- if (length(surrogates) > 1) stats::sd(surrogates) else NA_real_
  effective <- observed - mean(surrogates)
  list(p_value = (1 + sum(surrogates >= observed)) / (1 + length(surrogates)),
       effective = effective,
       z_score = if (is.na(spread) || spread <= 0) NA_real_ else effective / spread)
}

new_te_test <- function(te, surrogates, test) {
  structure(c(list(te = te, estimate = te$estimate, unit = te$unit, surrogates = surrogates),
              surrogate_stats(te$estimate, surrogates), test),
            class = "orvane_te_test")
}

format_test <- function(test) {
  block <- if (test$surrogate == "block") paste0(", block length ", test$block_length) else ""
  seed <- if (is.null(test$seed)) "" else paste0(", seed ", test$seed)
  paste0(test$n_surrogates, " ", test$surrogate, " surrogates", block, seed)
}

#' @export
format.orvane_te_test <- function(x, digits = 4, ...) {
  f <- function(v) format(v, digits = digits)
  c(format(x$te, digits = digits),
    paste0("  ", format_test(x), ": mean ", f(mean(x$surrogates)), ", sd ",
           f(if (length(x$surrogates) > 1) stats::sd(x$surrogates) else NA)),
    paste0("  effective TE ", f(x$effective), " ", x$unit, ", z-score ", f(x$z_score),
           ", p-value ", f(x$p_value)))
}

#' @export
print.orvane_te_test <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}

#' @export
summary.orvane_te_test <- function(object, ...) {
  structure(list(test = object,
                 quantiles = stats::quantile(object$surrogates, c(0, 0.05, 0.5, 0.95, 1))),
            class = "summary.orvane_te_test")
}

#' @export
print.summary.orvane_te_test <- function(x, digits = 4, ...) {
  print(summary(x$test$te), digits = digits)
  cat("Surrogate test (", format_test(x$test), ")\n", sep = "")
  cat("  surrogate quantiles:\n")
  print(signif(x$quantiles, digits))
  rows <- c("effective TE" = paste(format(x$test$effective, digits = digits), x$test$unit),
            "z-score" = format(x$test$z_score, digits = digits),
            "p-value" = format(x$test$p_value, digits = digits))
  cat(paste0("  ", format(names(rows)), "  ", rows), sep = "\n")
  invisible(x)
}

# The test columns of a data frame row.
test_columns <- function(p_value, effective, z_score, test) {
  data.frame(effective = effective, z_score = z_score, p_value = p_value,
             surrogate = test$surrogate, n_surrogates = test$n_surrogates,
             stringsAsFactors = FALSE)
}

#' @export
as.data.frame.orvane_te_test <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- as.data.frame(x$te)
  out <- cbind(out[1:3], test_columns(x$p_value, x$effective, x$z_score, x), out[-(1:3)])
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}
