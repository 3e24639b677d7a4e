# transfer_entropy(): one estimate from a source series to a target series, the
# checks and the lag alignment around the native call, and the methods of the
# "orvane_te" class.

#' Transfer entropy from one series to another
#'
#' Estimates the transfer entropy from the source series `y` to the target
#' series `x`: how much the value of `y` `lag` steps before each value of `x`
#' tells about that value beyond what the `embedding` values of `x` just before
#' it already tell. The estimate comes from nearest-neighbour statistics in the
#' maximum norm.
#'
#' @section Methods:
#' * `"MI_diff"`: the difference of two k-nearest-neighbour mutual
#'   informations, in nats. It needs the embedded points to be distinct: series
#'   with tied values (such as zero returns of a price series) can fail with
#'   "There is a problem in the data"; add a little noise, or use
#'   `"Correlation"`.
#' * `"Correlation"`: generalized correlation sums within one radius, in bits.
#'   `radius = NULL` takes the mean distance from each embedded point to its
#'   `k`-th nearest neighbour (in the space of the predicted value, the target
#'   history and the source value).
#'
#' @section Which values are paired:
#' With `embedding` e and `lag` u, every time t from e + u to n (the length of
#' the series) gives one embedded point: the predicted value `x[t]`, the target
#' history `x[t - 1], ..., x[t - e]`, and the source value `y[t - u]`. So there
#' are n - e - u + 1 points; lag 1 is the native case of the source value one
#' step before the predicted value. This is done by passing `x[u:n]` and
#' `y[1:(n - u + 1)]` to the native routine.
#'
#' @section Long runs:
#' An estimate can be stopped with an interrupt (Ctrl-C, or Esc in a GUI): the
#' call then ends within a fraction of a second with R's own interrupt
#' condition, having freed all it held, and the session goes on as usual.
#'
#' @param x The target series: a numeric vector (a univariate `ts` is one) of
#'   finite values.
#' @param y The source series: a numeric vector of the same length as `x`.
#' @param embedding The number of past values of `x` in the history, a positive
#'   whole number.
#' @param k The neighbour rank, a positive whole number smaller than the number
#'   of embedded points.
#' @param method `"MI_diff"` (the default) or `"Correlation"`; the lower-case
#'   spellings `"mi_diff"` and `"correlation"` are accepted too.
#' @param radius For `"Correlation"` only: `NULL` for the default radius, or a
#'   positive number.
#' @param lag The delay u from the source value to the predicted value, a
#'   positive whole number.
#' @param safety_check `TRUE` to refuse series whose embedded points coincide,
#'   with a message naming the space, before estimating.
#' @return An object of class `"orvane_te"`, a list with `estimate`, `unit`
#'   (`"nats"` or `"bits"`), `source` and `target` (labels), the settings
#'   `method`, `embedding`, `k`, `radius`, `lag`, `safety_check`, the series
#'   length `n` and the number of embedded points `n_points`. It has `print()`,
#'   `format()`, `summary()` and `as.data.frame()` methods.
#'
#' Checks stop with a message naming the argument before the native routine
#' runs; errors of the native routine reach the caller unchanged.
#' `transfer_entropy()` draws no random numbers.
#' @seealso [te_test()] for a significance test, [te_pairwise()] for every pair
#'   of several series.
#' @examples
#' set.seed(1)
#' y <- rnorm(1000)
#' x <- c(0, 0.8 * y[-1000]) + rnorm(1000, sd = 0.5)  # y drives x
#' transfer_entropy(x, y)
#' transfer_entropy(y, x)
#' transfer_entropy(x, y, method = "Correlation")
#'
#' # x[t] depends on y[t - 3]: the estimate peaks at lag 3.
#' x3 <- c(0, 0, 0, 0.8 * y[1:997]) + rnorm(1000, sd = 0.5)
#' sapply(1:5, function(u) transfer_entropy(x3, y, lag = u)$estimate)
#' @export
transfer_entropy <- function(x, y, embedding = 1, k = 4, method = c("MI_diff", "Correlation"),
                             radius = NULL, lag = 1, safety_check = FALSE) {
  labels <- c(source = deparse1(substitute(y)), target = deparse1(substitute(x)))
  pair <- check_pair(x, y)
  settings <- te_settings(embedding, k, method, radius, lag, safety_check)
  n_points <- check_points(length(pair$x), settings)
  estimate <- native_te(pair$x, pair$y, settings)
  new_te(estimate, settings, labels, length(pair$x), n_points)
}

te_settings <- function(embedding = 1, k = 4, method = c("MI_diff", "Correlation"),
                        radius = NULL, lag = 1, safety_check = FALSE) {
  embedding <- check_whole(embedding, "embedding")
  k <- check_whole(k, "k")
  method <- check_choice(method, c("MI_diff", "Correlation"), "method",
                         aliases = c(mi_diff = "MI_diff", correlation = "Correlation"))
  if (!is.null(radius)) {
    if (method != "Correlation") {
      abort("`radius` applies only to method \"Correlation\"; leave it NULL for \"",
            method, "\".")
    }
    if (!is_number(radius) || !is.finite(radius) || radius <= 0) {
      abort("`radius` must be NULL or a positive number, not ", describe(radius), ".")
    }
    radius <- as.double(radius)
  }
  list(embedding = embedding, k = k, method = method, radius = radius,
       lag = check_whole(lag, "lag"), safety_check = check_flag(safety_check, "safety_check"))
}

