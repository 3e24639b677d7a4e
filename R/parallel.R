# The runner shared by te_test() and te_pairwise(): the estimates of a call,
# observed and surrogate, run under the caller's plan (set with future::plan()),
# through future.apply on the workers of a parallel plan and in this process
# under the sequential one, so the same call runs sequentially, on local
# worker processes or on the hosts of a cluster. A task is a pair, or a run of
# consecutive estimates of one pair, and makes one native call for all of them,
# which builds what does not depend on the source once and spreads the sources
# over the task's threads.

# The most source values one task holds at once (2^26 doubles, 512 MiB): a
# group whose observed and surrogate sources hold more is cut into several
# tasks.
source_values_limit <- 2^26

# The most replicates (surrogates) whose streams and orders are made at once:
# a test of many surrogates runs them a chunk at a time, so that what it
# holds beyond the estimates' own is the surrogate values it returns (8 bytes
# each) and a chunk's streams and orders.
chunk_replicates <- 2^14

# The estimates of the ordered pairs (rows of `pairs`: source and target, as
# indices into `series`, a named list of the series prepared for the native
# routine, each a list of trials), each conditioned on the series that
# `conditions[[p]]` indexes (none for an empty vector): per pair the observed
# estimate and then, with `test`, its surrogate estimates; a list with one
# numeric vector per pair. `names` name the series in messages; the names of
# `series` label the progress steps. `threads` are shared by the workers of
# the plan that have a task: each task gets its part, at least 1.
run_estimates <- function(series, pairs, conditions, settings, test, names, threads) {
  n <- if (is.null(test)) 0L else as.integer(test$n_surrogates)
  streams <- if (!is.null(test)) with_seed(test$seed, new_streams())
  progress <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = nrow(pairs) * (1 + n))
  }
  values <- run_replicates(series, pairs, conditions, settings, test, names, threads,
                           0L, n, streams, progress, total = n)
  lapply(seq_len(nrow(pairs)), function(p) values[p, ])
}

# The estimates of replicates `from` to `to` of every pair (replicate 0 the
# observed estimate, replicate r the r-th surrogate), a matrix with one row per
# pair. Every pair draws surrogate r from the same stream, the (r + 1)-th of
# `streams` (new_streams()), so that a pair's surrogates are those te_test()
# draws for it with the same seed; the streams and the orders they give are
# made a chunk of replicates at a time, in order. The pairs that share a
# target and conditions (every pair of a network with the same target, when
# there are no conditions) go to the native routine in one call, which builds
# what does not depend on the source once. Each estimate is a progress step,
# labelled "DAX -> SMI, surrogate 12/99" (without "/99" for `total` NULL).
run_replicates <- function(series, pairs, conditions, settings, test, names, threads, from, to,
                           streams, progress, total = NULL) {
  settings$local <- FALSE
  arrows <- paste(names(series)[pairs[, 1]], "->", names(series)[pairs[, 2]])
  key <- paste(pairs[, 2], vapply(conditions, paste, character(1), collapse = ","))
  groups <- unname(split(seq_len(nrow(pairs)), factor(key, levels = unique(key))))
  size <- max(vapply(series[unique(pairs[, 1])], function(s) sum(lengths(s)), numeric(1)))
  widest <- max(lengths(groups))
  count <- to - from + 1L
  # A source paired with several targets gets the same surrogate r for every
  # one of them (all draw surrogate r from one stream), so it is made once a
  # chunk, here, and handed to the tasks; a source of one group is made by
  # its tasks, on their workers. A chunk holds both within the limit.
  shared <- unique(pairs[, 1])
  shared <- shared[vapply(shared, function(s) length(unique(key[pairs[, 1] == s])) > 1L,
                          logical(1))]
  per_chunk <- max(1, min(chunk_replicates,
                          floor(source_values_limit / (max(widest, length(shared)) * size))))
  trial_lengths <- lengths(series[[pairs[1, 1]]])
  workers <- future::nbrOfWorkers()
  in_process <- inherits(future::plan("next"), "sequential")
  out <- matrix(NA_real_, nrow(pairs), count)
  for (start in seq(from, to, by = per_chunk)) {
    replicates <- seq.int(start, min(to, start + per_chunk - 1L))
    drawn <- replicates[replicates > 0L]
    orders <- c(if (replicates[[1]] == 0L) list(NULL),
                if (length(drawn)) stream_orders(streams, drawn, trial_lengths, test))
    made <- vector("list", length(series))
    for (s in shared) made[[s]] <- chunk_sources(series[[s]], replicates, orders, test, settings)
    tasks <- estimate_tasks(length(groups), length(replicates), widest * size, workers)
    for (j in seq_along(tasks)) {
      at <- tasks[[j]]$replicates + 1L
      group <- groups[[tasks[[j]]$pair]]
      tasks[[j]] <- list(pairs = group, replicates = replicates[at], orders = orders[at],
                         made = lapply(pairs[group, 1], function(s) made[[s]][at]))
    }
    each <- task_threads(threads, length(tasks), workers)
    values <- if (in_process) {
      # Under the sequential plan the tasks run here, one after the other, as
      # the plan would run them, without a future's search for globals in
      # every call.
      lapply(tasks, estimate_task, series = series, pairs = pairs, conditions = conditions,
             settings = settings, test = test, names = names, arrows = arrows, total = total,
             threads = each, progress = progress)
    } else {
      # No stream of future.apply's own: every surrogate is drawn under its
      # stream above.
      future.apply::future_lapply(
        tasks, estimate_task, series = series, pairs = pairs, conditions = conditions,
        settings = settings, test = test, names = names, arrows = arrows, total = total,
        threads = each, progress = progress, future.seed = FALSE,
        future.packages = "Orvane"
      )
    }
    for (j in seq_along(tasks)) {
      out[tasks[[j]]$pairs, tasks[[j]]$replicates - from + 1L] <- values[[j]]
    }
  }
  out
}

