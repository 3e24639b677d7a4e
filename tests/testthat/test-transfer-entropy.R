# transfer_entropy(): the native estimate on lag-aligned series, the pairing of
# values, native errors, the random-number stream.

pair <- coupled_pair()
x <- pair$x
y <- pair$y
n <- length(x)

test_that("the estimate is the native routine's on the lag-aligned series", {
  cases <- list(
    list(list(), list()),
    list(list(embedding = 2, k = 3), list(embedding = 2, k = 3)),
    list(list(method = "Correlation"), list(method = "Correlation")),
    list(list(method = "correlation", radius = 0.5), list(method = "Correlation", radius = 0.5)),
    list(list(safety_check = TRUE), list(check = TRUE))
  )
  for (lag in c(1, 3)) {
    for (case in cases) {
      wrapped <- do.call(transfer_entropy, c(list(x, y, lag = lag), case[[1]]))
      direct <- do.call(native, c(list(x[lag:n], y[1:(n - lag + 1)]), case[[2]]))
      expect_identical(wrapped$estimate, direct, info = paste(lag, deparse(case[[1]])))
      e <- if (is.null(case[[1]]$embedding)) 1L else case[[1]]$embedding
      expect_equal(wrapped$n_points, n - lag + 1 - e)
    }
  }
})

test_that("lag u pairs x[t] and its history with y[t - u]", {
  x <- 101:108
  y <- 1:8
  aligned <- Orvane:::align_lag(x, y, 3)
  # The native embedding: point i holds X[j + 1], X[j], ..., X[j - e + 1], Y[j]
  # with j = e - 1 + i, counted from 0.
  e <- 2
  points <- t(sapply(seq_len(length(aligned$x) - e), function(i) {
    j <- e - 1 + i  # 1-based: X[j + 1] is the predicted value
    c(aligned$x[j + 1], aligned$x[j:(j - e + 1)], aligned$y[j])
  }))
  # t = 5..8: (x[t], x[t - 1], x[t - 2], y[t - 3])
  expected <- rbind(c(105, 104, 103, 2), c(106, 105, 104, 3), c(107, 106, 105, 4),
                    c(108, 107, 106, 5))
  expect_equal(unname(points), expected)
  settings <- Orvane:::te_settings(embedding = e, k = 3, lag = 3)
  expect_identical(Orvane:::check_points(8L, settings), nrow(expected))
})

test_that("a source that acts with a delay of 3 shows at lag 3", {
  set.seed(7)
  y <- rnorm(600)
  x <- c(0, 0, 0, 0.9 * y[1:597]) + rnorm(600, sd = 0.3)
  by_lag <- sapply(1:5, function(u) transfer_entropy(x, y, lag = u)$estimate)
  expect_identical(which.max(by_lag), 3L)
  expect_gt(by_lag[[3]], 0.5)
  expect_lt(max(abs(by_lag[-3])), 0.1)
})

test_that("errors of the native routine reach the caller unchanged", {
  # A target of two values: neighbours share the future value.
  few_x <- rep(c(1, 2), 5)
  few_y <- c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3)
  cases <- list(
    list(list(k = 1), "There is a problem in the data. Please run the program with safety check."),
    list(list(k = 1, safety_check = TRUE),
         "Points with same coordinates in the XK tree (add noise).")
  )
  for (case in cases) {
    e <- tryCatch(do.call(transfer_entropy, c(list(few_x, few_y), case[[1]])), error = identity)
    expect_identical(class(e), c("std::invalid_argument", "C++Error", "error", "condition"))
    expect_identical(conditionMessage(e), case[[2]])
  }
})

test_that("the result carries the unit, the labels and the settings", {
  mi <- transfer_entropy(x, y)
  cs <- transfer_entropy(pair$y, pair$x, method = "Correlation", radius = 0.3, lag = 2)
  expect_s3_class(mi, "orvane_te")
  expect_identical(mi[c("unit", "source", "target", "method", "n")],
                   list(unit = "nats", source = "y", target = "x", method = "MI_diff", n = n))
  expect_identical(cs[c("unit", "source", "target", "radius", "lag")],
                   list(unit = "bits", source = "pair$x", target = "pair$y", radius = 0.3,
                        lag = 2L))
})

test_that("transfer_entropy() draws no random numbers", {
  set.seed(11)
  before <- rng_state()
  transfer_entropy(x, y)
  transfer_entropy(x, y, method = "Correlation", lag = 2)
  expect_identical(rng_state(), before)

  rm(".Random.seed", envir = globalenv())
  transfer_entropy(x, y)
  expect_null(rng_state())
  set.seed(11)
})
