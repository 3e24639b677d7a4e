# The input checks: every series, condition and trial that cannot be used, and
# missing values and lengths that leave too few points, stop with a message
# that names them, before the native routine runs; every function takes the
# same kinds of input. The messages are pinned here; those of the other
# arguments are in test-checks.R.

# Ten distinct values each.
x <- hostile_x
y <- hostile_y

test_that("transfer_entropy() names the bad series", {
  frame <- data.frame(when = as.Date("2020-01-01") + 0:9, x = x, kind = factor(x > 0.5))
  expect_snapshot(error = TRUE, transfer_entropy(as.character(x), y))
  expect_snapshot(error = TRUE, transfer_entropy(x, list(1, 2)))
  expect_snapshot(error = TRUE, transfer_entropy(x, NULL))
  expect_snapshot(error = TRUE, transfer_entropy(x > 0.5, y))
  expect_snapshot(error = TRUE, transfer_entropy(cbind(x, y), y))
  expect_snapshot(error = TRUE, transfer_entropy(frame["x"], y))
  expect_snapshot(error = TRUE, transfer_entropy(frame[c("x", "x")], y))
  expect_snapshot(error = TRUE, transfer_entropy(frame$when, y))
  expect_snapshot(error = TRUE, transfer_entropy(x, frame$kind))
  expect_snapshot(error = TRUE, transfer_entropy(x, y[-1]))
  expect_snapshot(error = TRUE, transfer_entropy(replace(x, 4, NA), y))
  expect_snapshot(error = TRUE, transfer_entropy(x, replace(y, c(2, 3, 5, 7, 8, 9), NA)))
  expect_snapshot(error = TRUE, transfer_entropy(x, replace(y, c(2, 9), c(Inf, -Inf))))
  expect_snapshot(error = TRUE, transfer_entropy(x, rep(2, 10)))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, embedding = 5, lag = 10))
  expect_snapshot(error = TRUE, transfer_entropy(numeric(0), numeric(0)))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, embedding = 3, lag = 7))
})

test_that("the conditions, trials and missing points that do not fit are named", {
  z <- c(0.33, 0.91, 0.12, 0.58, 0.74, 0.05, 0.49, 0.86, 0.27, 0.63)
  long <- function(n) sin(seq_len(n) * 1.7) + seq_len(n) / n
  frame <- data.frame(a = z, b = as.character(z))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "KSG", condition = z[-1]))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "KSG", condition = frame))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "KSG",
                                                 condition = list(a = z, b = letters[1:10])))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "KSG",
                                                 condition = replace(z, 2, NA)))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, source_embedding = 3, source_delay = 4))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "KSG", condition = z,
                                                 condition_embedding = 3, condition_delay = 2,
                                                 condition_lag = 3))
  expect_snapshot(error = TRUE, transfer_entropy(replace(x, 1:7, NA), y, na = "omit_points"))
  expect_snapshot(error = TRUE, transfer_entropy(rep(NA_real_, 10), y, na = "omit_points"))
  # Trials.
  expect_snapshot(error = TRUE, transfer_entropy(list(x, y), list(y)))
  expect_snapshot(error = TRUE, transfer_entropy(list(x, y), list(y, x[-1])))
  expect_snapshot(error = TRUE, transfer_entropy(list(x, "a"), list(y, x)))
  expect_snapshot(error = TRUE, transfer_entropy(list(), list()))
  expect_snapshot(error = TRUE, transfer_entropy(list(x, x[1]), list(y, y[1])))
  expect_snapshot(error = TRUE, transfer_entropy(list(x, replace(y, 3, NA)), list(y, x)))
  expect_snapshot(error = TRUE, transfer_entropy(list(long(40), long(30)), list(y = long(40) + 1,
                                                 long(30) + 2), method = "KSG",
                                                 condition = z))
  expect_snapshot(error = TRUE, transfer_entropy(list(long(40), long(30)), list(long(40) + 1,
                                                 long(30) + 2), method = "KSG",
                                                 condition = list(long(40), long(20))))
  expect_snapshot(error = TRUE, transfer_entropy(list(long(40), long(30)), list(long(40) + 1,
                                                 long(30) + 2), method = "KSG",
                                                 condition = list(cbind(a = long(40)),
                                                                  cbind(b = long(30)))))
  expect_snapshot(error = TRUE, te_test(list(long(40), long(30)), list(long(40) + 1,
                                        long(30) + 2), surrogate = "trials"))
  expect_snapshot(error = TRUE, te_test(long(40), long(40) + 1, surrogate = "trials"))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y, w = replace(z, 2:8, NA)), k = 2,
                                            na = "omit_points"))
  # Time series conditions of time series, paired by time.
  monthly <- ts(long(40), start = 2000, frequency = 12)
  expect_snapshot(error = TRUE, transfer_entropy(monthly, monthly + 1, method = "KSG",
                                                 condition = ts(z, frequency = 4)))
  expect_snapshot(error = TRUE, transfer_entropy(monthly, monthly + 1, method = "KSG",
                                                 condition = ts(z, start = 2010, frequency = 12)))
})

