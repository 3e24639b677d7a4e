# te_pairwise(): the transfer entropy of every ordered pair of several series,
# with surrogate tests on request; the methods of the "orvane_te_matrix" class.

#' Transfer entropy between every pair of several series
#'
#' Estimates the transfer entropy for every ordered pair source -> target of
#' the columns of `data`, as [transfer_entropy()] does, and with
#' `test = TRUE` tests each one against surrogates as [te_test()] does.
#'
#' All estimates of the network, surrogates included, run through
#' `future.apply::future_lapply()` as one job under the caller's
#' `future::plan()`; with `seed` the whole network is reproducible and the
#' same under every plan (see [te_test()]). Progress is reported through
#' progressr inside `progressr::with_progress()`.
#'
#' @param data A numeric matrix (a multivariate `ts` is one) or a data frame of
#'   numeric columns: one series per column, at least two, of finite values.
#'   Column names label the series (`V1`, `V2`, ... when there are none).
#' @param ... Settings passed on to [transfer_entropy()] (`embedding`, `k`,
#'   `method`, `radius`, `lag`, `safety_check`) and, with `test = TRUE`, to
#'   [te_test()] (`surrogate`, `block_length`, `seed`).
#' @param test `TRUE` to test every estimate against surrogates.
#' @param n_surrogates The number of surrogates per pair when `test` is
#'   `TRUE`; not used otherwise.
#' @return An object of class `"orvane_te_matrix"`: a list with `te`, the
#'   square matrix of estimates whose element `[i, j]` is the transfer entropy
#'   from series `i` (the source, in rows) to series `j` (the target, in
#'   columns), NA on the diagonal; with `test = TRUE` also the matrices
#'   `p_value`, `effective` and `z_score` (defined in [te_test()]) and the
#'   array `surrogates` of the surrogate estimates (source, target,
#'   surrogate); and `unit`, `series`, the settings, `n` (series length),
#'   `n_points` and `test` (the test settings, or NULL). It has `print()`,
#'   `format()`, `summary()`, `as.data.frame()` (one row per pair) and
#'   `plot()` (a heat map) methods.
#' @examples
#' returns <- diff(log(EuStockMarkets))[1:400, ]
#' if (requireNamespace("future.apply", quietly = TRUE)) {
#'   network <- te_pairwise(returns, method = "Correlation")
#'   network
#'   as.data.frame(network)[, c("source", "target", "te")]
#'   plot(network)
#' }
#' @export
te_pairwise <- function(data, ..., test = FALSE, n_surrogates = 199) {
  data <- check_data(data)
  test <- check_flag(test, "test")
  dots <- list(...)
  test_args <- c("surrogate", "block_length", "seed")
  misplaced <- intersect(names(dots), test_args)
  if (!test && length(misplaced)) {
    abort("`", misplaced[[1]], "` applies only with `test = TRUE`.")
  }
  settings <- settings_from_dots(dots, also = if (test) test_args)
  n <- nrow(data)
  n_points <- check_points(n, settings, "the columns of `data`")
  test_s <- if (test) {
    do.call(test_settings, c(list(n, n_surrogates), dots[misplaced]), quote = TRUE)
  }
  need_future_apply("te_pairwise")

  series <- colnames(data)
  pairs <- as.matrix(expand.grid(source = seq_along(series), target = seq_along(series)))
  pairs <- pairs[pairs[, 1] != pairs[, 2], , drop = FALSE]
  values <- run_estimates(data, pairs, settings, test_s, "te_pairwise")
  new_te_matrix(values, pairs, series, settings, test_s, n, n_points)
}

