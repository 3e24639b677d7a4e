# The calls into the native routines, and the settings list they take.

# The settings list of the native routines. The number of threads changes no
# result, so it is not one of the settings an estimate keeps.
native_settings <- function(settings, threads) {
  list(method = if (symbolic_method(settings$method)) "discrete" else settings$method,
       k = settings$k,
       radius = if (is.null(settings$radius)) -1 else settings$radius,
       safety_check = settings$safety_check, embedding = settings$embedding,
       target_delay = settings$target_delay, source_embedding = settings$source_embedding,
       source_delay = settings$source_delay, lag = settings$lag,
       condition_embedding = as.integer(settings$condition_embedding),
       condition_delay = as.integer(settings$condition_delay),
       condition_lag = as.integer(settings$condition_lag), theiler = settings$theiler,
       local = settings$local,
       # Ordinal patterns are missing where a window starts before its series.
       na_omit = settings$na == "omit_points" || identical(settings$method, "ordinal"),
       threads = as.integer(threads),
       renyi = if (is.null(settings$renyi)) 1 else settings$renyi,
       bias = if (is.null(settings$bias)) "none" else settings$bias)
}

# The native estimate of prepared input (prepare_estimate()), as the routine
# returns it; without noise, its messages about ties name the tied series.
native_estimate <- function(prepared, settings, threads) {
  out <- explained(prepared, settings, call_general(prepared$target, prepared$source,
                                                    unname(prepared$conditions),
                                                    native_settings(settings, threads)))
  if (symbolic_method(settings$method)) native_bits(out) else out
}

# The estimates of prepared input with each of `sources` (lists of trials like
# prepared$source) in its place, in one native call that builds what does not
# depend on the source once and spreads the sources over `threads` threads:
# list(TE, n_points), one of each per source, every one the bits of
# native_estimate() with that source. A failure is that of the first failing
# source.
native_estimates <- function(prepared, settings, sources, threads) {
  settings$local <- FALSE
  out <- explained(prepared, settings, call_sources(prepared$target, sources,
                                                    unname(prepared$conditions),
                                                    native_settings(settings, threads)))
  if (symbolic_method(settings$method)) native_bits(out) else out
}

call_general <- function(target, source, conditions, settings) {
  .Call("Rcpp_EstimateTE", target, source, conditions, settings, PACKAGE = "Orvane")
}

call_sources <- function(target, sources, conditions, settings) {
  .Call("Rcpp_EstimateTESurrogates", target, sources, conditions, settings, PACKAGE = "Orvane")
}

# call_sources() with each of `sources` in its versions: itself when
# `observed`, then taken at each column of `index` (surrogate_index()), made
# in the native call rather than here.
call_permuted <- function(target, sources, conditions, settings, index, observed) {
  .Call("Rcpp_EstimateTEPermuted", target, sources, conditions, settings, index, observed,
        PACKAGE = "Orvane")
}

# Evaluates the native `call` (an argument, so evaluated here, within the
# handler); without noise, the messages about ties get the sentence that names
# the tied series of prepared$raw.
explained <- function(prepared, settings, call) {
  if (settings$noise > 0 || symbolic_method(settings$method)) return(call)
  tryCatch(call, error = function(e) explain_ties(e, prepared$raw))
}
