# The print, format, summary and as.data.frame methods of the three result
# classes: "orvane_te" (transfer_entropy()), "orvane_te_test" (te_test()) and
# "orvane_te_matrix" (te_pairwise()), with the pieces of text they share.

# The settings as they are shown: one line, shared by the print methods of
# every class.
format_settings <- function(s) {
  radius <- if (s$method != "Correlation") "" else if (is.null(s$radius)) {
    ", default radius"
  } else {
    paste0(", radius ", format(s$radius, digits = 4))
  }
  lag <- if (is.matrix(s$lag)) "auto" else s$lag
  k <- if (symbolic_method(s$method) || s$method == "Gaussian") "" else paste0(", k ", s$k)
  paste0(s$method, ", embedding ", s$embedding, k, ", lag ", lag, radius,
         format_symbols(s), format_embedding(s), "; ", format_preparation(s))
}

# The settings of the general estimation that differ from their defaults
# (none for the settings of the original estimators).
format_embedding <- function(s) {
  one <- function(v) !is.null(v) && !all(v == 1L)
  joined <- function(v) paste(if (length(unique(v)) == 1) v[[1]] else v, collapse = "/")
  paste(c(if (one(s$target_delay)) paste0(", target delay ", s$target_delay),
         if (one(s$source_embedding)) paste0(", source embedding ", s$source_embedding),
         if (one(s$source_delay)) paste0(", source delay ", s$source_delay),
         if (one(s$condition_embedding)) {
           paste0(", condition embedding ", joined(s$condition_embedding))
         },
         if (one(s$condition_delay)) paste0(", condition delay ", joined(s$condition_delay)),
         if (one(s$condition_lag)) paste0(", condition lag ", joined(s$condition_lag)),
         if (identical(s[["condition"]], "others")) ", conditioned on all other series",
         if (isTRUE(s$theiler > 0)) paste0(", Theiler window ", s$theiler)), collapse = "")
}

# "1200 embedded points", with the trials and the points left out.
format_points <- function(x) {
  paste0(if (!is.null(x$n_trials)) paste0(x$n_trials, " trials, "), x$n_points,
         " embedded points", if (identical(x$na, "omit_points")) {
           " (those touching a missing value left out)"
         })
}

format_preparation <- function(s) {
  if (symbolic_method(s$method)) return("no noise or normalisation: symbols used as given")
  paste0(if (s$normalise) "standardised" else "not standardised", ", ",
         if (s$noise > 0) paste0("noise ", format(s$noise), " (seed ", s$noise_seed, ")") else {
           "no noise"
         })
}

# The settings as data-frame columns; radius NA stands for the default radius.
settings_columns <- function(s) {
  data.frame(unit = te_unit(s$method), method = s$method, embedding = s$embedding, k = s$k,
             radius = if (is.null(s$radius)) NA_real_ else s$radius, lag = s$lag,
             target_delay = s$target_delay, source_embedding = s$source_embedding,
             source_delay = s$source_delay, theiler = s$theiler, safety_check = s$safety_check, normalise = s$normalise, noise = s$noise,
             noise_seed = s$noise_seed, stringsAsFactors = FALSE)
}

# "shift", "block", ..., and "trial" for the surrogates that swap trials.
surrogate_kind <- function(surrogate) if (surrogate == "trials") "trial" else surrogate

format_test <- function(test) {
  block <- if (test$surrogate == "block") paste0(", block length ", test$block_length) else ""
  seed <- if (is.null(test$seed)) "" else paste0(", seed ", test$seed)
  if (isTRUE(test$sequential)) {
    return(paste0("sequential ", surrogate_kind(test$surrogate), " surrogates, up to ",
                  test$n_surrogates, " per pair", block, seed))
  }
  paste0(test$n_surrogates, " ", surrogate_kind(test$surrogate), " surrogates", block, seed)
}

# p-values as text: the smallest value a test can give, 1 / (1 + N), is a
# bound rather than a value, and shows as "<= 0.01" (for N = 99).
format_p <- function(p, n_surrogates, digits = 3) {
  floor <- 1 / (1 + n_surrogates)
  text <- format(p, digits = digits)
  at_floor <- !is.na(p) & p <= floor
  text[at_floor] <- paste("<=", format(floor, digits = digits))
  text <- format(text, justify = "right")
  if (!is.null(dim(p))) dim(text) <- dim(p)
  dimnames(text) <- dimnames(p)
  text
}

