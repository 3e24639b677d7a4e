# The preparation of series for the native routines: standardised, with the
# noise that breaks exact ties, split by trial, and time series cut to the
# window they share.

# The checked input as the native routine gets it (see prepare_input()), with
# the names of its series in messages, after the warnings its settings call
# for.
prepare_estimate <- function(input, labels, settings, n_points, threads = NULL) {
  names <- c(series_name("source", labels[["source"]]), series_name("target", labels[["target"]]),
             vapply(names(input$conditions), condition_name, ""))
  if (symbolic_method(settings$method)) {
    prepared <- symbol_input(input, settings, names, threads)
    prepared$names <- names
    return(prepared)
  }
  pooled <- stats::setNames(c(list(unlist(input$source), unlist(input$target)),
                              lapply(input$conditions, unlist)), names)
  # The linear fits have no neighbours and no ties: none of the warnings and
  # checks of the nearest-neighbour estimates concern "Gaussian".
  linear <- settings$method == "Gaussian"
  if (!linear) warn_settings(pooled, settings, n_points)
  warn_correlation_ties(stats::setNames(list(input$target), names[[2]]), settings, n_points)
  prepared <- prepare_input(input, settings)
  if (!linear) check_degenerate(input, prepared, pooled, settings, n_points)
  prepared$names <- names
  prepared$raw <- pooled
  prepared
}

# The series as the native routine gets it: standardised (the maximum norm
# compares coordinates of different series, so their units must not matter)
# and with the noise that breaks exact ties. Missing values stay missing: the
# mean and spread come from the others, and only they get noise.
prepare_series <- function(values, settings) {
  missing <- is.na(values)
  if (any(missing)) {
    present <- values[!missing]
    values[!missing] <- prepare_series(present, settings)
    return(values)
  }
  out <- if (settings$normalise) standardise(values) else values
  if (settings$noise > 0) {
    spread <- if (settings$normalise) 1 else stats::sd(values)
    out <- out + series_noise(values, settings$noise * spread, settings$noise_seed)
  }
  out
}

standardise <- function(values) {
  if (anyNA(values)) {
    return((values - mean(values, na.rm = TRUE)) / stats::sd(values, na.rm = TRUE))
  }
  (values - mean(values)) / stats::sd(values)
}

# The noise of a series comes from its own stream, seeded from `noise_seed`
# and a fingerprint of the series, so that a series gets the same noise
# wherever it appears: alone, as one column of a network, or under another
# plan. The caller's random-number state is left as it was.
series_noise <- function(values, sd, noise_seed) {
  prime <- 2147483647
  seed <- ((noise_seed %% prime) * 69069 + series_fingerprint(values)) %% prime
  with_seed(as.integer(seed), stats::rnorm(length(values), sd = sd))
}

# The fingerprint is taken from the ranks of the values (ties sharing the
# lowest), not from their bits: the ranks stay the same when the units change
# (s * y + c for s > 0), so a series in other units gets the same noise, and
# its estimate stays the same also where the noise decides between tied
# values. Each term is below 2^31, so the sum is exact for series of up to
# 2^22 values (and still deterministic beyond).
series_fingerprint <- function(values) {
  ranks <- rank(values, ties.method = "min")
  weights <- seq_along(ranks) %% 65521 + 1
  sum((ranks * weights) %% 2147483647) %% 2147483647
}

# Each series of the input prepared for the native routine (standardised over
# all its trials pooled, with its noise), still split by trial.
prepare_input <- function(input, settings) {
  prepare <- function(trials) {
    split_trials(prepare_series(unlist(trials), settings), lengths(trials))
  }
  input$source <- prepare(input$source)
  input$target <- prepare(input$target)
  input$conditions <- lapply(input$conditions, prepare)
  input
}

split_trials <- function(values, trial_lengths) {
  # One trial, the common case, without split(): a test cuts every surrogate.
  if (length(trial_lengths) == 1L) return(list(values))
  unname(split(values, rep.int(seq_along(trial_lengths), trial_lengths)))
}

# Time series (a condition may have several columns) cut to the time window
# they all share, so that a condition is paired by time with source and target
# as these are with each other.
shared_window <- function(series) {
  tsps <- lapply(series, stats::tsp)
  freq <- vapply(tsps, `[[`, numeric(1), 3)
  if (!isTRUE(all.equal(freq, rep(freq[[1]], length(freq)), check.attributes = FALSE))) {
    abort("`condition` is a time series of frequency ", freq[["condition"]], ", `source` and ",
          "`target` of ", freq[["source"]], " and ", freq[["target"]], "; bring them to one ",
          "frequency first, for example with stats::aggregate().")
  }
  start <- max(vapply(tsps, `[[`, numeric(1), 1))
  end <- min(vapply(tsps, `[[`, numeric(1), 2))
  if (start > end + 0.5 / freq[[1]]) {
    abort("`condition`, `source` and `target` are time series without a common time window (",
          ts_span(series$condition), ", ", ts_span(series$source), " and ",
          ts_span(series$target), ").")
  }
  lapply(series, function(x) suppressWarnings(stats::window(x, start = start, end = end)))
}

# The pooled columns of `data` (data_columns()) prepared for the native
# routine and split by trial again, named by `series`.
prepare_columns <- function(columns, settings, trial_lengths, series) {
  if (symbolic_method(settings$method)) {
    return(symbol_columns(columns, settings, trial_lengths, series))
  }
  stats::setNames(lapply(columns, function(v) {
    split_trials(prepare_series(v, settings), trial_lengths)
  }), series)
}
