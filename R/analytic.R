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

# te_network(null = "analytic"): the tests of a fixed conditioning set, that
# is the final tests of the selected sources (each given all the others) and
# the omnibus test. The selection rounds (maximum statistic) and the pruning
# (minimum statistic) test the best or worst of several candidates, whose
# null is not chi-squared, and keep their surrogates.

# The estimate of the network's target with the source value `row` (series
# and lag) given its value at lag 1 and the rows of `given`, as a result that
# analytic_df() and analytic_statistic() read (one source value: Gaussian df
# 1; discrete and ordinal from the states observed).
network_term <- function(ctx, target, row, given) {
  s <- ctx$settings
  s$lag <- as.integer(row$lag)
  s$condition_embedding <- rep(1L, nrow(given))
  s$condition_delay <- rep(1L, nrow(given))
  s$condition_lag <- as.integer(given$lag)
  r <- tryCatch(call_general(ctx$series[[target]], ctx$series[[row$series]],
                             unname(ctx$series[given$series]),
                             native_settings(s, ctx$threads)),
                error = function(e) {
                  e$call <- NULL
                  stop(e)
                })
  # The native routine gives nats, whatever the method's unit.
  term <- list(method = s$method, source_embedding = 1L, estimate = r$TE, unit = "nats",
               n_points = r$n_points, states = named_states(r$states))
  term$df <- analytic_df(term)
  term$statistic <- analytic_statistic(term)
  term
}

# The selected sources of z, each given all other rows: the chi-squared
# p-value of each, and whether it passed Holm's step-down at alpha (the
# smallest p-value against alpha / m, the next against alpha / (m - 1), ...;
# the first that fails and all after it fail), which holds the family-wise
# error rate of the target's sources as the sequential maximum statistic does.
analytic_source_tests <- function(ctx, target, z, alpha) {
  sources <- which(z$kind == "source")
  ctx$step("final tests, analytic null")
  p <- vapply(sources, function(i) {
    term <- network_term(ctx, target, z[i, ], z[-i, , drop = FALSE])
    if (term$df > 0) stats::pchisq(term$statistic, term$df, lower.tail = FALSE) else 1
  }, numeric(1))
  m <- length(p)
  passed <- rep(FALSE, m)
  for (step in seq_len(m)) {
    at <- order(p)[[step]]
    if (p[[at]] > alpha / (m - step + 1)) break
    passed[[at]] <- TRUE
  }
  list(p = p, passed = passed)
}

# The omnibus test of the selected sources of z under the analytic null: the
# chain-rule terms of their collective transfer entropy (each source given
# the target's past and the sources before it), whose statistics and degrees
# of freedom add up.
analytic_omnibus <- function(ctx, target, z) {
  sources <- which(z$kind == "source")
  if (!length(sources)) return(list(te = NA_real_, p = NA_real_))
  ctx$step("omnibus test, analytic null")
  given <- z[z$kind == "target", , drop = FALSE]
  te <- statistic <- df <- 0
  for (i in sources) {
    term <- network_term(ctx, target, z[i, ], given)
    te <- te + term$estimate
    statistic <- statistic + term$statistic
    df <- df + term$df
    given <- rbind(given, z[i, ])
  }
  list(te = te, p = if (df > 0) stats::pchisq(statistic, df, lower.tail = FALSE) else 1)
}
