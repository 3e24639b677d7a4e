# The data of rounding_cases.csv (written by tests/cpp/engine_rounding_test.cpp),
# made in R as the C++ test makes them.

# std::minstd_rand: x <- x * 48271 mod (2^31 - 1), each draw the new state.
# The products stay below 2^47, exact in doubles.
minstd_draws <- function(seed, count) {
  out <- numeric(count)
  s <- seed
  for (i in seq_len(count)) {
    s <- (s * 48271) %% 2147483647
    out[i] <- s
  }
  out
}

# The series of one line of the file, as the C++ test makes them.
rounding_series <- function(case) {
  n <- case$n
  d <- minstd_draws(case$seed, 2 * n)
  a <- d[seq_len(n)]
  b <- d[n + seq_len(n)]
  switch(case$data,
    uniform = {
      x <- a / 2^31
      y <- b / 2^31
    },
    coupled = {
      x <- c(a[1] / 2^31, (3 * b[-n] + a[-1]) / 2^33)
      y <- b / 2^31
    },
    grid = {
      x <- a %% case$levels
      y <- b %% case$levels
    },
    ranks = {
      # Fisher-Yates on 0, ..., n - 1, from the last place down.
      x <- seq_len(n) - 1
      for (i in rev(seq_len(n - 1))) {
        j <- a[i + 1] %% (i + 1)
        x[c(i + 1, j + 1)] <- x[c(j + 1, i + 1)]
      }
      y <- b %% case$levels
    },
    stop("unknown data ", case$data))
  list(X = x[(case$lag + 1):n], Y = y[seq_len(n - case$lag)])
}

# The 16 hex digits of a double's bits, most significant first.
double_bits <- function(v) paste(writeBin(v, raw(), endian = "big"), collapse = "")
