# Plots: the surrogate distribution of a test, and the heat map of a network.

#' Plot a surrogate test or a transfer-entropy network
#'
#' For a test ([te_test()]), a histogram of the surrogate estimates with the
#' observed estimate marked by a vertical line. For a network
#' ([te_pairwise()]), a heat map with the sources in rows and the targets in
#' columns, every cell labelled with its value and, when the network was
#' tested, a star where the p-value is at most `alpha`.
#'
#' @param x An `"orvane_te_test"` or `"orvane_te_matrix"` object.
#' @param value For a network: `"te"` (the estimates) or, for a tested network,
#'   `"effective"` (the estimates less the surrogate means).
#' @param alpha For a tested network: cells with a p-value at most `alpha` are
#'   starred.
#' @param main,xlab The title and the label of the horizontal axis; `NULL`
#'   chooses one.
#' @param ... Passed on to [graphics::hist()] or [graphics::image()].
#' @return `x`, invisibly.
#' @examples
#' returns <- diff(log(EuStockMarkets))[1:300, 1:3]
#' if (requireNamespace("future.apply", quietly = TRUE)) {
#'   network <- te_pairwise(returns, method = "Correlation", test = TRUE,
#'                          n_surrogates = 19, seed = 1)
#'   plot(network)
#'   plot(te_test(returns[, "DAX"], returns[, "SMI"], method = "Correlation",
#'                n_surrogates = 49, seed = 1))
#' }
#' @name plot.orvane
NULL

#' @rdname plot.orvane
#' @export
plot.orvane_te_test <- function(x, main = NULL, xlab = NULL, ...) {
  if (is.null(main)) main <- paste0(x$te$source, " -> ", x$te$target, ": p-value ",
                                    format(x$p_value, digits = 3))
  if (is.null(xlab)) xlab <- paste0("transfer entropy (", x$unit, ")")
  range <- range(c(x$surrogates, x$estimate), finite = TRUE)
  range <- range + c(-1, 1) * 0.04 * diff(range)
  graphics::hist(x$surrogates, breaks = 20, xlim = range, main = main, xlab = xlab,
                 col = "grey85", border = "grey50", ...)
  graphics::abline(v = x$estimate, col = "firebrick", lwd = 2)
  graphics::legend("topright", c(paste0(x$n_surrogates, " ", x$surrogate, " surrogates"),
                                 "observed"),
                   fill = c("grey85", NA), border = c("grey50", NA),
                   lty = c(NA, 1), lwd = c(NA, 2), col = c(NA, "firebrick"), bty = "n")
  invisible(x)
}

#' @rdname plot.orvane
#' @export
plot.orvane_te_matrix <- function(x, value = c("te", "effective"), alpha = 0.05, main = NULL,
                                  ...) {
  value <- check_choice(value, c("te", "effective"), "value")
  if (value == "effective" && is.null(x$test)) {
    abort("`value` \"effective\" needs a tested network (te_pairwise() with test = TRUE).")
  }
  m <- x[[value]]
  p <- length(x$series)
  if (is.null(main)) {
    main <- paste0(if (value == "te") "Transfer entropy" else "Effective transfer entropy",
                   " (", x$unit, ", ", x$method, ")")
  }
  # image() puts z[i, j] at (i, j); the sources go top-down, the targets left-right.
  z <- t(m)[, p:1, drop = FALSE]
  finite <- m[is.finite(m)]
  limit <- if (length(finite)) max(abs(finite)) else 1
  if (limit == 0) limit <- 1
  colours <- grDevices::hcl.colors(64, "Blue-Red 3")
  graphics::image(seq_len(p), seq_len(p), z, zlim = c(-limit, limit), col = colours,
                  axes = FALSE, xlab = "target", ylab = "source", main = main, ...)
  graphics::axis(1, seq_len(p), x$series, tick = FALSE)
  graphics::axis(2, seq_len(p), rev(x$series), tick = FALSE, las = 1)
  graphics::box()
  labels <- formatC(m, digits = 2, format = "fg", flag = "#")
  if (!is.null(x$test)) {
    labels[] <- paste0(labels, ifelse(!is.na(x$p_value) & x$p_value <= alpha, "*", ""))
  }
  labels[is.na(m)] <- ""
  cells <- expand.grid(target = seq_len(p), source = seq_len(p))
  at <- cbind(cells$source, cells$target)
  dark <- !is.na(m[at]) & abs(m[at]) > 0.6 * limit
  graphics::text(cells$target, p + 1 - cells$source, labels[at], cex = 0.9,
                 col = ifelse(dark, "white", "black"))
  if (!is.null(x$test)) {
    graphics::mtext(paste0("* p-value <= ", alpha, " (", format_test(x$test), ")"),
                    side = 3, line = 0.25, cex = 0.8)
  }
  invisible(x)
}
