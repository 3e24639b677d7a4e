# Surrogate source series: versions of the source that keep its values (and,
# for "shift" and "block", much of its own dynamics) but break its timing
# relative to the target. The draws of te_test() and te_pairwise() and those
# of each round of te_network(), and the p-value of a test against them.

# Circular shifts are drawn from min_shift(n) .. n - min_shift(n): a shift near
# 0 or n would leave the source almost aligned with the target.
min_shift <- function(n) max(1L, as.integer(ceiling(n / 20)))

# A circular shift of a series of `n` values; the positions of a series of `n`
# values shifted by it (its first `shift` values moved to its end), and a
# series `y` so shifted.
draw_shift <- function(n) {
  m <- min_shift(n)
  m - 1L + sample.int(n - 2L * m + 1L, 1L)
}

shift_index <- function(n, shift) c(seq.int(shift + 1L, length.out = n - shift), seq_len(shift))

shifted <- function(y, shift) y[shift_index(length(y), shift)]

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

# A surrogate is drawn in two steps: its order (the random part, which
# depends only on the lengths of the trials, so that one draw serves every
# series of the same length) and the order applied to a series.
draw_order <- function(trial_lengths, test) {
  if (test$surrogate == "trials") return(derangement(length(trial_lengths)))
  lapply(trial_lengths, function(n) {
    switch(test$surrogate,
      shift = draw_shift(n),
      shuffle = sample.int(n),
      block = sample.int((n + test$block_length - 1L) %/% test$block_length)
    )
  })
}

apply_order <- function(y, order, surrogate, block_length) {
  switch(surrogate,
    shift = shifted(y, order),
    shuffle = y[order],
    block = {
      blocks <- split(y, (seq_along(y) - 1L) %/% block_length)
      unlist(blocks[order], use.names = FALSE)
    }
  )
}

make_surrogate <- function(y, surrogate, block_length) {
  test <- list(surrogate = surrogate, block_length = block_length)
  apply_order(y, draw_order(length(y), test)[[1]], surrogate, block_length)
}

# A surrogate of a source of trials (a list of vectors) under `order` (of
# draw_order()): "trials" puts the trials in a random order in which none
# stays in its place, so that every trial of the target meets the source of
# another trial; the other kinds work within each trial. Standardised again
# over all trials with `normalise`.
ordered_surrogate <- function(trials, order, test, normalise) {
  out <- if (test$surrogate == "trials") {
    trials[order]
  } else {
    lapply(seq_along(trials), function(r) {
      apply_order(trials[[r]], order[[r]], test$surrogate, test$block_length)
    })
  }
  if (normalise) split_trials(standardise(unlist(out)), lengths(out)) else out
}

make_trial_surrogate <- function(trials, test, normalise) {
  ordered_surrogate(trials, draw_order(lengths(trials), test), test, normalise)
}

# A random permutation of 1..n (n >= 2) without fixed points, by rejection:
# about e permutations are drawn on average.
derangement <- function(n) {
  repeat {
    order <- sample.int(n)
    if (all(order != seq_len(n))) return(order)
  }
}

# The p-value of an observed statistic against its surrogates: the share of
# the surrogates and the observed value together that reach the observed one.
surrogate_p <- function(observed, surrogates) {
  (1 + sum(surrogates >= observed)) / (1 + length(surrogates))
}

# Whether surrogates swap whole trials: trials of one length, enough of them
# for n_surrogates orders without a fixed point to differ (the derangements
# of m trials number about m!/e).
swaps_trials <- function(trial_lengths, n_surrogates) {
  m <- length(trial_lengths)
  if (m < 2 || any(trial_lengths != trial_lengths[[1]])) return(FALSE)
  round(factorial(m) / exp(1)) >= n_surrogates
}

# n surrogate orders: permutations of each trial's times, circular shifts of
# each trial, or permutations of the trials.
draw_orders <- function(stream, n, plan) {
  with_seed(stream$state, {
    orders <- lapply(seq_len(n), function(i) {
      if (plan$swap_trials) {
        derangement(length(plan$trial_lengths))
      } else if (plan$surrogate == "shift") {
        lapply(plan$trial_lengths, draw_shift)
      } else {
        lapply(plan$trial_lengths, sample.int)
      }
    })
    stream$state <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
    orders
  })
}

permute_series <- function(trials, order, plan) {
  if (plan$swap_trials) return(trials[order])
  if (plan$surrogate == "shift") {
    return(lapply(seq_along(trials), function(r) shifted(trials[[r]], order[[r]])))
  }
  lapply(seq_along(trials), function(r) trials[[r]][order[[r]]])
}

# A function that makes the surrogates of a series (a list of trials) under
# `orders`, as permute_series() makes each. For one trial, as most data come,
# the positions of all surrogates are taken once, so that a series needs one
# subscript and a split rather than a call per surrogate.
surrogate_maker <- function(orders, plan) {
  index <- surrogate_index(orders, plan)
  if (is.null(index)) {
    return(function(trials) lapply(orders, permute_series, trials = trials, plan = plan))
  }
  group <- factor(rep(seq_along(orders), each = nrow(index)), levels = seq_along(orders))
  function(trials) lapply(unname(split(trials[[1]][index], group)), list)
}

# The positions of the surrogates of a series of one trial under `orders`, one
# column each, as permute_series() takes them; NULL where the surrogates
# swap trials, the data have several trials, or there are none.
surrogate_index <- function(orders, plan) {
  if (plan$swap_trials || length(plan$trial_lengths) != 1L || !length(orders)) return(NULL)
  n <- plan$trial_lengths[[1]]
  index <- vapply(orders, function(o) {
    if (plan$surrogate == "shift") shift_index(n, o[[1]]) else o[[1]]
  }, integer(n))
  matrix(index, nrow = n)
}