#' @export
format.orvane_te <- function(x, digits = 4, unit = x$unit, ...) {
  given <- if (length(x$conditions)) paste0(" given ", paste(x$conditions, collapse = ", "))
  unit <- check_choice(unit, c("nats", "bits"), "unit")
  c(paste0("Transfer entropy from ", x$source, " to ", x$target, given, ": ",
           format(in_unit(x$estimate, x$unit, unit), digits = digits), " ", unit),
    paste0("  ", format_settings(x), "; ", format_points(x)),
    format_chosen(x),
    if (!is.null(x$local)) "  with local values ($local; plot() draws them)")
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
  rows <- c(direction = paste("from", te$source, "to", te$target),
            estimate = paste(format(te$estimate, digits = digits), te$unit),
            method = te$method, embedding = te$embedding,
            k = if (te$method == "Gaussian") "not used" else te$k, radius = radius,
            lag = te$lag, "safety check" = te$safety_check, series = format_preparation(te),
            "series length" = te$n, "embedded points" = te$n_points)
  more <- c("target past" = if (!is.null(te$max_embedding)) {
              paste0(paste(te$target_past, collapse = ", "), " (chosen from lags 1 to ",
                     te$max_embedding, ")")
            },
            "lag chosen" = if (!is.null(te$max_lag)) {
              paste0("from 1 to ", te$max_lag, " (largest estimate; $lag_scan)")
            },
            conditions = if (length(te$conditions)) paste(te$conditions, collapse = ", "),
            "other settings" = if (nzchar(format_embedding(te))) {
              sub("^, ", "", format_embedding(te))
            },
            trials = te$n_trials,
            "missing values" = if (identical(te$na, "omit_points")) "points touching one left out",
            "local values" = if (!is.null(te$local)) "kept ($local)")
  rows <- c(rows, more)
  cat("Transfer entropy\n")
  cat(paste0("  ", format(names(rows)), "  ", rows), sep = "\n")
  invisible(x)
}

#' @export
as.data.frame.orvane_te <- function(x, row.names = NULL, optional = FALSE, ...) {
  if (!is.null(x$local)) return(local_frame(x, row.names))
  te_row(x, row.names)
}

# The estimate and its settings as one data-frame row.
te_row <- function(x, row.names = NULL) {
  out <- cbind(data.frame(source = x$source, target = x$target, te = x$estimate,
                          stringsAsFactors = FALSE),
               settings_columns(x), n_points = x$n_points)
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

#' @export
format.orvane_te_test <- function(x, digits = 4, ...) {
  if (is_analytic(x)) return(format_analytic(x, digits))
  f <- function(v) format(v, digits = digits)
  c(format(x$te, digits = digits),
    paste0("  ", format_test(x), ": mean ", f(mean(x$surrogates)), ", sd ",
           f(if (length(x$surrogates) > 1) stats::sd(x$surrogates) else NA)),
    paste0("  effective TE ", f(x$effective), " ", x$unit, ", z-score ", f(x$z_score),
           ", p-value ", format_p(x$p_value, x$n_surrogates, digits)))
}

#' @export
print.orvane_te_test <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}

#' @export
summary.orvane_te_test <- function(object, ...) {
  structure(list(test = object,
                 quantiles = if (!is_analytic(object)) {
                   stats::quantile(object$surrogates, c(0, 0.05, 0.5, 0.95, 1))
                 }),
            class = "summary.orvane_te_test")
}

#' @export
print.summary.orvane_te_test <- function(x, digits = 4, ...) {
  print(summary(x$test$te), digits = digits)
  if (is_analytic(x$test)) {
    t <- x$test
    rows <- c("null" = paste0("analytic chi-squared, df ", format(t$df)),
              "statistic" = paste0(format(t$statistic, digits = digits), " (2 N TE, nats)"),
              "p-value" = format(t$p_value, digits = digits))
    cat(paste0("  ", format(names(rows)), "  ", rows), sep = "\n")
    return(invisible(x))
  }
  cat("Surrogate test (", format_test(x$test), ")\n", sep = "")
  cat("  surrogate quantiles:\n")
  print(signif(x$quantiles, digits))
  rows <- c("effective TE" = paste(format(x$test$effective, digits = digits), x$test$unit),
            "z-score" = format(x$test$z_score, digits = digits),
            "p-value" = format_p(x$test$p_value, x$test$n_surrogates, digits))
  cat(paste0("  ", format(names(rows)), "  ", rows), sep = "\n")
  invisible(x)
}

