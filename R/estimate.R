# transfer_entropy(): one estimate from a source series to a target series
# (optionally given conditions, over several trials), with the preparation of
# the series (standardising, noise) and the native call.

#' Transfer entropy from one series to another
#'
#' Estimates the transfer entropy from the `source` series to the `target`
#' series: how much the past of the source (by default its value `lag` steps
#' before each value of the target) tells about that value beyond what the
#' `embedding` values of the target just before it already tell, and, with
#' `condition`, beyond what the past of other series tells too. The estimate
#' comes from nearest-neighbour statistics in the maximum norm.
#'
#' @section Methods:
#' Which to prefer: `"KSG"`, the default, the field's reference estimator
#' (the one the literature and other toolkits report), and the only method
#' that takes a Theiler window; it and `"Gaussian"`, the linear baseline
#' (see "Which estimator?" in [Orvane-package]), take a `condition`. `"MI_diff"` (the default of
#' earlier versions) and `"Correlation"` are the package's original
#' estimators:
#' keep them to reproduce earlier results, and `"Correlation"` for tied data
#' such as daily returns, where its estimate at the default radius does not
#' depend on the noise that breaks the ties.
#' * `"KSG"`: the conditional mutual information of the predicted value and
#'   the source past given the target past (and the conditions), by the
#'   estimator of Kraskov, Stoegbauer and Grassberger (algorithm 1) in the form
#'   of Frenzel and Pompe, in nats. For each point, eps is the maximum-norm
#'   distance to its `k`-th nearest other point in the joint space; n_fz,
#'   n_sz and n_z count the other points strictly closer than eps in the
#'   spaces (predicted value, Z), (source past, Z) and Z, where Z is the target
#'   past with the conditions; the point's local value is
#'   `psi(k) - psi(n_fz + 1) - psi(n_sz + 1) + psi(n_z + 1)`, and the estimate
#'   is their mean. One distance serves every space, so the biases of the
#'   terms largely cancel.
#'   Copies (points at distance 0) are ordinary neighbours; a point whose eps
#'   is 0 (one with at least `k` copies outside its Theiler window) has counts
#'   0 by this definition and adds psi(k) - psi(1) (1.833 nats for k = 4)
#'   whatever the data. With `noise = 0` such points are an error that names
#'   the tied series and their share; the default noise breaks the ties.
#' * `"MI_diff"`: the difference of two k-nearest-neighbour mutual
#'   informations, in nats. It needs the embedded points to be distinct, which
#'   the default noise sees to; with `noise = 0`, series with tied values (such
#'   as zero returns of a price series) fail with "There is a problem in the
#'   data", followed by a sentence naming the tied series.
#' * `"Correlation"`: generalized correlation sums within one radius, in bits.
#'   `radius = NULL` takes the mean distance from each embedded point to its
#'   `k`-th nearest neighbour (in the space of the predicted value, the target
#'   history and the source value); a radius given is in units of the
#'   standardised series (with `normalise = TRUE`). Points at distance 0 are
#'   left out of the sums, so with `noise = 0` tied data give a biased
#'   estimate, and a warning says so. A point without another within the
#'   radius (in the joint space of the predicted value, the target history
#'   and the source past) adds nothing, so a radius given is an error when
#'   fewer than half of the points have such a neighbour (the message names
#'   the smallest useful radius, the median nearest-neighbour distance; the
#'   share is counted on every point of up to 5000, on 2000 evenly spread
#'   ones beyond), and when it is at least the largest distance between two
#'   points, where every count is n - 1 and the estimate 0 whatever the
#'   data.
#'
#' * `"discrete"`: the plug-in conditional mutual information I(x_{t+1} ;
#'   source past | target past, conditions) from the counts of the joint
#'   states of the embedded points, in bits. The values are symbols:
#'   integers, logicals and factors (by level) as given; a numeric series
#'   with more than 64 distinct values that are not all whole numbers needs
#'   binning, per series (target, source and each condition alone, on all
#'   their values): `quantiles = c(5, 95)` cuts at those percentiles
#'   (`quantile(x, probs = quantiles / 100, type = 8)`; a value goes to the
#'   first bin whose upper cut c has v <= c, the last bin takes the rest),
#'   `bins = n` makes n bins of equal width w from the least value to the
#'   largest (bin j holds the values from min + (j - 1) w up to but not
#'   including min + j w, and the largest value is in the last), and `bins = c(...)`
#'   gives two or more interior breaks, the bins closed on the left. These
#'   are the definitions of the binned R package (its `quantiles`, `bins`
#'   and `limits`), so its numbers are reproduced to 1e-12.
#'   `renyi = q` (q > 0, not 1) gives the Renyi transfer entropy of Jizba,
#'   Kleinert and Shefaat with escort distributions, `1/(1 - q) log((S(f, zp)
#'   / S(zp)) / (S(f, zp, sp) / S(zp, sp)))` with S the sum of the
#'   probabilities of the observed states to the power q (f the predicted
#'   value, zp the target past with the conditions, sp the source past).
#'   `bias = "miller_madow"` adds the Miller-Madow term of each of the four
#'   entropies of the Shannon estimate, (|f, zp| + |zp, sp| - |zp| - |f, zp,
#'   sp|) / (2 N) nats, |.| the numbers of observed states. The result's
#'   `states` holds the observed states of the predicted value, the source
#'   past and the target past with the conditions. Local values (Shannon
#'   only) are log p(f | zp, sp) / p(f | zp) at each point.
#' * `"ordinal"`: `"discrete"` on the ordinal patterns of every series
#'   ([ordinal_patterns()]: of `pattern` values, `pattern_delay` steps apart,
#'   ending at each time, ties ranked by time), in bits: robust to any
#'   increasing transformation of a series. The points whose windows start
#'   before their series (or touch a missing value) are left out.
#' * `"Gaussian"` (or `"gaussian"`): the linear estimator, in nats: the
#'   embedded points are taken as jointly Gaussian, and the estimate is
#'   1/2 log(RSS of the least-squares fit of the predicted value on the
#'   target past and the conditions / RSS of the fit on them and the source
#'   past), each fit with an intercept; equivalently 1/2 log(det S(f, Z)
#'   det S(Z, sp) / (det S(Z) det S(f, Z, sp))) of the points' sample
#'   covariances. It is computed from the Cholesky factor of the covariance
#'   of all coordinates, which one pass over the points gives (agreeing with
#'   [stats::lm.fit()] to some 1e-14 relative), and takes conditions and
#'   local values (the log ratio of the two fitted Gaussian densities of the
#'   predicted value at each point, with the variances RSS / N, whose mean
#'   is the estimate). `k` is not used, no noise is added and the tie
#'   warnings do not apply (`normalise` changes no estimate). A series
#'   constant over the points used, or a coordinate that is a linear
#'   function of those before it (the source being the target, a condition
#'   that repeats the source), is an error that names it. The estimate is
#'   half the log-ratio form of the Granger causality statistic, and
#'   [te_test()] with `null = "analytic"` gives its chi-squared p-value.
#'
#' Neither standardising nor the noise applies to `"discrete"` and
#' `"ordinal"`: the symbols are used as given, and the print says so.
#'
#' @section Standardising and noise:
#' The maximum norm compares the coordinates of different series (target
#' values with source values), so without standardising the series with the
#' larger units decides every neighbour and the estimate depends on the units.
#' With `normalise = TRUE` each series is brought to mean 0 and standard
#' deviation 1 first, and the estimate is the same in any units.
#'
#' Then Gaussian noise of standard deviation `noise` (in units of the
#' standardised series; of the series' own standard deviation with
#' `normalise = FALSE`) is added to each series once, before embedding. It
#' breaks the exact ties of returns, counts and rounded data, which otherwise
#' make "MI_diff" fail and "Correlation" biased. The noise of a series is drawn
#' from its own stream, seeded from `noise_seed` and a fingerprint of the
#' series (a weighted sum of the ranks of its values, which do not change with
#' the units): the same call gives the same bits every time, a series in other
#' units gets the same noise, a series gets the same noise wherever it appears (so
#' `te_pairwise(data)$te[i, j]` is `transfer_entropy(data[, i], data[, j])$estimate`
#' bit for bit), and the caller's random-number state and generator kinds are
#' left as they were. `normalise = FALSE, noise = 0` gives the native routine's
#' value on the lag-aligned series.
#'
#' @section Which values are paired:
#' With `embedding` e, `target_delay` kt, `source_embedding` sh,
#' `source_delay` st and `lag` u, the embedded point that predicts
#' `target[t]` holds the target history `target[t - 1], target[t - 1 - kt],
#' ..., target[t - 1 - (e - 1) kt]`, the source past `source[t - u],
#' source[t - u - st], ..., source[t - u - (sh - 1) st]` and, for each
#' condition z, `z[t - cu], z[t - cu - ct], ...` (`condition_embedding`
#' values, `condition_delay` ct apart, the first `condition_lag` cu steps
#' before). Every t for which all of these exist gives a point: n - 1 - r
#' points, where n is the length of the series and r = max((e - 1) kt, u - 1 +
#' (sh - 1) st, cu - 1 + (ch - 1) ct) over the conditions.
#'
#' With the other settings at 1 that is n - max(e, u) points. Before the
#' general estimation the package paired lags above 1 by trimming the series
#' for the native routine, which gave n - e - u + 1 points: an estimate at a
#' lag above 1 and an embedding above 1 now uses the points whose history
#' reaches further back than the source value too, and differs from the
#' earlier one. At lag 1, and at embedding 1, the points and the estimates
#' are the same as before, bit for bit.
#'
#' Two `ts` objects are paired by time, on the window they share (as
#' [stats::ts.intersect()] does); they must have the same frequency. Other
#' vectors are paired by position and must have the same length. A `ts`
#' condition of `ts` series is paired by time too, on the window all of them
#' share; any other condition is paired by position with the (paired) target.
#'
#' @section Missing values, trials and local values:
#' With `na = "omit_points"`, `source`, `target` and the conditions may hold
#' missing values (`NA` or `NaN`): each series is standardised over its other
#' values, only they get noise, and every embedded point that would use a
#' missing value is left out; `n_points` counts the others. The default,
#' `na = "fail"`, refuses missing values with a message saying where they
#' are.
#'
#' Trials: `source = list(y1, y2, ...)` and `target = list(x1, x2, ...)` (as
#' many of each; `x1` as long as `y1`, and so on, while trials may differ in
#' length) pool the embedded points of every trial into one set, as repeated
#' experiments are analysed. No point spans two trials, and the Theiler
#' window applies within a trial. Each series is standardised over all its
#' trials together. `condition` is then a list with one element per trial,
#' each that trial's conditions in one of the forms above (the same
#' conditions in every trial).
#'
#' `theiler` w (for `"KSG"`): the points within w time steps of a point, on
#' each side, are neither its neighbours nor counted for it, which keeps the
#' points that share much of their history (for a slowly changing series)
#' from posing as neighbours.
#'
#' `local = TRUE` (for `"KSG"` and `"MI_diff"`) keeps the value of every
#' point, whose mean is the estimate: the result's `local` is as long as the
#' target, with each value at the index of the value its point predicts and
#' `NA` where there is no point (a list of such vectors, one per trial, for
#' trials). `plot()` draws them over time and `as.data.frame()` gives them
#' with their time (and trial).
#'
#' @section Failures and warnings:
#' A series that is not numeric (a character vector, a factor, a Date, a data
#' frame column taken with `[` rather than `[[`), has missing or infinite
#' values, or is constant is refused with a message that names it. An
#' estimate that comes out infinite or NaN is an error that names the pair and
#' the likely cause (no neighbour within the radius, a series constant over the
#' stretch used, too few points). Warnings, once per call, mark settings under
#' which an estimate says little: fewer than 10 * k embedded points (which
#' also covers k close to the number of points); a Theiler window that
#' leaves some point fewer than 10 * k candidate neighbours; a series of fewer
#' than 3 distinct values; for `"MI_diff"` with noise, a series of which more
#' than 1 % of the values are tied, since the estimate then rests on the noise
#' that breaks the ties (on the daily returns of `EuStockMarkets`, 3 to 5 %
#' tied, another `noise_seed` moves the `"MI_diff"` estimate by up to a third
#' of the surrogate standard deviation, while `"Correlation"` at its default
#' radius does not move); and for `"KSG"` with noise, more than 10 % of the
#' embedded points equal to another point in every coordinate before the
#' noise. Over 20 values of `noise_seed`, the standard deviation of the
#' `"KSG"` estimate stays below a third of its sampling error (the standard
#' deviation of shift surrogates) up to that share, and reaches 0.4 of it or
#' more beyond. At 1000 to 1859 points: on `EuStockMarkets` (0.4 to 1 % of
#' the points tied) 0.05 to 0.11, on Poisson counts of mean 30 (10 %) 0.31,
#' of mean 10 (46 %) 0.73, on data rounded to a fifth of their standard
#' deviation (18 %) 0.45, on binary series 0.9 to 1.1; at 4000 points 0.29
#' below the share and 0.40 to 0.66 above it. With `noise = 0` `"KSG"` has no tie
#' warning: points with eps 0 are an error (see Methods).
#'
#' @section Choosing the target past and the lag:
#' With `embedding = "auto"` the target's past is chosen from the target
#' alone, as [te_network()] chooses it for a target: lag 1 is always in it;
#' then, of the lags 2 to `max_embedding` not yet taken, the one with the
#' largest conditional mutual information ("KSG", with this `k`; the linear
#' one for `"Gaussian"`) with the
#' target's next value, given the lags taken so far, is taken if it passes a
#' maximum-statistic test against 49 permutations of the target at level
#' 0.05, and the search goes on until a lag fails. The permutations are drawn
#' from a stream of `noise_seed`, so the same call chooses the same lags and
#' the caller's random-number state is left as it was. The source plays no
#' part, so a surrogate test of the source ([te_test()]) stays valid: the
#' past is chosen once and every surrogate is tested with it. The result's
#' `target_past` holds the lags (for a given `embedding` too). With `"KSG"`
#' the lags may leave gaps (1 and 3 for an autoregression on lags 1 and 3):
#' `embedding` is then the number of lags 1, 2, ... without a gap, and the
#' lags after the gap are conditions on the target's own series (the estimate
#' equals that with `condition = target, condition_lag = 3`); the other
#' methods take no conditions and use all lags from 1 to the largest chosen.
#' Over 50 realisations of 2000 values it chose exactly lags 1 and 3 of an
#' AR(3) on those lags in 98 % of them; of the deterministic maps it kept the
#' true lags but took one more in most (64 % of Henon maps, all logistic
#' maps): the permuted copies of a candidate lose its tie to the past already
#' taken, and so understate the estimator's bias where the candidate is
#' nearly a function of that past. An extra lag leaves the transfer entropy
#' sound and costs precision.
#'
#' With `lag = "auto"` the estimate is made at every lag from 1 to `max_lag`
#' and the largest is kept (the interaction delay): the result's `lag` is
#' that lag, and `lag_scan` a data frame of the lag, the estimate and the
#' number of points at each, which `plot()` draws. The largest of several
#' estimates is biased upwards; [te_test()] accounts for the choice by taking
#' the largest over the same lags for each surrogate too: on 200 pairs of
#' independent AR(1) series (coefficient 0.5, 500 values, lags 1 to 5) it
#' rejected 4.5 % at level 0.05 (95 % interval 2.1 to 8.4 %), where testing
#' the chosen lag alone rejected 21 %. On a source acting at lag 3 the lag
#' chosen was 3 in 48 of 50 realisations of 2000 values.
#'
#' @section Long runs:
#' An estimate can be stopped with an interrupt (Ctrl-C, or Esc in a GUI): the
#' call then ends within a fraction of a second with R's own interrupt
#' condition, having freed all it held, and the session goes on as usual.
#'
#' @param source The source series: a numeric vector (a univariate `ts` is one)
#'   of finite values, not constant; or, for trials, a list of such vectors,
#'   one per trial.
#' @param target The target series, as `source`, and of the same length (or a
#'   `ts` that overlaps a `ts` source in time); for trials, a list of as many
#'   vectors as `source`, each as long as its source trial.
#' @param embedding The number of past values of the target in the history, a
#'   positive whole number, or `"auto"` to choose the target's past (see
#'   Choosing the target past and the lag).
#' @param k The neighbour rank, a positive whole number smaller than the number
#'   of embedded points.
#' @param method `"KSG"` (the default), `"MI_diff"`, `"Correlation"`,
#'   `"discrete"`, `"ordinal"` or `"Gaussian"`; see Methods. The spellings
#'   `"mi_diff"`, `"correlation"`, `"ksg"` and `"gaussian"` are accepted too.
#' @param radius For `"Correlation"` only: `NULL` for the default radius, or a
#'   positive number.
#' @param lag The delay u from the most recent source value to the predicted
#'   value, a positive whole number, or `"auto"` for the lag from 1 to
#'   `max_lag` with the largest estimate.
#' @param max_embedding With `embedding = "auto"`: the largest lag of the
#'   target's past that may be chosen, a positive whole number.
#' @param max_lag With `lag = "auto"`: the largest source lag scanned, a
#'   positive whole number.
#' @param safety_check `TRUE` to refuse series whose embedded points coincide,
#'   with a message naming the space, before estimating.
#' @param normalise `TRUE` (the default) to standardise each series to mean 0
#'   and standard deviation 1 before embedding.
#' @param noise The standard deviation of the noise added to each series, a
#'   non-negative number; 0 for none.
#' @param noise_seed One whole number that chooses the draw of the noise.
#' @param condition For `"KSG"` and `"Gaussian"`: `NULL` (none), or the series to condition
#'   on, as long as the target: a numeric vector, a matrix or data frame of one
#'   condition per column, or a list of series. Column and element names label
#'   them. For trials, a list with one such value per trial.
#' @param target_delay The step between the values of the target history, a
#'   positive whole number.
#' @param source_embedding The number of past values of the source, a positive
#'   whole number.
#' @param source_delay The step between the past values of the source, a
#'   positive whole number.
#' @param condition_embedding,condition_delay,condition_lag The number of past
#'   values of each condition, their step and the delay from the most recent
#'   one to the predicted value: positive whole numbers, one for all
#'   conditions or one per condition.
#' @param theiler For `"KSG"` only: the Theiler window w, a non-negative whole
#'   number of time steps; points within w steps of a point are not its
#'   neighbours.
#' @param local `TRUE` to keep the local value of every point (`"KSG"`,
#'   `"MI_diff"` and `"Gaussian"`).
#' @param na `"fail"` (the default) to refuse missing values, or
#'   `"omit_points"` to leave out the points that touch one.
#' @param quantiles,bins For `"discrete"`: the binning of numeric series
#'   (see Methods), `NULL` for none: `quantiles` increasing percentiles
#'   between 0 and 100, such as `c(5, 95)`; `bins` a number of equal bins (at
#'   least 2) or two or more increasing breaks. Not both.
#' @param renyi For `"discrete"` and `"ordinal"`: the Renyi order q, a
#'   positive number; 1 (the default) for the Shannon estimate.
#' @param bias For `"discrete"` and `"ordinal"`: `"none"` (the default) or
#'   `"miller_madow"` (Shannon only).
#' @param pattern,pattern_delay For `"ordinal"`: the number of values of a
#'   window (2 to 10; 3 by default) and their step (1 by default).
#' @param threads The number of threads of the native routine, a positive
#'   whole number, or `NULL` (the default) for the option `Orvane.threads`
#'   when it is set, otherwise the cores R may use as
#'   `parallelly::availableCores()` counts them (it honours `mc.cores`,
#'   cgroups and `_R_CHECK_LIMIT_CORES_`), and 1 inside a future, such as a
#'   worker of a `future::plan()`, so that workers and threads do not
#'   multiply. Every estimate is the same, bit for bit, for any number of
#'   threads; more than 256 run as 256.
#' @return An object of class `"orvane_te"`, a list with `estimate`, `unit`
#'   (`"nats"` for `"MI_diff"` and `"KSG"`, `"bits"` for `"Correlation"`,
#'   `"discrete"` and `"ordinal"`),
#'   `source` and `target` (labels), the settings `method`, `embedding`, `k`,
#'   `radius`, `lag`, `safety_check`, `normalise`, `noise`, `noise_seed`,
#'   `target_delay`, `source_embedding`, `source_delay`,
#'   `condition_embedding`, `condition_delay`, `condition_lag` (one per
#'   condition), `theiler`, `na`, the labels of the conditions `conditions`,
#'   the number of values `n` (of all trials together) and the number of
#'   embedded points `n_points`; for trials also `n_trials`, and with `local
#'   = TRUE` the local values `local`; `target_past`, the lags of the
#'   target's past; with `embedding = "auto"` also `max_embedding`, and with
#'   `lag = "auto"` `max_lag` and `lag_scan`; for `"discrete"` and
#'   `"ordinal"` also their settings `quantiles`, `bins`, `renyi`, `bias`,
#'   `pattern`, `pattern_delay` and `states`, the numbers of observed states
#'   `c(future = , source_past = , target_past = )`. `print(te, unit =
#'   "nats")` (or `"bits"`) shows the estimate in the other unit. It has `print()`, `format()`,
#'   `summary()`, `as.data.frame()` and, with local values, `plot()` methods.
#'
#' Checks stop with a message naming the argument before the native routine
#' runs; other errors of the native routine reach the caller unchanged.
#' `transfer_entropy()` has no side effects: it leaves the caller's
#' random-number state as it was.
#' @seealso [te_test()] for a significance test, [te_pairwise()] for every pair
#'   of several series.
#' @examples
#' set.seed(1)
#' cause <- rnorm(1000)
#' effect <- c(0, 0.8 * cause[-1000]) + rnorm(1000, sd = 0.5)  # cause drives effect
#' transfer_entropy(cause, effect)
#' transfer_entropy(effect, cause)
#' transfer_entropy(cause, effect, method = "Correlation")
#'
#' # The units do not matter.
#' transfer_entropy(1000 * cause, effect)$estimate
#'
#' # effect3[t] depends on cause[t - 3]: the estimate peaks at lag 3.
#' effect3 <- c(0, 0, 0, 0.8 * cause[1:997]) + rnorm(1000, sd = 0.5)
#' sapply(1:5, function(u) transfer_entropy(cause, effect3, lag = u)$estimate)
#'
#' # A binary series copied one step later carries 1 bit (ln 2 nats). At the
#' # default radius, of the size of the noise, "Correlation" gives a little
#' # less (about 0.9); a radius between the noise and the gap of the two
#' # levels counts whole levels.
#' b <- rbinom(2000, 1, 0.5)
#' copy <- c(0, b[-2000])
#' suppressWarnings(transfer_entropy(b, copy, method = "Correlation"))
#' suppressWarnings(transfer_entropy(b, copy, method = "Correlation", radius = 0.5))
#'
#' # A common driver: z acts on y one step later and on x two steps later.
#' # y seems to drive x until the estimate is conditioned on z.
#' z <- rnorm(1000)
#' y <- c(0, 0.8 * z[-1000]) + rnorm(1000, sd = 0.5)
#' x <- c(0, 0, 0.8 * z[1:998]) + rnorm(1000, sd = 0.5)
#' transfer_entropy(y, x)
#' transfer_entropy(y, x, condition = z, condition_embedding = 2)
#'
#' # Local values, and two trials pooled.
#' te <- transfer_entropy(cause, effect, local = TRUE)
#' head(as.data.frame(te))
#' transfer_entropy(list(cause[1:500], cause[501:1000]),
#'                  list(effect[1:500], effect[501:1000]))
#'
#' # Symbols: a binary series that copies another a step later half of the
#' # time, by the plug-in estimator (bits), and on quantile bins.
#' spikes <- rbinom(2000, 1, 0.3)
#' copied <- ifelse(runif(2000) < 0.5, c(0, spikes[-2000]), rbinom(2000, 1, 0.3))
#' transfer_entropy(spikes, copied, method = "discrete")
#' transfer_entropy(cause, effect, method = "discrete", quantiles = c(5, 95))
#' transfer_entropy(cause, effect, method = "ordinal", pattern = 3)
#'
#' # The package's original estimator, the default of earlier versions.
#' transfer_entropy(cause, effect, method = "MI_diff")
#' @export
transfer_entropy <- function(source, target, embedding = 1, k = 4,
                             method = c("KSG", "MI_diff", "Correlation", "discrete",
                                        "ordinal", "Gaussian"),
                             radius = NULL, lag = 1, safety_check = FALSE, normalise = TRUE,
                             noise = 1e-8,
                             noise_seed = 1, condition = NULL, target_delay = 1,
                             source_embedding = 1, source_delay = 1, condition_embedding = 1,
                             condition_delay = 1, condition_lag = 1, theiler = 0,
                             local = FALSE, na = c("fail", "omit_points"), threads = NULL,
                             quantiles = NULL, bins = NULL, renyi = 1,
                             bias = c("none", "miller_madow"), pattern = 3, pattern_delay = 1,
                             max_embedding = 5, max_lag = 5) {
  labels <- c(source = label_of(substitute(source)), target = label_of(substitute(target)))
  na <- check_choice(na, c("fail", "omit_points"), "na")
  threads <- check_threads(threads)
  settings <- te_settings(embedding, k, method, radius, lag, safety_check, normalise, noise,
                          noise_seed, target_delay, source_embedding, source_delay,
                          condition_embedding, condition_delay, condition_lag, theiler, local,
                          na, quantiles, bins, renyi, bias, pattern, pattern_delay,
                          if (!missing(max_embedding)) max_embedding,
                          if (!missing(max_lag)) max_lag)
  input <- check_input(as_symbol_values(source, settings$method),
                       as_symbol_values(target, settings$method),
                       as_symbol_values(condition, settings$method), labels,
                       label_of(substitute(condition)), na_ok = na == "omit_points")
  settings <- resolve_conditions(settings, input$conditions)
  n_points <- check_input_points(input, widest_settings(settings))
  prepared <- prepare_estimate(input, labels, widest_settings(settings), n_points, threads)
  chosen <- choose_target_past(prepared, input, settings, labels[["target"]], threads)
  settings <- chosen$settings
  lags <- scanned_lags(settings)
  results <- over_lags(lags, function(u) {
    run <- chosen$run
    run$lag <- u
    result <- native_estimate(chosen$prepared, run, threads)
    if (!is.finite(result$TE)) {
      at <- if (length(lags) > 1) paste0(" at lag ", u) else ""
      abort("The estimate from ", labels[["source"]], " to ", labels[["target"]], at, " is ",
            format(result$TE), ", not a number: ", nonfinite_cause(run, n_points))
    }
    result
  })
  estimates <- vapply(results, `[[`, numeric(1), "TE")
  best <- which.max(estimates)
  result <- results[[best]]
  settings$lag <- lags[[best]]
  out <- new_te(result$TE, settings, labels, lengths(input$target), result$n_points,
                trials = input$trials, local = local_values(result, lengths(input$target),
                                                            input$trials))
  out$states <- named_states(result$states)
  if (!is.null(settings$max_lag)) {
    out$lag_scan <- new_lag_scan(lags, estimates, vapply(results, `[[`, numeric(1), "n_points"),
                                 out$unit)
  }
  out
}

