# The installed package against rounding_cases.csv, bit for bit. The file holds
# the estimates of the C++ test build (tests/cpp/engine_rounding_test.cpp, which
# compares itself with it too), so a build that rounds one operation otherwise
# fails here or there, whichever of the two it is.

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

test_that("the generator is std::minstd_rand", {
  # The standard fixes its 10000th draw from the default seed 1.
  expect_identical(minstd_draws(1, 10000)[10000], 399268537)
})

test_that("every estimate has the bits that the C++ build gives", {
  cases <- utils::read.csv(test_path("rounding_cases.csv"), colClasses = "character")
  expect_gt(nrow(cases), 100)
  expect_setequal(unique(cases$method), c("MI_diff", "Correlation"))
  numbers <- c("embedding", "k", "radius", "levels", "n", "seed", "lag")
  cases[numbers] <- lapply(cases[numbers], as.numeric)

  mismatches <- character()
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    s <- rounding_series(case)
    te <- native(s$X, s$Y, case$embedding, case$k, case$method, case$radius)
    if (!identical(double_bits(te), case$bits)) {
      mismatches <- c(mismatches, sprintf("line %d (%s): %s %.17g, expected %s %s", i + 1,
                                          paste(case[1:9], collapse = ","), double_bits(te), te,
                                          case$bits, case$value))
    }
  }
  expect(length(mismatches) == 0,
         paste0(length(mismatches), " of ", nrow(cases), " estimates differ:\n",
                paste(utils::head(mismatches, 20), collapse = "\n")))
})
