# The series of methods "discrete" and "ordinal" as symbols: integers,
# logicals and factors as given, numeric series binned (by quantiles, equal
# widths or given breaks) and ordinal patterns, and the settings they take.

# Whether a method estimates on symbols (no standardising, no noise).
symbolic_method <- function(method) method %in% c("discrete", "ordinal")

# The settings of the symbolic methods, checked: quantiles, bins, renyi, bias,
# pattern and pattern_delay as te_settings() takes them.
check_symbol_settings <- function(method, quantiles, bins, renyi, bias, pattern, pattern_delay) {
  bias <- check_choice(bias, c("none", "miller_madow"), "bias")
  if (!is_number(renyi) || !is.finite(renyi) || renyi <= 0) {
    abort("`renyi` must be a positive number (1 for the Shannon estimate), not ",
          describe(renyi), ".")
  }
  renyi <- as.double(renyi)
  pattern <- check_whole(pattern, "pattern", least = 2)
  if (pattern > 10) {
    abort("`pattern` must be at most 10 (10! = 3628800 patterns), not ", pattern, ".")
  }
  pattern_delay <- check_whole(pattern_delay, "pattern_delay")
  if (!symbolic_method(method)) {
    given <- c(quantiles = !is.null(quantiles), bins = !is.null(bins), renyi = renyi != 1,
               bias = bias != "none", pattern = pattern != 3L, pattern_delay = pattern_delay != 1L)
    if (any(given)) {
      abort("`", names(given)[given][[1]], "` applies only to methods \"discrete\" and ",
            "\"ordinal\", not to \"", method, "\".")
    }
  }
  if (method == "discrete" && (pattern != 3L || pattern_delay != 1L)) {
    abort("`", if (pattern != 3L) "pattern" else "pattern_delay", "` applies only to method ",
          "\"ordinal\"; method \"discrete\" takes the values as symbols.")
  }
  if (method == "ordinal" && (!is.null(quantiles) || !is.null(bins))) {
    abort("`", if (!is.null(quantiles)) "quantiles" else "bins", "` applies only to method ",
          "\"discrete\"; method \"ordinal\" takes the ordinal patterns of the values.")
  }
  if (!is.null(quantiles) && !is.null(bins)) {
    abort("Give `quantiles` or `bins`, not both.")
  }
  if (!is.null(quantiles)) {
    if (!is.numeric(quantiles) || !length(quantiles) || anyNA(quantiles) ||
        any(quantiles <= 0 | quantiles >= 100) || is.unsorted(quantiles, strictly = TRUE)) {
      abort("`quantiles` must be increasing percentiles between 0 and 100, such as ",
            "c(5, 95); not ", describe(quantiles), ".")
    }
    quantiles <- as.double(quantiles)
  }
  if (!is.null(bins)) {
    if (length(bins) == 1) {
      bins <- check_whole(bins, "bins", least = 2)
    } else if (!is.numeric(bins) || anyNA(bins) || any(!is.finite(bins)) ||
               is.unsorted(bins, strictly = TRUE)) {
      abort("`bins` must be a number of equal bins (at least 2) or two or more increasing ",
            "breaks, not ", describe(bins), ".")
    } else {
      bins <- as.double(bins)
    }
  }
  list(quantiles = quantiles, bins = bins, renyi = renyi, bias = bias, pattern = pattern,
       pattern_delay = pattern_delay)
}

# The method as given by a caller, where it may not be checked yet: NULL or a
# value that is not one string stands for the default.
given_method <- function(method) {
  if (is.character(method) && length(method) == 1 && !is.na(method)) method else "KSG"
}

# Integers, logicals and factors (by level) as numbers, for the symbolic
# methods; other values as they are. A list of trials, a data frame or a
# list of conditions is converted element by element.
as_symbol_values <- function(value, method) {
  if (!symbolic_method(method)) return(value)
  if (is.factor(value)) return(as.integer(value))
  if (is.logical(value) && !is.list(value)) {
    out <- as.integer(value)
    dim(out) <- dim(value)
    dimnames(out) <- dimnames(value)
    return(out)
  }
  if (is.data.frame(value)) {
    value[] <- lapply(value, as_symbol_values, method = method)
    return(value)
  }
  if (is.list(value) && !is.object(value)) return(lapply(value, as_symbol_values, method))
  value
}

