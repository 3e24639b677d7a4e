# The analytic null of te_test(): the likelihood-ratio statistic 2 N TE (in
# nats) against a chi-squared distribution, for the methods whose estimate is
# such a statistic: "Gaussian" (the linear fits) and "discrete" and "ordinal"
# (the G-test of conditional independence).

# The methods with an analytic null.
analytic_methods <- c("Gaussian", "discrete", "ordinal")

check_analytic_method <- function(method) {
  if (!method %in% analytic_methods) {
    abort("`null` \"analytic\" applies to methods \"Gaussian\", \"discrete\" and \"ordinal\", ",
          "whose estimate times 2 N is a likelihood-ratio statistic; \"", method, "\" has no ",
          "known null distribution. Use `null = \"surrogates\"`.")
  }
  invisible(method)
}

# The degrees of freedom of the chi-squared null of an "orvane_te" result:
# "Gaussian": the number of source-past coordinates (the coefficients the
# source adds to the fit); "discrete" and "ordinal": (|f| - 1)(|sp| - 1)|zp|,
# with the numbers of states observed of the future value, of the source past
# and of the target past joined with the conditions (te$states).
analytic_df <- function(te) {
  check_analytic_method(te$method)
  if (te$method == "Gaussian") return(as.numeric(te$source_embedding))
  s <- te$states
  if (is.null(s) || !all(c("future", "source_past", "target_past") %in% names(s))) {
    abort("The result of method \"", te$method, "\" has no numbers of states (`states`), ",
          "which its analytic null needs.")
  }
  s <- as.numeric(s)
  names(s) <- names(te$states)
  (s[["future"]] - 1) * (s[["source_past"]] - 1) * s[["target_past"]]
}

# The statistic 2 N TE, the estimate in nats.
analytic_statistic <- function(te) {
  nats <- if (identical(te$unit, "bits")) te$estimate * log(2) else te$estimate
  2 * te$n_points * nats
}

# te_test()'s result under the analytic null: the class of the surrogate
# test, with the statistic, its degrees of freedom and the p-value; the
# surrogate fields are NA (no surrogates). A source that cannot take a state
# beyond one (df 0) has p-value 1.
new_analytic_test <- function(te) {
  df <- analytic_df(te)
  statistic <- analytic_statistic(te)
  p <- if (df > 0) stats::pchisq(statistic, df, lower.tail = FALSE) else 1
  structure(list(te = te, estimate = te$estimate, unit = te$unit, surrogates = NULL,
                 p_value = p, effective = NA_real_, z_score = NA_real_, null = "analytic",
                 statistic = statistic, df = df, surrogate = NA_character_,
                 block_length = NULL, n_surrogates = NA_integer_, seed = NULL),
            class = "orvane_te_test")
}

is_analytic <- function(x) identical(x$null, "analytic")

format_analytic <- function(x, digits = 4) {
  f <- function(v) format(v, digits = digits)
  c(format(x$te, digits = digits),
    paste0("  analytic chi-squared null, df ", f(x$df), ": statistic 2 N TE ", f(x$statistic),
           ", p-value ", f(x$p_value)))
}

# The chi-squared density of the null with the observed statistic marked.
plot_analytic <- function(x, main = NULL, xlab = NULL, ...) {
  if (is.null(main)) {
    main <- paste0(x$te$source, " -> ", x$te$target, ": p-value ", format(x$p_value, digits = 3))
  }
  if (is.null(xlab)) xlab <- "statistic 2 N TE (nats)"
  df <- max(x$df, 1)
  upper <- max(stats::qchisq(0.999, df), x$statistic * 1.05)
  grid <- seq(0, upper, length.out = 401)
  density <- stats::dchisq(grid, df)
  finite <- is.finite(density)
  args <- utils::modifyList(
    list(x = grid[finite], y = density[finite], type = "l", main = main, xlab = xlab,
         ylab = "density", col = "grey30", lwd = 1.5,
         ylim = c(0, 1.3 * max(density[finite & grid > 0.05 * upper]))),
    list(...))
  do.call(graphics::plot, args)
  colour <- "firebrick"
  graphics::abline(v = x$statistic, col = colour, lwd = 2)
  value <- format(x$statistic, digits = 3)
  graphics::mtext(value, side = 3, at = x$statistic, line = 0.1, col = colour, cex = 0.8)
  right_half <- x$statistic > mean(graphics::par("usr")[1:2])
  graphics::legend(if (right_half) "topleft" else "topright",
                   c(paste0("chi-squared, df ", format(x$df)), paste0("observed ", value)),
                   lty = 1, lwd = c(1.5, 2), col = c(args$col[[1]], colour), bty = "n",
                   inset = 0.02)
  invisible(x)
}