test_that("te_test() names the bad series", {
  expect_snapshot(error = TRUE, te_test(x, y[1:5]))
  expect_snapshot(error = TRUE, te_test(rep(1, 10), y))
  # A constant target after pairing two ts by time.
  expect_snapshot(error = TRUE, te_test(ts(x, start = 2000), ts(c(rep(1, 10), y), start = 2000)))
})

test_that("te_pairwise() names the bad data", {
  expect_snapshot(error = TRUE, te_pairwise(x))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x)))
  expect_snapshot(error = TRUE, te_pairwise(data.frame(x = x, y = as.character(y))))
  expect_snapshot(error = TRUE, te_pairwise(data.frame(x = x, day = as.Date("2020-01-01") + 0:9)))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, replace(y, 3, NA))))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, flat = 1)))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y), lag = 10))
})

test_that("every function accepts the same kinds of input, or refuses them with one message", {
  set.seed(2)
  m <- matrix(rnorm(360), 120, 3, dimnames = list(NULL, c("a", "b", "c")))
  m[-1, "b"] <- m[-1, "b"] + m[-120, "a"]
  holed <- replace(m, 7, NA)
  halves <- function(j) list(m[1:60, j], m[61:120, j])
  # The functions of a pair take the source and the target, those of a
  # network the data.
  pair <- list(
    transfer_entropy = function(s, t, ...) transfer_entropy(s, t, method = "KSG", ...),
    te_test = function(s, t, ...) te_test(s, t, method = "KSG", n_surrogates = 3, seed = 1, ...))
  network <- list(
    te_pairwise = function(d, ...) te_pairwise(d, method = "KSG", ...),
    te_network = function(d, ...) te_network(d, max_lag = 1, n_surrogates = 3, seed = 1, ...))
  kinds <- list(
    vector = list(pair = list(m[, "a"], m[, "b"]), network = list(m[, "a"])),
    matrix = list(pair = list(m[, 1:2], m[, "b"]), network = list(m)),
    `data frame` = list(pair = list(as.data.frame(m), m[, "b"]),
                        network = list(as.data.frame(m))),
    ts = list(pair = list(ts(m[, "a"]), ts(m[, "b"])), network = list(ts(m))),
    trials = list(pair = list(halves("a"), halves("b")),
                  network = list(list(m[1:60, ], m[61:120, ]))),
    `NA` = list(pair = list(holed[, "a"], holed[, "b"]), network = list(holed)),
    `NA left out` = list(pair = list(holed[, "a"], holed[, "b"], na = "omit_points"),
                         network = list(holed, na = "omit_points")))
  outcome <- function(f, args) {
    tryCatch({
      do.call(f, args)
      "accepted"
    }, error = conditionMessage)
  }
  got <- sapply(names(kinds), function(kind) {
    c(vapply(pair, outcome, "", args = kinds[[kind]]$pair),
      vapply(network, outcome, "", args = kinds[[kind]]$network))
  })
  missing <- paste0(" has 1 missing value (NA or NaN), at position 7; use `na = ",
                    "\"omit_points\"` to leave out the points that touch them, trim the ",
                    "series to a stretch without them (for example with stats::na.omit() or ",
                    "stats::window()) or fill them in first.")
  not_data <- paste0("`data` must be a numeric matrix or a data frame of numeric columns, ",
                     "not a double vector of length 120.")
  expected <- cbind(
    vector = c("accepted", "accepted", not_data, not_data),
    matrix = c(rep("`source` must be a numeric vector, not a double matrix.", 2),
               "accepted", "accepted"),
    `data frame` = c(rep("`source` must be a numeric vector, not a data frame.", 2),
                     "accepted", "accepted"),
    ts = rep("accepted", 4),
    trials = rep("accepted", 4),
    `NA` = c(rep(paste0("`source` (s)", missing), 2),
           rep(paste0("column \"a\" of `data`", missing), 2)),
    `NA left out` = rep("accepted", 4))
  rownames(expected) <- c(names(pair), names(network))
  expect_identical(got, expected)
})