# The tasks of `n_groups` groups of `per_group` estimates each, in order:
# list(pair (the group), replicates (0 to per_group - 1, relative)). A group
# is cut into runs of consecutive replicates so that a task's sources of
# `size` values each stay within source_values_limit, and, with fewer groups
# than workers, so that every worker gets a part.
estimate_tasks <- function(n_groups, per_group, size, workers) {
  fit <- max(1, floor(source_values_limit / max(1, size)))
  parts <- ceiling(per_group / fit)
  if (is.finite(workers) && n_groups < workers) parts <- max(parts, ceiling(workers / n_groups))
  parts <- min(parts, per_group)
  replicates <- seq_len(per_group) - 1L
  runs <- unname(split(replicates, (replicates * parts) %/% per_group))
  tasks <- vector("list", n_groups * length(runs))
  for (p in seq_len(n_groups)) {
    for (j in seq_along(runs)) {
      tasks[[(p - 1L) * length(runs) + j]] <- list(pair = p, replicates = runs[[j]])
    }
  }
  tasks
}

# One task: the estimates of its replicates of its pairs (which share the
# target and conditions), in one native call; a matrix, one row per pair.
# Replicate 0 is the observed estimate; a surrogate is the prepared source
# (noise included) under its order, standardised again as a series of its
# own (over all its trials). One progress step per estimate follows the call.
estimate_task <- function(task, series, pairs, conditions, settings, test, names, arrows, total,
                          threads, progress) {
  first <- task$pairs[[1]]
  sources <- unlist(lapply(seq_along(task$pairs), function(i) {
    if (!is.null(task$made[[i]])) return(task$made[[i]])
    chunk_sources(series[[pairs[task$pairs[[i]], 1]]], task$replicates, task$orders, test,
                  settings)
  }), recursive = FALSE)
  used <- unique(c(pairs[task$pairs, 1], pairs[first, 2], conditions[[first]]))
  prepared <- list(target = series[[pairs[first, 2]]], conditions = series[conditions[[first]]],
                   raw = stats::setNames(lapply(series[used], unlist), names[used]))
  values <- native_estimates(prepared, settings, sources, threads)$TE
  if (!is.null(progress)) {
    for (p in task$pairs) {
      for (r in task$replicates) {
        progress(message = if (r == 0L) arrows[[p]] else {
          paste0(arrows[[p]], ", surrogate ", r, if (!is.null(total)) paste0("/", total))
        })
      }
    }
  }
  matrix(values, length(task$pairs), length(task$replicates), byrow = TRUE)
}

# The threads of each of `n_tasks` tasks run at once on the workers of the
# plan: the workers that get a task share `threads`, each at least 1.
task_threads <- function(threads, n_tasks, workers = future::nbrOfWorkers()) {
  max(1L, as.integer(threads %/% min(workers, n_tasks)))
}

# A source (a list of trials) at `replicates` (0 the source itself, r > 0
# its surrogate under orders[[j]] for replicates[[j]]), a list.
chunk_sources <- function(observed, replicates, orders, test, settings) {
  lapply(seq_along(replicates), function(j) {
    if (replicates[[j]] == 0L) return(observed)
    ordered_surrogate(observed, orders[[j]], test, settings$normalise)
  })
}
