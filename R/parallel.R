# Running many estimates through future.apply: the plan is the caller's (set
# with future::plan()), so the same call runs sequentially, on local worker
# processes or on a cluster. The native routine is not reentrant, so the work is
# spread over R processes only, never threads.

need_future_apply <- function(fun) {
  if (!requireNamespace("future.apply", quietly = TRUE)) {
    abort(fun, "() runs its estimates through the future.apply package, which is not ",
          "installed; install it with install.packages(\"future.apply\").")
  }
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
# progressr, when it is installed, for the caller's progressr::with_progress().
run_tasks <- function(n, task, args, random, seed = NULL, fun) {
  need_future_apply(fun)
  progress <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = n)
  }
  with_seed(seed, future.apply::future_lapply(
    seq_len(n), run_task, task = task, args = args, progress = progress,
    future.seed = random, future.packages = "Orvane"
  ))
}

run_task <- function(i, task, args, progress) {
  value <- do.call(task, c(list(i), args))
  if (!is.null(progress)) progress()
  value
}
