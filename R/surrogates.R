# Surrogate source series: versions of the source that keep its values (and,
# for "shift" and "block", much of its own dynamics) but break its timing
# relative to the target.

# Circular shifts are drawn from min_shift(n) .. n - min_shift(n): a shift near
# 0 or n would leave the source almost aligned with the target.
min_shift <- function(n) max(1L, as.integer(ceiling(n / 20)))

default_block_length <- function(n) max(1L, min(n %/% 2L, as.integer(round(sqrt(n)))))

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
