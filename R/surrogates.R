# Surrogate source series: versions of the source that keep its values (and,
# for "shift" and "block", much of its own dynamics) but break its timing
# relative to the target.

# Circular shifts are drawn from min_shift(n) .. n - min_shift(n): a shift near
# 0 or n would leave the source almost aligned with the target.
min_shift <- function(n) max(1L, as.integer(ceiling(n / 20)))

default_block_length <- function(n) max(1L, min(n %/% 2L, as.integer(round(sqrt(n)))))

# `n` is the length of the series, or of its shortest trial.
check_block_length <- function(block_length, surrogate, n) {
  if (surrogate != "block") {
    if (!is.null(block_length)) {
      abort("`block_length` applies only to surrogate \"block\"; leave it NULL for \"",
            surrogate, "\".")
    }
    return(NULL)
  }
  if (is.null(block_length)) return(default_block_length(n))
  most <- n %/% 2L
  if (!is_number(block_length) || !is.finite(block_length) || block_length < 1 ||
      block_length != round(block_length) || block_length > most) {
    abort("`block_length` must be NULL or a whole number from 1 to ", most,
          " (half the series length, so that there are two blocks at least), not ",
          describe(block_length), ".")
  }
  as.integer(block_length)
}

make_surrogate <- function(y, surrogate, block_length) {
  n <- length(y)
  switch(surrogate,
    shift = {
      m <- min_shift(n)
      d <- m - 1L + sample.int(n - 2L * m + 1L, 1L)
      c(y[-seq_len(d)], y[seq_len(d)])
    },
    shuffle = y[sample.int(n)],
    block = {
      blocks <- split(y, (seq_len(n) - 1L) %/% block_length)
      unlist(blocks[sample.int(length(blocks))], use.names = FALSE)
    }
  )
}

# A surrogate of a source of trials (a list of vectors): "trials" puts the
# trials in a random order in which none stays in its place, so that every
# trial of the target meets the source of another trial; the other kinds work
# within each trial. Standardised again over all trials with `normalise`.
make_trial_surrogate <- function(trials, test, normalise) {
  out <- if (test$surrogate == "trials") {
    trials[derangement(length(trials))]
  } else {
    lapply(trials, make_surrogate, surrogate = test$surrogate, block_length = test$block_length)
  }
  if (normalise) split_trials(standardise(unlist(out)), lengths(out)) else out
}

# A random permutation of 1..n (n >= 2) without fixed points, by rejection:
# about e permutations are drawn on average.
derangement <- function(n) {
  repeat {
    order <- sample.int(n)
    if (all(order != seq_len(n))) return(order)
  }
}