te_settings <- function(embedding = 1, k = 4,
                        method = c("KSG", "MI_diff", "Correlation", "discrete", "ordinal",
                                   "Gaussian"),
                        radius = NULL, lag = 1, safety_check = FALSE, normalise = TRUE,
                        noise = 1e-8, noise_seed = 1, target_delay = 1, source_embedding = 1,
                        source_delay = 1, condition_embedding = 1, condition_delay = 1,
                        condition_lag = 1, theiler = 0, local = FALSE,
                        na = c("fail", "omit_points"), quantiles = NULL, bins = NULL,
                        renyi = 1, bias = c("none", "miller_madow"), pattern = 3,
                        pattern_delay = 1, max_embedding = NULL, max_lag = NULL) {
  auto <- check_auto(embedding, lag, max_embedding, max_lag, target_delay)
  embedding <- auto$embedding
  k <- check_whole(k, "k")
  method <- check_choice(method, c("KSG", "MI_diff", "Correlation", "discrete", "ordinal",
                                   "Gaussian"), "method",
                         aliases = c(mi_diff = "MI_diff", correlation = "Correlation",
                                     ksg = "KSG", gaussian = "Gaussian"))
  if (!is.null(radius)) {
    if (method != "Correlation") {
      abort("`radius` applies only to method \"Correlation\"; leave it NULL for \"",
            method, "\".")
    }
    if (!is_number(radius) || !is.finite(radius) || radius <= 0) {
      abort("`radius` must be NULL or a positive number, not ", describe(radius), ".")
    }
    radius <- as.double(radius)
  }
  out <- list(embedding = embedding, k = k, method = method, radius = radius,
              lag = auto$lag,
              safety_check = check_flag(safety_check, "safety_check"),
              normalise = check_flag(normalise, "normalise"), noise = check_noise(noise),
              noise_seed = check_seed(noise_seed, "noise_seed", null_ok = FALSE),
              target_delay = check_whole(target_delay, "target_delay"),
              source_embedding = check_whole(source_embedding, "source_embedding"),
              source_delay = check_whole(source_delay, "source_delay"),
              condition_embedding = check_wholes(condition_embedding, "condition_embedding"),
              condition_delay = check_wholes(condition_delay, "condition_delay"),
              condition_lag = check_wholes(condition_lag, "condition_lag"),
              theiler = check_whole(theiler, "theiler", least = 0),
              local = check_flag(local, "local"),
              na = check_choice(na, c("fail", "omit_points"), "na"))
  if (symbolic_method(method)) {
    if (is_auto(embedding)) {
      abort("`embedding = \"auto\"` chooses the target past by \"KSG\" and is not offered ",
            "for method \"", method, "\"; give the number of past values.")
    }
    # Symbols are counted as given: neither standardising nor noise applies.
    out$normalise <- FALSE
    out$noise <- 0
  }
  out <- c(out, check_symbol_settings(method, quantiles, bins, renyi, bias, pattern,
                                      pattern_delay))
  out$max_embedding <- auto$max_embedding
  out$max_lag <- auto$max_lag
  # The linear fits have no ties to break: "Gaussian" uses the values as given.
  if (method == "Gaussian") out$noise <- 0
  if (out$theiler > 0 && method != "KSG") {
    abort("`theiler` applies only to method \"KSG\"; leave it 0 for \"", method, "\".")
  }
  if (out$local && method == "Correlation") {
    abort("`local` applies to methods \"KSG\", \"MI_diff\" and \"Gaussian\"; \"Correlation\" sums over ",
          "pairs of points and has no value per point.")
  }
  out
}

