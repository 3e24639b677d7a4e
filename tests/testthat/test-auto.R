# embedding = "auto" and lag = "auto": the chosen target past and source lag,
# and a test that accounts for the choice of the lag.

# x[t] = 0.4 x[t - 1] + 0.4 x[t - 3] + noise, driven by y at lag `lag`.
ar13_pair <- function(n = 1500, lag = 1, coupling = 0, seed = 3) {
  set.seed(seed)
  y <- rnorm(n)
  e <- rnorm(n)
  x <- numeric(n)
  for (t in 4:n) {
    x[t] <- 0.4 * x[t - 1] + 0.4 * x[t - 3] + e[t] + if (t > lag) coupling * y[t - lag] else 0
  }
  list(x = x, y = y)
}

test_that("the target past of an autoregression on lags 1 and 3 is 1, 3, from the target alone", {
  d <- ar13_pair()
  before <- rng_state()
  te <- transfer_entropy(d$y, d$x, method = "KSG", embedding = "auto")
  expect_identical(rng_state(), before)
  expect_identical(te$target_past, c(1L, 3L))
  expect_identical(te$embedding, 1L)
  # Lag 3 is a condition on the target's own series.
  expect_identical(te$estimate,
                   transfer_entropy(d$y, d$x, method = "KSG", condition = d$x,
                                    condition_lag = 3)$estimate)
  # Another source, the same past.
  expect_identical(transfer_entropy(rnorm(1500), d$x, method = "KSG",
                                    embedding = "auto")$target_past, c(1L, 3L))
  # The methods without conditions take every lag up to the largest.
  mi <- transfer_entropy(d$y, d$x, method = "MI_diff", embedding = "auto")
  expect_identical(mi$target_past, 1:3)
  expect_identical(mi$estimate, transfer_entropy(d$y, d$x, method = "MI_diff",
                                                 embedding = 3)$estimate)
  # A given embedding keeps its lags.
  expect_identical(transfer_entropy(d$y, d$x, method = "KSG", embedding = 2,
                                    target_delay = 2)$target_past, c(1L, 3L))
  expect_identical(transfer_entropy(d$y, d$x, method = "KSG", embedding = "auto",
                                    max_embedding = 1)$target_past, 1L)
})

test_that("lag = \"auto\" finds the delay of the coupling and keeps the scan", {
  d <- ar13_pair(lag = 3, coupling = 0.8)
  te <- transfer_entropy(d$y, d$x, method = "KSG", lag = "auto")
  expect_identical(te$lag, 3L)
  expect_s3_class(te$lag_scan, "orvane_lag_scan")
  expect_identical(te$lag_scan$lag, 1:5)
  expect_identical(te$estimate, max(te$lag_scan$estimate))
  at3 <- transfer_entropy(d$y, d$x, method = "KSG", lag = 3)
  expect_identical(te$estimate, at3$estimate)
  expect_identical(te$n_points, at3$n_points)
  expect_identical(te$lag_scan$n_points, 1500L - c(1L, 2L, 3L, 4L, 5L))
})

test_that("te_test() with lag = \"auto\" tests the largest estimate against the largest of each surrogate", {
  d <- ar13_pair(n = 600, lag = 2, coupling = 0.5)
  cases <- list(list(method = "KSG", embedding = 1), list(method = "MI_diff", embedding = 2))
  for (case in cases) {
    auto <- do.call(te_test, c(list(d$y, d$x, lag = "auto", max_lag = 3, n_surrogates = 9,
                                    seed = 4), case))
    each <- sapply(1:3, function(u) {
      do.call(te_test, c(list(d$y, d$x, lag = u, n_surrogates = 9, seed = 4), case))$surrogates
    })
    expect_identical(auto$surrogates, apply(each, 1, max))
    expect_identical(auto$te$lag, 2L)
    expect_identical(auto$estimate, max(auto$te$lag_scan$estimate))
  }
  # Without a seed, every lag meets the same surrogates too.
  set.seed(8)
  unseeded <- te_test(d$y, d$x, method = "KSG", lag = "auto", max_lag = 3, n_surrogates = 9)
  after <- rng_state()
  each <- sapply(1:3, function(u) {
    set.seed(8)
    te_test(d$y, d$x, method = "KSG", lag = u, n_surrogates = 9)$surrogates
  })
  expect_identical(unseeded$surrogates, apply(each, 1, max))
  expect_identical(after, rng_state())
  # The target past is the one transfer_entropy() chooses.
  past <- te_test(d$y, d$x, method = "KSG", embedding = "auto", n_surrogates = 9, seed = 1)
  expect_identical(past$te$target_past, c(1L, 3L))
  expect_identical(past$estimate, transfer_entropy(d$y, d$x, method = "KSG",
                                                   embedding = "auto")$estimate)
})