# Settings given through `...` by the functions built on transfer_entropy().
settings_from_dots <- function(dots, also = character()) {
  known <- names(formals(te_settings))
  given <- names(dots)
  if (is.null(given)) given <- rep("", length(dots))
  bad <- given[!given %in% c(known, also)]
  if (length(bad)) {
    shown <- if (any(bad == "")) "an unnamed argument" else paste0("`", bad[[1]], "`")
    abort("`...` takes the settings of transfer_entropy() (",
          paste(c(known, also), collapse = ", "), "), not ", shown, ".")
  }
  # quote: a value that is a symbol or a call is a bad value, not code to run.
  do.call(te_settings, dots[given %in% known], quote = TRUE)
}

check_pair <- function(x, y) {
  x <- check_numeric(x, "x")
  y <- check_numeric(y, "y")
  if (length(x) != length(y)) {
    abort("`x` and `y` must have the same length, not ", length(x), " and ", length(y), ".")
  }
  check_finite(x, "`x`")
  check_finite(y, "`y`")
  list(x = x, y = y)
}

# The number of embedded points of series of length n, with its checks.
check_points <- function(n, settings, what = "`x` and `y`") {
  e <- settings$embedding
  u <- settings$lag
  # In doubles: embedding and lag may each be near the largest integer, and
  # their sum would overflow an integer.
  needed <- as.double(e) + u
  n_points <- n + 1 - needed
  if (n_points < 1) {
    abort("Too few values in ", what, " for one embedded point: ", n, " with embedding ", e,
          " and lag ", u, "; at least ", format(needed, scientific = FALSE), " are needed.")
  }
  if (n_points < settings$k + 1) {
    abort("`k` must be smaller than the number of embedded points: k is ", settings$k,
          " but ", what, " give ", n_points, " (", n, " values, embedding ", e, ", lag ", u, ").")
  }
  as.integer(n_points)
}

# The native routine pairs x[j + 1] with y[j]; for a lag u the target is moved
# u - 1 steps ahead of the source, so x[t] meets y[t - u], and both keep the
# same length, so that the last source value is the one u steps before x[n].
align_lag <- function(x, y, lag) {
  n <- length(x)
  list(x = x[lag:n], y = y[seq_len(n - lag + 1)])
}

native_te <- function(x, y, settings) {
  aligned <- align_lag(x, y, settings$lag)
  radius <- if (is.null(settings$radius)) -1 else settings$radius
  .Call("Rcpp_ComputeTE", aligned$x, aligned$y, settings$embedding, settings$k,
        settings$method, radius, settings$safety_check, PACKAGE = "Orvane")$TE
}

te_unit <- function(method) if (method == "MI_diff") "nats" else "bits"

new_te <- function(estimate, settings, labels, n, n_points) {
  structure(c(list(estimate = estimate, unit = te_unit(settings$method),
                   source = labels[["source"]], target = labels[["target"]]),
              settings, list(n = n, n_points = n_points)),
            class = "orvane_te")
}

# One line of settings, shared by the print methods of every class.
format_settings <- function(s) {
  radius <- if (s$method != "Correlation") "" else if (is.null(s$radius)) {
    ", default radius"
  } else {
    paste0(", radius ", format(s$radius, digits = 4))
  }
  paste0(s$method, ", embedding ", s$embedding, ", k ", s$k, ", lag ", s$lag, radius)
}

# The settings as data-frame columns; radius NA stands for the default radius.
settings_columns <- function(s) {
  data.frame(unit = te_unit(s$method), method = s$method, embedding = s$embedding, k = s$k,
             radius = if (is.null(s$radius)) NA_real_ else s$radius, lag = s$lag,
             safety_check = s$safety_check, stringsAsFactors = FALSE)
}

#' @export
format.orvane_te <- function(x, digits = 4, ...) {
  c(paste0("Transfer entropy ", x$source, " -> ", x$target, ": ",
           format(x$estimate, digits = digits), " ", x$unit),
    paste0("  ", format_settings(x), "; ", x$n_points, " embedded points"))
}

#' @export
print.orvane_te <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}

#' @export
summary.orvane_te <- function(object, ...) {
  structure(list(te = object), class = "summary.orvane_te")
}

#' @export
print.summary.orvane_te <- function(x, digits = 4, ...) {
  te <- x$te
  radius <- if (te$method != "Correlation") "not used" else if (is.null(te$radius)) {
    "default (mean distance to the k-th neighbour)"
  } else {
    format(te$radius, digits = digits)
  }
  rows <- c(direction = paste(te$source, "->", te$target),
            estimate = paste(format(te$estimate, digits = digits), te$unit),
            method = te$method, embedding = te$embedding, k = te$k, radius = radius,
            lag = te$lag, "safety check" = te$safety_check, "series length" = te$n,
            "embedded points" = te$n_points)
  cat("Transfer entropy\n")
  cat(paste0("  ", format(names(rows)), "  ", rows), sep = "\n")
  invisible(x)
}

#' @export
as.data.frame.orvane_te <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- cbind(data.frame(source = x$source, target = x$target, te = x$estimate,
                          stringsAsFactors = FALSE),
               settings_columns(x), n_points = x$n_points)
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}
