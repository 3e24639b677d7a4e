# The package help page, with the guide to choosing the settings, and the
# namespace directives that belong to no one function.

#' Orvane: transfer entropy from nearest-neighbour statistics
#'
#' Estimates the transfer entropy from a source series to a target series,
#' by default as the conditional mutual information of Kraskov, Stoegbauer
#' and Grassberger (`"KSG"`, in nats), or as a difference of two
#' k-nearest-neighbour mutual informations (`"MI_diff"`, in nats) or from
#' generalized correlation sums (`"Correlation"`, in bits), on the package's
#' own kd-trees in the maximum norm.
#'
#' * [transfer_entropy()]: one estimate, with the source-target lag, histories
#'   and delays of target and source, conditions (`"KSG"`), a Theiler window,
#'   local values, missing points left out, and trials pooled.
#' * [te_test()]: significance against surrogate sources: p-value, effective
#'   transfer entropy, z-score.
#' * [te_pairwise()]: every ordered pair of several series, tested on request,
#'   with p-values adjusted for the number of pairs.
#' * [te_network()]: multivariate network inference: for each target, the
#'   sources and lags that tell about it beyond its own past and the other
#'   sources, selected greedily and tested against surrogates, with the false
#'   discovery rate controlled across targets.
#' * [plot.orvane]: the surrogate distribution of a test; the heat map of a
#'   network of pairs. [plot.orvane_network]: the graph of [te_network()].
#'   [plot.orvane_te]: the local values of an estimate. [as_igraph()]: a
#'   network as an igraph graph.
#'
#' The many estimates of `te_test()`, `te_pairwise()` and `te_network()` run over threads
#' (`threads`, or the option `Orvane.threads`) and through future.apply
#' under the plan the user sets with `future::plan()`, with progress through
#' progressr; see `vignette("getting-started", package = "Orvane")`.
#'
#' @section Choosing settings:
#' Each series is standardised (mean 0, standard deviation 1) and receives a
#' tiny reproducible noise (`noise = 1e-8`, in units of the standardised
#' series) before it is embedded: the maximum norm compares coordinates of
#' different series, so their units must not matter, and the noise breaks
#' the exact ties of rounded data, which the estimators cannot use. Keep
#' these defaults unless the series are already on one scale and free of
#' ties.
#'
#' **`k`**, the neighbour rank. 4 is the common choice. A larger `k`
#' averages over more neighbours, which lowers the variance, but the
#' neighbourhoods grow and smooth the densities over larger regions, which
#' adds bias (usually towards 0). Keep `k` small against the number of
#' embedded points; the functions warn when there are too few points for
#' the `k` given.
#'
#' **`embedding`**, the history length: how many past values of the target
#' form its history. Too short a history lets the target's own memory pass
#' for transfer from the source, whenever the source is correlated with the
#' target's past. Too long a history puts the points into many dimensions
#' (embedding + 2 in the joint space), where neighbours lie far apart and
#' the estimates lose precision. Try 1, 2, 3, ...: while the estimate still
#' changes much from one history to the next, the target's own memory is not
#' yet accounted for; take the smallest history after which it settles (for
#' a target that is roughly autoregressive of order p, about p).
#'
#' **`radius`** of `"Correlation"`: the largest distance, in the maximum norm,
#' at which two embedded points count as neighbours. With `normalise = TRUE`
#' it is in units of the standardised series, so 0.2 means a fifth of a
#' standard deviation in every coordinate; with `normalise = FALSE` it is in
#' the units of the data. `radius = NULL` uses the mean distance to the
#' `k`-th neighbour, a radius that adapts to the length and dimension of the
#' data. A point without a neighbour within the radius adds nothing, so a
#' radius within which fewer than half of the points have one is an error
#' that names the smallest useful radius; a radius that takes in most of the
#' points drives the estimate towards 0, and one that takes in every pair is
#' an error too.
#'
#' **`lag`**, the delay from the source value to the target value it
#' predicts: `target[t]` is paired with `source[t - lag]`. When the delay is
#' unknown, estimate over a range of lags and look for the largest value;
#' bear in mind that choosing the best of many lags and then testing it
#' overstates its significance.
#'
#' **`method`.** `"KSG"`, the default: the reference estimator of the
#' literature, and the one that conditions on further series (to tell a
#' direct link from one through a common driver or an intermediate series);
#' `"MI_diff"` and `"Correlation"` as the package's original estimators (and
#' `"Correlation"` for tied data, see [transfer_entropy()]).
#'
#' **`method`** `"Gaussian"`: the linear baseline, see "Which estimator?".
#'
#' **Negative estimates.** Both estimators are differences of estimated
#' quantities. Their errors do not cancel exactly, so for a pair without
#' coupling the estimate scatters around a small bias, and it can come out
#' below 0. A negative estimate means no evidence of transfer, not a negative
#' amount of information.
#'
#' **Effective transfer entropy** ([te_test()], [te_pairwise()] with `test =
#' TRUE`) is the estimate less the mean of its surrogate estimates. The
#' surrogates keep the values of the source but break its timing against the
#' target, so their mean is what the estimator gives for this target and
#' this source without coupling: its bias. Raw estimates of a network carry a
#' bias of their own for each target, which makes a target look like a hub;
#' effective values remove it and put the pairs on one scale. They do not
#' remove the variance: the z-score divides by the surrogates' standard
#' deviation for that. Each link of [te_network()] carries its effective
#' value too, which matters most there: an estimate given many values is
#' biased below 0, so a significant link can have a negative estimate.
#'
#' **The p-value floor.** The p-value of a test is (1 + the number of
#' surrogates that reach the observed estimate) / (1 + `n_surrogates`). It
#' cannot come out below 1 / (1 + `n_surrogates`), which is therefore shown
#' as a bound: "<= 0.01" with 99 surrogates. After the adjustment of the
#' p-values of a network of m pairs, a single coupled pair can reach `alpha`
#' only with `n_surrogates` at least m / `alpha` - 1: for four series (12
#' pairs) at 0.05, 239 surrogates.
#'
#' @section Which estimator?:
#' Every method takes the histories, delays, lags, trials, missing points
#' (`na = "omit_points"`) and, but for `"Correlation"`, local values of
#' [transfer_entropy()], and runs through [te_test()], [te_pairwise()] and
#' [te_network()] (`"KSG"` and `"Gaussian"`; `"discrete"` and `"ordinal"`
#' too where they are available).
#'
#' | method | data | unit | bias | cost | significance |
#' |---|---|---|---|---|---|
#' | `"KSG"` (default) | continuous, any dependence, conditions | nats | small; near 0, often below, given many values | k-nearest-neighbour searches: some 5 to 10 s at 10^6 points on one thread (embedding 1 to 3) | surrogates |
#' | `"MI_diff"` | continuous pairs | nats | larger: two estimates whose biases do not cancel | as `"KSG"` | surrogates |
#' | `"Correlation"` | continuous pairs; tied data such as returns | bits | grows with the radius | counts within one radius: as `"KSG"` | surrogates |
#' | `"discrete"` | symbols: integers, logicals, factors, or binned values | bits | plug-in, upwards: about df / (2 N) nats, df of its chi-squared null; Miller-Madow correction | counts of joint states: linear in N | surrogates, or the analytic chi-squared null (G-test) |
#' | `"ordinal"` | continuous, through ordinal patterns; robust to monotone transformations | bits | as `"discrete"`, on the patterns | as `"discrete"` | surrogates, or the analytic chi-squared null |
#' | `"Gaussian"` | continuous, linear dependence, conditions | nats | none for linear Gaussian data beyond df / (2 N); blind to nonlinear coupling | one pass over the points for their covariance: some 0.03 s at 10^6 points, 0.2 to 0.4 s at 10^7 | surrogates, or the analytic chi-squared null (df the source past) |
#'
#' * `"KSG"`: the reference of the field, for any kind of dependence and the
#'   one to report: `transfer_entropy(cause, effect)`.
#' * `"MI_diff"`, `"Correlation"`: the package's original estimators, kept
#'   to reproduce earlier results; `"Correlation"` for tied data:
#'   `transfer_entropy(cause, effect, method = "Correlation")`.
#' * `"discrete"`: the plug-in conditional mutual information of the symbols
#'   as they are (spike trains, categories), or of values binned per series
#'   (`quantiles`, `bins`, as the binned R package defines them); Renyi
#'   transfer entropy with `renyi`:
#'   `transfer_entropy(spikes_a, spikes_b, method = "discrete")`.
#' * `"ordinal"`: the discrete estimator on each series' ordinal patterns of
#'   `pattern` values:
#'   `transfer_entropy(cause, effect, method = "ordinal", pattern = 3)`.
#' * `"Gaussian"`: TE = 1/2 log(RSS of the target's next value regressed on
#'   its past and the conditions / RSS with the source past too), half the
#'   Granger log-ratio statistic; fast, exact for linear Gaussian processes,
#'   with p-values that need no surrogates:
#'   `te_test(cause, effect, method = "Gaussian", null = "analytic")`.
#'
#' The units differ: bits for `"Correlation"`, `"discrete"` and `"ordinal"`
#' (the convention of discrete estimators), nats for `"KSG"`, `"MI_diff"`
#' and `"Gaussian"` (1 bit = log(2) = 0.693 nats). `"discrete"`, `"ordinal"`
#' and `"Gaussian"` use the values as given (standardised, for `"Gaussian"`,
#' with `normalise = TRUE`, which changes no estimate): no noise is added and
#' no warning about ties is given, since they have no neighbours.
#'
#' @section Progress under Rscript and in knitr:
#' progressr reports progress in interactive sessions only, unless the
#' option `progressr.enable` is `TRUE`. In a script run by Rscript, set
#' `options(progressr.enable = TRUE)` and either call
#' `progressr::handlers(global = TRUE)` once at the top, or wrap the call in
#' `progressr::with_progress()`. In a knitr or R Markdown document,
#' `handlers(global = TRUE)` is refused (knitr evaluates the chunks inside
#' condition handlers); set the option and use `with_progress()`; the
#' progress then goes to the console that renders the document, not into the
#' document. The default text bar shows the share done; a handler that
#' prints messages, such as `progressr::handlers("cli")` (with the cli
#' package), also shows what runs, for example "DAX -> SMI, surrogate 12/99".
#'
#' @keywords internal
#' @useDynLib Orvane
#' @importFrom Rcpp evalCpp
"_PACKAGE"

# The function pages point to the guide above.

#' @rdname transfer_entropy
#' @seealso [Orvane-package] (`?Orvane`), section "Choosing settings": `k`,
#'   `embedding`, `radius`, `lag`, negative estimates, effective transfer
#'   entropy and the p-value floor.
#' @name transfer_entropy
NULL

#' @rdname te_test
#' @seealso [Orvane-package] (`?Orvane`), section "Choosing settings".
#' @name te_test
NULL

#' @rdname te_pairwise
#' @seealso [Orvane-package] (`?Orvane`), section "Choosing settings".
#' @name te_pairwise
NULL