check_data <- function(data) {
  if (is.data.frame(data)) {
    numeric <- vapply(data, is.numeric, logical(1))
    if (!all(numeric)) {
      first <- which(!numeric)[[1]]
      abort("`data` must have numeric columns only; column ", first, " (\"",
            names(data)[[first]], "\") is ", describe(data[[first]]), ".")
    }
    # as.matrix() of a data frame without columns is a logical matrix.
    data <- if (ncol(data)) as.matrix(data) else matrix(numeric(0), nrow(data), 0)
  }
  if (!is.matrix(data) || !is.numeric(data)) {
    abort("`data` must be a numeric matrix or a data frame of numeric columns, not ",
          describe(data), ".")
  }
  if (ncol(data) < 2) {
    abort("`data` must have at least two columns (series), not ", ncol(data), ".")
  }
  check_finite(data, "`data`")
  series <- colnames(data)
  if (is.null(series)) series <- rep("", ncol(data))
  series[is.na(series) | series == ""] <- paste0("V", seq_len(ncol(data)))[is.na(series) |
                                                                            series == ""]
  out <- matrix(as.double(data), nrow(data), ncol(data),
                dimnames = list(NULL, make.unique(series)))
  out
}

new_te_matrix <- function(values, pairs, series, settings, test, n, n_points) {
  blank <- matrix(NA_real_, length(series), length(series),
                  dimnames = list(source = series, target = series))
  te <- blank
  te[pairs] <- vapply(values, `[[`, numeric(1), 1L)
  out <- list(te = te)
  if (!is.null(test)) {
    stats <- lapply(values, function(v) surrogate_stats(v[[1]], v[-1]))
    for (name in c("p_value", "effective", "z_score")) {
      out[[name]] <- blank
      out[[name]][pairs] <- vapply(stats, `[[`, numeric(1), name)
    }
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

# A matrix of numbers as text lines, the diagonal shown as ".".
format_square <- function(m, digits) {
  text <- format(m, digits = digits)
  diag(text) <- "."
  dimnames(text) <- dimnames(m)
  utils::capture.output(print(text, quote = FALSE, right = TRUE))
}

#' @export
format.orvane_te_matrix <- function(x, digits = 3, ...) {
  out <- c(paste0("Transfer entropy between ", length(x$series), " series in ", x$unit, " (",
                  format_settings(x), "; ", x$n_points, " embedded points)"),
           "source in rows, target in columns",
           format_square(x$te, digits))
  if (!is.null(x$test)) {
    out <- c(out, paste0("p-values (", format_test(x$test), ")"),
             format_square(x$p_value, digits))
  }
  out
}

#' @export
print.orvane_te_matrix <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}

#' @export
as.data.frame.orvane_te_matrix <- function(x, row.names = NULL, optional = FALSE, ...) {
  pairs <- which(!is.na(diag(NA, length(x$series))), arr.ind = TRUE)
  pairs <- pairs[order(pairs[, 1], pairs[, 2]), , drop = FALSE]
  out <- data.frame(source = x$series[pairs[, 1]], target = x$series[pairs[, 2]],
                    te = x$te[pairs], stringsAsFactors = FALSE)
  if (!is.null(x$test)) {
    out <- cbind(out, test_columns(x$p_value[pairs], x$effective[pairs], x$z_score[pairs],
                                   x$test))
  }
  out <- cbind(out, settings_columns(x), n_points = x$n_points)
  rownames(out) <- row.names
  out
}

#' @export
summary.orvane_te_matrix <- function(object, ...) {
  pairs <- as.data.frame(object)
  pairs <- pairs[order(if (is.null(object$test)) -pairs$te else pairs$p_value, -pairs$te), ]
  rownames(pairs) <- NULL
  structure(list(network = object, pairs = pairs), class = "summary.orvane_te_matrix")
}

#' @export
print.summary.orvane_te_matrix <- function(x, digits = 3, ...) {
  cat(format(x$network, digits = digits)[1], "\n", sep = "")
  cat(if (is.null(x$network$test)) "pairs by estimate:\n" else "pairs by p-value:\n")
  columns <- intersect(c("source", "target", "te", "effective", "z_score", "p_value"),
                       names(x$pairs))
  print(x$pairs[columns], digits = digits, row.names = FALSE)
  invisible(x)
}