# The test columns of a data frame row.
test_columns <- function(p_value, effective, z_score, test, p_adjusted = NULL) {
  out <- data.frame(effective = effective, z_score = z_score, p_value = p_value)
  if (!is.null(p_adjusted)) out$p_adjusted <- p_adjusted
  cbind(out, data.frame(surrogate = test$surrogate, n_surrogates = test$n_surrogates,
                        stringsAsFactors = FALSE))
}

#' @export
as.data.frame.orvane_te_test <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- te_row(x$te)
  out <- cbind(out[1:3], test_columns(x$p_value, x$effective, x$z_score, x), out[-(1:3)])
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

# A matrix as text lines, the diagonal shown as "."; `text` is the matrix
# already formatted, or NULL to format the numbers of `m`.
format_square <- function(m, digits, text = NULL) {
  if (is.null(text)) text <- format(m, digits = digits)
  diag(text) <- "."
  dimnames(text) <- dimnames(m)
  utils::capture.output(print(text, quote = FALSE, right = TRUE))
}

#' @export
format.orvane_te_matrix <- function(x, digits = 3, ...) {
  out <- c(paste0("Transfer entropy between ", length(x$series), " series in ", x$unit, " (",
                  format_settings(x), "; ",
                  if (!is.null(x$n_trials)) paste0(x$n_trials, " trials, "), x$n_points,
                  " embedded points)"),
           "source in rows, target in columns",
           format_square(x$te, digits), format_pairwise_chosen(x))
  if (!is.null(x$test)) {
    n <- x$test$n_surrogates
    out <- c(out, paste0("p-values (", format_test(x$test), ")"),
             format_square(x$p_value, digits, format_p(x$p_value, n, digits)))
    if (!is.null(x$p_adjusted)) {
      out <- c(out, paste0("adjusted p-values (", x$test$p_adjust, ")"),
               format_square(x$p_adjusted, digits, format_p(x$p_adjusted, n, digits)))
    }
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
                                   x$test, if (!is.null(x$p_adjusted)) x$p_adjusted[pairs]))
    if (!is.null(x$n_used)) out$n_surrogates <- x$n_used[pairs]
  }
  points <- if (is.null(x$pair_points)) x$n_points else x$pair_points[pairs]
  chosen <- x
  if (is.matrix(x$lag)) chosen$lag <- NA_integer_
  if (!is.null(x$target_past)) chosen$embedding <- NA_integer_
  out <- cbind(out, settings_columns(chosen), n_points = points)
  if (is.matrix(x$lag)) out$lag <- x$lag[pairs]
  if (!is.null(x$target_past)) {
    out$target_past <- vapply(x$target_past, paste, "", collapse = ", ")[pairs[, 2]]
  }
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
  columns <- intersect(c("source", "target", "te", "effective", "z_score", "p_value",
                         "p_adjusted"), names(x$pairs))
  shown <- x$pairs[columns]
  if (!is.null(x$network$test)) {
    for (p in intersect(c("p_value", "p_adjusted"), columns)) {
      shown[[p]] <- format_p(shown[[p]], x$network$test$n_surrogates, digits)
    }
  }
  print(shown, digits = digits, row.names = FALSE)
  used <- x$network$n_used
  if (!is.null(used)) {
    n_pairs <- sum(!is.na(used))
    cat("estimates: ", format(n_pairs + sum(used, na.rm = TRUE), big.mark = ","),
        " (", n_pairs, " observed and ", format(sum(used, na.rm = TRUE), big.mark = ","),
        " surrogate; from ", min(used, na.rm = TRUE), " to ", max(used, na.rm = TRUE),
        " surrogates per pair)\n", sep = "")
  }
  invisible(x)
}