#' Ordinal patterns of a series
#'
#' The ordinal pattern of each window of `pattern` values, `delay` steps apart,
#' ending at each time: the order of the values in the window, coded as a
#' number. These are the symbols of method `"ordinal"` of [transfer_entropy()].
#'
#' The window ending at time t holds `x[t - (pattern - 1) * delay], ...,
#' x[t - delay], x[t]`. Its values are ranked, ties by time (the earlier value
#' ranks below the later), and the ranks r_1, ..., r_m (in time order) are
#' coded by their place among the m! orders in lexicographic order: the code is
#' the sum over i of c_i (m - i)!, where c_i counts the later values of the
#' window that rank below the i-th. An increasing window has code 0, and a
#' decreasing one the last code, m! less one.
#'
#' @param x A numeric vector (missing values allowed).
#' @param pattern The number of values in a window, a whole number from 2 to
#'   10.
#' @param delay The step between the values of a window, a positive whole
#'   number.
#' @return An integer vector as long as `x`: the code of the window ending at
#'   each time, from 0 to `pattern`! - 1, and `NA` where the window starts
#'   before the series or holds a missing value.
#' @examples
#' ordinal_patterns(c(1, 3, 2, 5, 4, 4))
#' # The same patterns after any increasing transformation.
#' x <- rnorm(20)
#' identical(ordinal_patterns(x), ordinal_patterns(exp(x)))
#' @export
ordinal_patterns <- function(x, pattern = 3, delay = 1) {
  if (!is.numeric(x) || !is.null(dim(x))) {
    abort("`x` must be a numeric vector, not ", describe(x), ".")
  }
  pattern <- check_whole(pattern, "pattern", least = 2)
  if (pattern > 10) abort("`pattern` must be at most 10, not ", pattern, ".")
  delay <- check_whole(delay, "delay")
  n <- length(x)
  span <- (pattern - 1) * delay
  if (n <= span) return(rep(NA_integer_, n))
  ends <- (span + 1):n
  # The window's values in time order, one vector per place.
  values <- lapply(seq_len(pattern), function(i) x[ends - (pattern - i) * delay])
  code <- numeric(length(ends))
  for (i in seq_len(pattern - 1)) {
    below <- 0
    for (j in (i + 1):pattern) below <- below + (values[[j]] < values[[i]])
    code <- code + below * factorial(pattern - i)
  }
  c(rep(NA_integer_, span), as.integer(code))
}

# The most distinct values a numeric series may have to be taken as symbols
# without binning.
max_symbols <- 64

# One series (all trials pooled; `trial_lengths` the length of each) as the
# symbols the native routine counts: binned, as given, or as ordinal
# patterns (of each trial). `what` names it in messages.
symbol_series <- function(values, settings, what, trial_lengths, threads = 1L) {
  present <- if (anyNA(values)) values[!is.na(values)] else values
  out <- if (settings$method == "ordinal") {
    unlist(lapply(split_trials(values, trial_lengths), ordinal_patterns,
                  pattern = settings$pattern, delay = settings$pattern_delay),
           use.names = FALSE)
  } else if (!is.null(settings$quantiles)) {
    cuts <- quantile_type8(present, settings$quantiles / 100, threads)
    # The first bin whose upper cut c has v <= c; the last bin takes the rest.
    bin_values(values, cuts, left_open = TRUE, threads)
  } else if (length(settings$bins) == 1) {
    low <- min(present)
    width <- (max(present) - low) / settings$bins
    # Bin j is [low + (j - 1) width, low + j width); the maximum is in the last.
    bin_values(values, low + seq_len(settings$bins - 1) * width, left_open = FALSE, threads)
  } else if (length(settings$bins) > 1) {
    bin_values(values, settings$bins, left_open = FALSE, threads)
  } else {
    distinct <- length(unique(present))
    if (distinct > max_symbols && any(present != round(present))) {
      abort(what, " has ", distinct, " distinct values; method \"discrete\" takes them as ",
            "symbols (integers, logicals, factors) and refuses more than ", max_symbols,
            " distinct numbers. Bin the series with `bins` (such as `bins = 3`) or ",
            "`quantiles` (such as `quantiles = c(5, 95)`).")
    }
    values
  }
  constant <- if (!is.null(attr(out, "states"))) {
    attr(out, "states") < 2
  } else {
    is_constant(out, codes = settings$method == "ordinal")
  }
  attr(out, "states") <- NULL
  if (length(present) > 1 && constant) {
    abort(what, " is constant; transfer entropy is not defined")
  }
  as.double(out)
}

# Whether the values other than NA are all one; with `codes`, whole numbers
# from 0 (bins and patterns), counted at once.
is_constant <- function(values, codes = FALSE) {
  # Bins are numbered from 1 and patterns from 0 (NA stays NA, which
  # tabulate() leaves out).
  if (codes) return(sum(tabulate(values + 1L) > 0) < 2)
  span <- suppressWarnings(range(values, na.rm = TRUE))
  span[[1]] == span[[2]]
}

