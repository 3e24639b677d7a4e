# The package help page and the namespace directives that belong to no one
# function.

#' Orvane: transfer entropy from nearest-neighbour statistics
#'
#' Estimates the transfer entropy from a source series to a target series,
#' either as a difference of two k-nearest-neighbour mutual informations (in
#' nats) or from generalized correlation sums (in bits), on the package's own
#' kd-trees in the maximum norm.
#'
#' * [transfer_entropy()]: one estimate, with the source-target lag.
#' * [te_test()]: significance against surrogate sources: p-value, effective
#'   transfer entropy, z-score.
#' * [te_pairwise()]: every ordered pair of several series, tested on request.
#' * [plot.orvane]: the surrogate distribution of a test; the heat map of a
#'   network.
#'
#' The many estimates of `te_test()` and `te_pairwise()` run through
#' future.apply under the plan the user sets with `future::plan()`, with
#' progress through progressr; see `vignette("getting-started", package =
#' "Orvane")`.
#'
#' @keywords internal
#' @useDynLib Orvane
#' @importFrom Rcpp evalCpp
"_PACKAGE"