# Settings given through `...` by the functions built on transfer_entropy().
settings_from_dots <- function(dots, also = character()) {
  known <- names(formals(te_settings))
  given <- check_dots(dots, c(known, also))
  # quote: a value that is a symbol or a call is a bad value, not code to run.
  do.call(te_settings, dots[given %in% known], quote = TRUE)
}

# The local values of a native result, one per value of the target, at the
# value each point predicts, NA where no point is; a list of such vectors, one
# per trial, for trials. NULL without local values.
local_values <- function(result, trial_lengths, trials) {
  if (is.null(result$local)) return(NULL)
  out <- lapply(trial_lengths, function(n) rep(NA_real_, n))
  for (r in seq_along(out)) {
    here <- result$trial == r
    out[[r]][result$time[here]] <- result$local[here]
  }
  if (trials) out else out[[1]]
}
# Why an estimate came out infinite or NaN.
nonfinite_cause <- function(settings, n_points) {
  if (settings$noise == 0) {
    return(paste0("without noise, points tied at distance 0 are not counted, so counts can be ",
                  "zero; keep the default `noise = 1e-8`."))
  }
  if (n_points < 10 * settings$k) {
    return(paste0("too few embedded points (", n_points, " for k = ", settings$k,
                  "); use longer series or a smaller `k`."))
  }
  if (settings$method == "Correlation") {
    return(paste0("some embedded point has no neighbour within the radius in one of the ",
                  "spaces (a radius too small, or a series constant over the stretch used); ",
                  "give a larger `radius`."))
  }
  paste0("neighbour counts of zero (a series constant over the stretch used); use more ",
         "points.")
}


te_unit <- function(method) {
  if (method %in% c("Correlation", "discrete", "ordinal")) "bits" else "nats"
}

# `local`: the local values, which take the place of the setting of that name.
new_te <- function(estimate, settings, labels, n, n_points, trials = FALSE, local = NULL) {
  settings$local <- NULL
  out <- c(list(estimate = estimate, unit = te_unit(settings$method),
                source = labels[["source"]], target = labels[["target"]]),
           settings, list(n = sum(n), n_points = n_points))
  if (trials) out$n_trials <- length(n)
  if (!is.null(local)) out$local <- local
  structure(out, class = "orvane_te")
}
