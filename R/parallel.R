# The runner shared by te_test() and te_pairwise(): every estimate of a call,
# observed and surrogate, runs through future.apply under the caller's plan (set
# with future::plan()), so the same call runs sequentially, on local worker
# processes or on a cluster. The native routine is not reentrant, so the work is
# spread over R processes only, never threads.

# The estimates of the ordered pairs (rows of `pairs`: source and target, as
# indices into `series`, a named list of the series prepared for the native
# routine, each a list of trials), each conditioned on the series that
# `conditions[[p]]` indexes (none for an empty vector): per pair the observed
# estimate and then, with `test`, its surrogate estimates; a list with one
# numeric vector per pair. `names` name the series in messages; the names of
# `series` label the progress steps.
run_estimates <- function(series, pairs, conditions, settings, test, names) {
  per_pair <- if (is.null(test)) 1L else 1L + test$n_surrogates
  settings$local <- FALSE
  values <- run_tasks(nrow(pairs) * per_pair, estimate_task,
                      list(series = series, pairs = pairs, conditions = conditions,
                           settings = settings, test = test, per_pair = per_pair,
                           names = names),
                      random = !is.null(test), seed = test$seed,
                      labels = step_labels(names(series), pairs, test))
  values <- unlist(values, use.names = FALSE)
  split(values, rep(seq_len(nrow(pairs)), each = per_pair))
}

# Task i: replicate r of pair p, where replicate 0 is the observed estimate.
# A surrogate is drawn from the prepared source (noise included), and then
# standardised again as a series of its own (over all its trials).
estimate_task <- function(i, series, pairs, conditions, settings, test, per_pair, names) {
  p <- (i - 1L) %/% per_pair + 1L
  r <- (i - 1L) %% per_pair
  used <- c(pairs[p, ], conditions[[p]])
  source <- series[[pairs[p, 1]]]
  if (r > 0L) source <- make_trial_surrogate(source, test, settings$normalise)
  prepared <- list(target = series[[pairs[p, 2]]], source = source,
                   conditions = series[conditions[[p]]],
                   raw = stats::setNames(lapply(series[used], unlist), names[used]))
  native_estimate(prepared, settings)$TE
}

# "DAX -> SMI" for an observed estimate, "DAX -> SMI, surrogate 12/99" for a
# surrogate one, in the order of the tasks.
step_labels <- function(series, pairs, test) {
  arrows <- paste(series[pairs[, 1]], "->", series[pairs[, 2]])
  if (is.null(test)) return(arrows)
  n <- test$n_surrogates
  replicate <- c("", paste0(", surrogate ", seq_len(n), "/", n))
  paste0(rep(arrows, each = n + 1L), replicate)
}

# Evaluates `code` with the random-number generator seeded from `seed`, and
# puts the caller's generator back as it was afterwards (also when `code`
# fails). The kinds are fixed so that a seed gives the same surrogates whatever
# RNGkind() the caller has chosen. With `seed` NULL the caller's stream is used
# (and advanced).
with_seed <- function(seed, code) {
  if (is.null(seed)) return(code)
  env <- globalenv()
  had_seed <- exists(".Random.seed", envir = env, inherits = FALSE)
  old_seed <- if (had_seed) get(".Random.seed", envir = env, inherits = FALSE)
  old_kind <- RNGkind()
  on.exit({
    if (had_seed) {
      assign(".Random.seed", old_seed, envir = env)
    } else {
      suppressWarnings(do.call(RNGkind, as.list(old_kind)))
      if (exists(".Random.seed", envir = env, inherits = FALSE)) {
        rm(".Random.seed", envir = env)
      }
    }
  })
  set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion", sample.kind = "Rejection")
  code
}

# Runs task(i, ...) for i in 1..n through future_lapply and returns the results
# in order. With `random` TRUE every task gets its own L'Ecuyer-CMRG stream
# derived from the current seed (future.seed = TRUE), so results do not depend
# on the plan or on how the tasks are cut into chunks; without it no random
# number is drawn and the caller's stream stays untouched. Progress goes to
# progressr, when it is installed, for the caller's progressr::with_progress(),
# one step per task labelled with labels[i].
run_tasks <- function(n, task, args, random, seed = NULL, labels = NULL) {
  # future.apply, given no stream to start from, would leave the caller's
  # generator switched to L'Ecuyer-CMRG; a first draw starts the caller's own
  # stream of the caller's kind, as any use of random numbers would.
  if (random && is.null(seed) && !exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
    stats::runif(1)
  }
  progress <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = n)
  }
  with_seed(seed, future.apply::future_lapply(
    seq_len(n), run_task, task = task, args = args, progress = progress, labels = labels,
    future.seed = random, future.packages = "Orvane"
  ))
}

run_task <- function(i, task, args, progress, labels) {
  value <- do.call(task, c(list(i), args))
  if (!is.null(progress)) progress(message = labels[i])
  value
}
