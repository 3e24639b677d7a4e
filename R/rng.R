# The random-number state of a call: seeding it for a stretch of code, and the
# streams from which the estimates and network targets draw, so that results
# depend on the seed alone.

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

# The L'Ecuyer-CMRG streams of a call's estimates, taken from the current
# random-number state in the main process, so that the surrogates depend
# neither on the plan nor on how the estimates are cut into tasks or spread
# over threads: an environment holding the stream that comes next and its
# number, from which next_streams() makes them a few at a time. They are the
# streams future.apply gives the elements of a call with future.seed = TRUE,
# as each estimate was once an element of its own, so a seed gives the
# surrogates it gave then: the start is the current state when it is of kind
# L'Ecuyer-CMRG, otherwise the state that switching to that kind seeds from
# it (the kind is put back right after); estimate i draws from the first
# substream of stream i. The current stream then moves on by two draws, as it
# did then, so that what a caller draws after a call stays the same too. With
# no state yet, a first draw starts the stream of the current kind, as any use
# of random numbers would.
new_streams <- function() {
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
  streams <- new.env(parent = emptyenv())
  streams$state <- start
  streams$index <- 1
  streams
}

# The first substreams of streams `index` to `index + count - 1` (no earlier
# than the next one not yet made).
next_streams <- function(streams, index, count) {
  while (streams$index < index) {
    streams$state <- parallel::nextRNGStream(streams$state)
    streams$index <- streams$index + 1
  }
  out <- vector("list", count)
  for (i in seq_len(count)) {
    out[[i]] <- parallel::nextRNGSubStream(streams$state)
    streams$state <- parallel::nextRNGStream(streams$state)
  }
  streams$index <- streams$index + count
  out
}

# One stream for each of the `count` estimates of a call (see new_streams()).
estimate_streams <- function(count) next_streams(new_streams(), 1, count)

# The orders (draw_order()) of surrogates `replicates` (consecutive), each
# drawn under its stream, the (r + 1)-th; the caller's state is put back.
stream_orders <- function(streams, replicates, trial_lengths, test) {
  states <- next_streams(streams, replicates[[1]] + 1L, length(replicates))
  env <- globalenv()
  with_seed(states[[1]], lapply(states, function(state) {
    assign(".Random.seed", state, envir = env)
    draw_order(trial_lengths, test)
  }))
}

# The random draws of one target come from its own stream, which moves on
# from draw to draw: an environment holding the generator's state.
new_stream <- function(state) {
  stream <- new.env(parent = emptyenv())
  stream$state <- state
  stream
}