test_that("te_pairwise() chooses each target's past once and each pair's lag as te_test() does", {
  d <- ar13_pair(n = 600, lag = 2, coupling = 0.5)
  data <- cbind(x = d$x, y = d$y)
  net <- te_pairwise(data, method = "KSG", embedding = "auto", lag = "auto", max_lag = 3,
                     test = TRUE, n_surrogates = 9, seed = 2)
  expect_identical(net$target_past$x, c(1L, 3L))
  expect_identical(net$lag["y", "x"], 2L)
  one <- te_test(d$y, d$x, method = "KSG", embedding = "auto", lag = "auto", max_lag = 3,
                 n_surrogates = 9, seed = 2)
  expect_identical(net$te["y", "x"], one$estimate)
  expect_identical(unname(net$surrogates["y", "x", ]), one$surrogates)
  expect_identical(unname(net$lag_scan["y", "x", ]), one$te$lag_scan$estimate)
  # Missing values left out, as transfer_entropy() leaves them out.
  gappy <- replace(data, cbind(c(50, 400), c(1, 2)), NA)
  omitted <- te_pairwise(gappy, method = "KSG", embedding = "auto", lag = "auto", max_lag = 3,
                         na = "omit_points")
  expect_identical(omitted$te["y", "x"],
                   transfer_entropy(gappy[, "y"], gappy[, "x"], method = "KSG",
                                    embedding = "auto", lag = "auto", max_lag = 3,
                                    na = "omit_points")$estimate)
  frame <- as.data.frame(net)
  expect_identical(frame$lag, c(net$lag["x", "y"], 2L))
  expect_identical(frame$target_past, c("1", "1, 3")[match(frame$target, c("y", "x"))])
})

test_that("the print shows the chosen past and lag", {
  d <- ar13_pair(lag = 3, coupling = 0.8)
  expect_snapshot({
    print(transfer_entropy(d$y, d$x, method = "KSG", embedding = "auto", lag = "auto"))
    print(te_pairwise(cbind(x = d$x, y = d$y), method = "KSG", embedding = "auto",
                      lag = "auto", max_lag = 4), digits = 2)
  })
})

test_that("the settings of the choice are checked", {
  d <- coupled_pair()
  expect_snapshot(error = TRUE, {
    transfer_entropy(d$y, d$x, embedding = "Auto")
    transfer_entropy(d$y, d$x, lag = "max")
    transfer_entropy(d$y, d$x, embedding = "auto", max_embedding = 0)
    transfer_entropy(d$y, d$x, lag = "auto", max_lag = 2.5)
    transfer_entropy(d$y, d$x, max_embedding = 3)
    te_test(d$y, d$x, max_lag = 3)
    transfer_entropy(d$y, d$x, embedding = "auto", target_delay = 2)
    transfer_entropy(d$y, d$x, lag = "auto", max_lag = 299)
  })
})

test_that("the lag scan plots", {
  d <- ar13_pair(lag = 3, coupling = 0.8)
  te <- transfer_entropy(d$y, d$x, method = "KSG", lag = "auto")
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 600, height = 450)
  on.exit(unlink(file))
  expect_invisible(plot(te$lag_scan))
  grDevices::dev.off()
  expect_gt(file.size(file), 0)
})

test_that("an estimate that is not finite at a scanned lag is an error, not a choice", {
  set.seed(3)
  y <- rpois(300, 3)
  x <- c(0, rpois(299, y[-300]))
  expect_snapshot(error = TRUE, {
    suppressWarnings(transfer_entropy(y, x, method = "Correlation", noise = 0, lag = "auto",
                                      max_lag = 2))
    suppressWarnings(te_test(y, x, method = "Correlation", noise = 0, lag = "auto",
                             max_lag = 2, n_surrogates = 5, seed = 1))
  })
})
