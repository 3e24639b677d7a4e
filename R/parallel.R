# The runner shared by te_test() and te_pairwise(): the estimates of a call,
# observed and surrogate, run through future.apply under the caller's plan (set
# with future::plan()), so the same call runs sequentially, on local worker
# processes or on the hosts of a cluster. A task is a pair, or a run of
# consecutive estimates of one pair, and makes one native call for all of them,
# which builds what does not depend on the source once and spreads the sources
# over the task's threads.

# The most source values one task holds at once (2^26 doubles, 512 MiB): a
# pair whose observed and surrogate sources hold more is cut into several
# tasks.
source_values_limit <- 2^26

# The estimates of the ordered pairs (rows of `pairs`: source and target, as
# indices into `series`, a named list of the series prepared for the native
# routine, each a list of trials), each conditioned on the series that
# `conditions[[p]]` indexes (none for an empty vector): per pair the observed
# estimate and then, with `test`, its surrogate estimates; a list with one
# numeric vector per pair. `names` name the series in messages; the names of
# `series` label the progress steps. `threads` are shared by the workers of
# the plan that have a task: each task gets its part, at least 1.
run_estimates <- function(series, pairs, conditions, settings, test, names, threads) {
  per_pair <- if (is.null(test)) 1L else 1L + test$n_surrogates
  n <- nrow(pairs) * per_pair
  settings$local <- FALSE
  labels <- step_labels(names(series), pairs, test)
  streams <- if (!is.null(test)) with_seed(test$seed, estimate_streams(n))
  workers <- future::nbrOfWorkers()
  size <- max(vapply(series[unique(pairs[, 1])], function(s) sum(lengths(s)), numeric(1)))
  tasks <- estimate_tasks(nrow(pairs), per_pair, size, workers)
  for (j in seq_along(tasks)) {
    at <- (tasks[[j]]$pair - 1L) * per_pair + tasks[[j]]$replicates + 1L
    tasks[[j]]$labels <- labels[at]
    if (!is.null(streams)) tasks[[j]]$streams <- streams[at]
  }
  progress <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = n)
  }
  busy <- min(workers, length(tasks))
  # No stream of future.apply's own: every surrogate is drawn under its stream
  # above, and the worker's state is put back after each.
  values <- future.apply::future_lapply(
    tasks, estimate_task, series = series, pairs = pairs, conditions = conditions,
    settings = settings, test = test, names = names,
    threads = max(1L, as.integer(threads %/% busy)), progress = progress,
    future.seed = FALSE, future.packages = "Orvane"
  )
  split(unlist(values, use.names = FALSE), rep(seq_len(nrow(pairs)), each = per_pair))
}

# The tasks of `n_pairs` pairs of `per_pair` estimates each (replicate 0 the
# observed one, then the surrogates), in order: list(pair, replicates). A pair
# is cut into runs of consecutive replicates so that a task's sources of `size`
# values each stay within source_values_limit, and, with fewer pairs than
# workers, so that every worker gets a part.
estimate_tasks <- function(n_pairs, per_pair, size, workers) {
  fit <- max(1, floor(source_values_limit / max(1, size)))
  parts <- ceiling(per_pair / fit)
  if (is.finite(workers) && n_pairs < workers) parts <- max(parts, ceiling(workers / n_pairs))
  parts <- min(parts, per_pair)
  replicates <- seq_len(per_pair) - 1L
  runs <- unname(split(replicates, (replicates * parts) %/% per_pair))
  tasks <- vector("list", n_pairs * length(runs))
  for (p in seq_len(n_pairs)) {
    for (j in seq_along(runs)) {
      tasks[[(p - 1L) * length(runs) + j]] <- list(pair = p, replicates = runs[[j]])
    }
  }
  tasks
}

# One task: the estimates of its replicates of its pair, in one native call.
# Replicate 0 is the observed estimate; a surrogate is drawn from the prepared
# source (noise included) under the stream of its replicate, and then
# standardised again as a series of its own (over all its trials). One
# progress step per estimate follows the call.
estimate_task <- function(task, series, pairs, conditions, settings, test, names, threads,
                          progress) {
  p <- task$pair
  used <- c(pairs[p, ], conditions[[p]])
  observed <- series[[pairs[p, 1]]]
  sources <- lapply(seq_along(task$replicates), function(j) {
    if (task$replicates[[j]] == 0L) return(observed)
    with_seed(task$streams[[j]], make_trial_surrogate(observed, test, settings$normalise))
  })
  prepared <- list(target = series[[pairs[p, 2]]], conditions = series[conditions[[p]]],
                   raw = stats::setNames(lapply(series[used], unlist), names[used]))
  values <- native_estimates(prepared, settings, sources, threads)$TE
  if (!is.null(progress)) for (label in task$labels) progress(message = label)
  values
}

# "DAX -> SMI" for an observed estimate, "DAX -> SMI, surrogate 12/99" for a
# surrogate one, in the order of the estimates.
step_labels <- function(series, pairs, test) {
  arrows <- paste(series[pairs[, 1]], "->", series[pairs[, 2]])
  if (is.null(test)) return(arrows)
  n <- test$n_surrogates
  replicate <- c("", paste0(", surrogate ", seq_len(n), "/", n))
  paste0(rep(arrows, each = n + 1L), replicate)
}

# One L'Ecuyer-CMRG stream for each of the `count` estimates of a call, taken
# from the current random-number state in the main process, so that the
# surrogates depend neither on the plan nor on how the estimates are cut into
# tasks or spread over threads. They are the streams future.apply gives the
# elements of a call with future.seed = TRUE, as each estimate was once an
# element of its own, so a seed gives the surrogates it gave then: the start
# is the current state when it is of kind L'Ecuyer-CMRG, otherwise the state
# that switching to that kind seeds from it (the kind is put back right
# after); estimate i draws from the first substream of stream i. The current
# stream then moves on by two draws, as it did then, so that what a caller
# draws after a call stays the same too. With no state yet, a first draw
# starts the stream of the current kind, as any use of random numbers would.
estimate_streams <- function(count) {
  env <- globalenv()
  if (!exists(".Random.seed", envir = env, inherits = FALSE)) stats::runif(1)
  state <- get(".Random.seed", envir = env, inherits = FALSE)
  start <- state
  if (length(state) != 7L || state[[1]] %% 10000L != 407L) {
    RNGkind("L'Ecuyer-CMRG")
    start <- get(".Random.seed", envir = env, inherits = FALSE)
    assign(".Random.seed", state, envir = env)
  }
  sample.int(1L)
  sample.int(1L)
  streams <- vector("list", count)
  for (i in seq_len(count)) {
    streams[[i]] <- parallel::nextRNGSubStream(start)
    start <- parallel::nextRNGStream(start)
  }
  streams
}

# Evaluates `code` with the random-number generator seeded from `seed` (one
# whole number), or in the state `seed` (a whole .Random.seed, such as a
# stream of estimate_streams()), and puts the generator back as it was
# afterwards (also when `code` fails). For a number the kinds are fixed, so
# that a seed gives the same surrogates whatever RNGkind() the caller has
# chosen. With `seed` NULL the current stream is used (and advanced).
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
  if (length(seed) == 1L) {
    set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
             sample.kind = "Rejection")
  } else {
    assign(".Random.seed", seed, envir = env)
  }
  code
}