# The local values of a result as a data frame: the time (the index of the
# predicted value in its series or trial) and the value, NA where no point
# is; with trials, the trial first.
local_frame <- function(x, row.names = NULL) {
  values <- if (is.list(x$local)) x$local else list(x$local)
  out <- data.frame(time = unlist(lapply(values, seq_along)), value = unlist(values))
  if (is.list(x$local)) out <- cbind(trial = rep(seq_along(values), lengths(values)), out)
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

# "orvane_network" (te_network()).

# The settings of a network as one line.
format_network_settings <- function(x) {
  past <- if (identical(x$target_embedding, "auto")) "target past selected" else {
    paste0("target past of ", x$target_embedding)
  }
  lags <- if (x$min_lag == x$max_lag) paste("lag", x$max_lag) else {
    paste0("lags ", x$min_lag, " to ", x$max_lag)
  }
  method <- if (is.null(x$method)) "KSG" else x$method
  paste0(method, if (method == "KSG") paste0(", k ", x$k),
         if (x$theiler > 0) paste0(", Theiler window ", x$theiler), ", ", lags,
         ", ", past, "; ", x$n_surrogates, " ",
         if (isTRUE(x$swap_trials)) "trial" else if (identical(x$surrogate, "shift")) {
           "shift"
         } else {
           "permutation"
         }, " surrogates",
         if (!is.null(x$seed)) paste0(", seed ", x$seed),
         if (identical(x$null, "analytic")) ", final and omnibus tests by the analytic null",
         "; ", format_preparation(x),
         if (identical(x$na, "omit_points")) ", points touching a missing value left out")
}

# The surrogates that bound a network's p-values from below: none under the
# analytic null.
p_floor_surrogates <- function(x) if (identical(x$null, "analytic")) Inf else x$n_surrogates

#' @export
format.orvane_network <- function(x, digits = 3, ...) {
  n_targets <- nrow(x$targets)
  head <- c(paste0("Transfer-entropy network of ", length(x$series), " series (",
                   if (x$n_trials > 1) paste0(x$n_trials, " trials, "), x$n, " values; ",
                   if (n_targets < length(x$series)) paste0(n_targets, " targets; "),
                   format_network_settings(x), ")"),
            paste0(nrow(x$links), if (nrow(x$links) == 1) " link" else " links",
                   " at alpha ", format(x$alpha),
                   if (x$fdr) ", false discovery rate controlled across targets",
                   if (nrow(x$links)) ":" else "."))
  if (!nrow(x$links)) return(head)
  shown <- x$links
  shown$p_value <- format_p(shown$p_value, p_floor_surrogates(x), digits)
  units <- names(shown) %in% c("te", "effective")
  names(shown)[units] <- paste0(names(shown)[units], " (", x$unit, ")")
  c(head, utils::capture.output(print(shown, digits = digits, row.names = FALSE)))
}

#' @export
print.orvane_network <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}

#' @export
as.data.frame.orvane_network <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$links
  rownames(out) <- row.names
  out
}

#' @export
summary.orvane_network <- function(object, ...) {
  structure(list(network = object, targets = object$targets), class = "summary.orvane_network")
}

#' @export
print.summary.orvane_network <- function(x, digits = 3, ...) {
  network <- x$network
  cat(format(network, digits = digits)[1], "\n", sep = "")
  cat("per target: its past, its selected sources (lags) and their omnibus test\n")
  t <- x$targets
  sources <- vapply(network$selected[t$target], function(rows) {
    rows <- rows[rows$kind == "source", , drop = FALSE]
    if (!nrow(rows)) "" else paste0(rows$series, " (", rows$lag, ")", collapse = ", ")
  }, character(1))
  shown <- data.frame(target = t$target, past = t$target_past, sources = sources,
                      te = t$omnibus_te, p_value = format_p(t$omnibus_p,
                                                             p_floor_surrogates(network), digits))
  if (!is.null(t$omnibus_p_adjusted)) {
    shown$p_adjusted <- format_p(t$omnibus_p_adjusted, p_floor_surrogates(network), digits)
  }
  shown$significant <- t$significant
  print(shown, digits = digits, row.names = FALSE, right = FALSE)
  invisible(x)
}