# stats::quantile(x, probs, type = 8, names = FALSE) of values without NA, by
# its own arithmetic (so the same bits), with a partial sort at the two order
# statistics around each cut only.
quantile_type8 <- function(x, probs, threads = 1L) {
  n <- length(x)
  fuzz <- 4 * .Machine$double.eps
  nppm <- 1 / 3 + probs * (n + 1 - 1 / 3 - 1 / 3)
  j <- floor(nppm + fuzz)
  h <- nppm - j
  h[abs(h) < fuzz] <- 0
  lo <- pmin(pmax(j, 1), n)
  hi <- pmin(pmax(j + 1, 1), n)
  ranks <- unique(c(lo, hi))
  at <- order_statistics(x, ranks, threads)
  x_lo <- at[match(lo, ranks)]
  x_hi <- at[match(hi, ranks)]
  qs <- x_lo
  qs[h == 1] <- x_hi[h == 1]
  other <- (0 < h) & (h < 1) & (x_lo != x_hi)
  qs[other] <- ((1 - h) * x_lo + h * x_hi)[other]
  qs
}

# findInterval(x, breaks, left.open = left_open) + 1 as doubles, natively,
# with the attribute "states": the number of bins that hold a value.
bin_values <- function(x, breaks, left_open, threads = 1L) {
  .Call("Rcpp_BinValues", as.double(x), as.double(breaks), left_open, as.integer(threads),
        PACKAGE = "Orvane")
}

# The values of sort(x) at `ranks` (x of doubles without NA), natively.
order_statistics <- function(x, ranks, threads = 1L) {
  .Call("Rcpp_OrderStatistics", as.double(x), as.double(ranks), as.integer(threads),
        PACKAGE = "Orvane")
}

# Each series of checked input as symbols, still split by trial, with the
# names of messages (`names`: source, target, then each condition).
symbol_input <- function(input, settings, names, threads = NULL) {
  threads <- check_threads(threads)
  prepare <- function(trials, what) {
    pooled <- if (length(trials) == 1) trials[[1]] else unlist(trials)
    split_trials(symbol_series(pooled, settings, what, lengths(trials), threads),
                 lengths(trials))
  }
  input$source <- prepare(input$source, names[[1]])
  input$target <- prepare(input$target, names[[2]])
  for (i in seq_along(input$conditions)) {
    input$conditions[[i]] <- prepare(input$conditions[[i]], names[[2 + i]])
  }
  input
}

# The pooled columns of `data` as symbols, split by trial again (as
# prepare_columns() does for the other methods).
symbol_columns <- function(columns, settings, trial_lengths, series, threads = NULL) {
  threads <- check_threads(threads)
  stats::setNames(lapply(seq_along(columns), function(j) {
    split_trials(symbol_series(columns[[j]], settings, names(columns)[[j]], trial_lengths,
                               threads), trial_lengths)
  }), series)
}

# The estimate of a symbolic method in its unit (bits): the native routine
# gives nats.
native_bits <- function(result) {
  result$TE <- result$TE / log(2)
  if (!is.null(result$local)) result$local <- result$local / log(2)
  result
}

# The numbers of observed states of a native result, named.
named_states <- function(states) {
  if (is.null(states)) return(NULL)
  stats::setNames(states, c("future", "source_past", "target_past"))
}

# The settings of a symbolic method as they are shown ("" for the others):
# ", quantiles 5/95", ", 3 equal bins", ", Renyi 0.5", ", Miller-Madow", ...
format_symbols <- function(s) {
  if (!symbolic_method(s$method)) return("")
  paste0(if (s$method == "ordinal") {
           paste0(", pattern ", s$pattern, if (s$pattern_delay != 1) {
             paste0(" (delay ", s$pattern_delay, ")")
           })
         } else if (!is.null(s$quantiles)) {
           paste0(", quantiles ", paste(s$quantiles, collapse = "/"))
         } else if (length(s$bins) == 1) {
           paste0(", ", s$bins, " equal bins")
         } else if (length(s$bins) > 1) {
           paste0(", bins at ", paste(signif(s$bins, 4), collapse = "/"))
         } else {
           ", values as symbols"
         },
         if (!is.null(s$renyi) && s$renyi != 1) paste0(", Renyi ", format(s$renyi)),
         if (identical(s$bias, "miller_madow")) ", Miller-Madow")
}

# How much further back than its time a point's symbols reach: the window of
# an ordinal pattern, 0 for the other methods.
pattern_reach <- function(settings) {
  if (!identical(settings$method, "ordinal")) return(0)
  (as.double(settings$pattern) - 1) * settings$pattern_delay
}

# The offsets of the values of an ordinal pattern's window from its time (0
# alone for the other methods).
pattern_offsets <- function(settings) {
  if (!identical(settings$method, "ordinal")) return(0)
  -(seq_len(settings$pattern) - 1) * settings$pattern_delay
}

# An estimate in `from` units ("nats" or "bits") as `to` units.
in_unit <- function(value, from, to) {
  if (from == to) value else if (to == "bits") value / log(2) else value * log(2)
}
