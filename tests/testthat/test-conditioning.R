# What the "KSG" estimates and their tests say on series of known structure:
# conditioning removes an indirect link, independent series give about 0, a
# linear Gaussian coupling its analytic transfer entropy; the surrogates of
# conditioned and trial data.

# z drives y one step later and x two steps later; y does not act on x, yet
# y[t - 1] tells about x[t] through z[t - 2].
common_driver <- function(n = 1500, seed = 3) {
  set.seed(seed)
  z <- rnorm(n)
  y <- c(0, 0.8 * z[-n]) + rnorm(n, sd = 0.5)
  x <- c(0, 0, 0.8 * z[-(n - 0:1)]) + rnorm(n, sd = 0.5)
  list(x = x, y = y, z = z)
}

test_that("conditioning on the common driver removes the indirect link", {
  d <- common_driver()
  plain <- te_test(d$y, d$x, method = "KSG", n_surrogates = 39, seed = 1)
  expect_gt(plain$estimate, 0.1)
  expect_identical(plain$p_value, 1 / 40)
  # The condition's history of 2 holds z[t - 1], the value that x[t + 1]
  # depends on.
  given <- te_test(d$y, d$x, method = "KSG", condition = d$z, condition_embedding = 2,
                   n_surrogates = 39, seed = 1)
  expect_lt(abs(given$estimate), 0.02)
  expect_gt(given$p_value, 0.05)
  expect_identical(given$te$conditions, "d$z")
  expect_identical(given$estimate, transfer_entropy(d$y, d$x, method = "KSG", condition = d$z,
                                                    condition_embedding = 2)$estimate)
  # The network conditioned on the others keeps the direct links only (z acts
  # on x two steps later: a source history of 2 holds that value; y, a noisy
  # copy of it, takes part of its information).
  network <- te_pairwise(cbind(x = d$x, y = d$y, z = d$z), method = "KSG", condition = "others",
                         source_embedding = 2, condition_embedding = 2)
  expect_gt(network$te["z", "x"], 0.1)
  expect_gt(network$te["z", "y"], 0.3)
  indirect <- network$te[cbind(c("y", "x", "x", "y"), c("x", "y", "z", "z"))]
  expect_lt(max(abs(indirect)), 0.03)
})

test_that("te_pairwise() conditioned on the others is transfer_entropy() given them", {
  set.seed(8)
  data <- cbind(a = rnorm(150), b = rnorm(150), c = rnorm(150), d = rnorm(150))
  network <- te_pairwise(data, method = "KSG", condition = "others", condition_lag = 2)
  for (i in 1:4) for (j in setdiff(1:4, i)) {
    given <- transfer_entropy(data[, i], data[, j], method = "KSG",
                              condition = data[, -c(i, j)], condition_lag = 2)
    expect_identical(network$te[i, j], given$estimate, info = paste(i, j))
  }
  expect_identical(network$condition, "others")
  expect_snapshot(print(network, digits = 2))
})

test_that("\"KSG\" gives about 0 for independent series and the analytic value of a linear coupling", {
  set.seed(5)
  n <- 2000
  expect_lt(abs(transfer_entropy(rnorm(n), rnorm(n), method = "KSG")$estimate), 0.02)
  # x[t] = 0.5 x[t - 1] + b y[t - 1] + e[t], with y and e white, var(e) = 1:
  # given x[t - 1], the residual variance is b^2 + 1 without y and 1 with it.
  for (b in c(0.5, 1)) {
    y <- rnorm(n)
    x <- numeric(n)
    e <- rnorm(n)
    for (t in 2:n) x[t] <- 0.5 * x[t - 1] + b * y[t - 1] + e[t]
    analytic <- 0.5 * log(b^2 + 1)
    expect_equal(transfer_entropy(y, x, method = "KSG")$estimate, analytic, tolerance = 0.04 /
                   analytic, info = paste("b =", b))
    expect_equal(transfer_entropy(y, x, method = "KSG", theiler = 5)$estimate, analytic,
                 tolerance = 0.04 / analytic)
  }
})

test_that("surrogates of a conditioned estimate change the source only", {
  d <- common_driver(n = 200)
  prepared <- lapply(d, Orvane:::prepare_series, settings = Orvane:::te_settings())
  seen <- list()
  # The routine of the observed and surrogate sources replaced by one that
  # records what it is given.
  original <- Orvane:::call_sources
  on.exit(assignInNamespace("call_sources", original, "Orvane"))
  assignInNamespace("call_sources", function(target, sources, conditions, settings) {
    for (source in sources) {
      seen[[length(seen) + 1]] <<- list(target = target, source = source, conditions = conditions)
    }
    list(TE = numeric(length(sources)), n_points = rep(1L, length(sources)))
  }, "Orvane")
  te_test(d$y, d$x, method = "KSG", condition = d$z, n_surrogates = 3, seed = 1)
  expect_length(seen, 4)
  for (call in seen) {
    expect_identical(call$target, list(prepared$x))
    expect_identical(call$conditions, list(list(prepared$z)))
    # The surrogate is standardised again, which undoes the scale of the noise.
    expect_equal(sort(call$source[[1]]), sort(prepared$y), tolerance = 1e-7)
  }
  expect_identical(seen[[1]]$source, list(prepared$y))
  expect_false(identical(seen[[2]]$source, seen[[1]]$source))
})

test_that("trial surrogates swap whole trials, the others work within each trial", {
  trials <- list(1:5, 11:15, 21:25)
  test <- list(surrogate = "trials")
  set.seed(1)
  for (i in 1:20) {
    swapped <- Orvane:::make_trial_surrogate(trials, test, normalise = FALSE)
    expect_setequal(swapped, trials)
    expect_false(any(mapply(identical, swapped, trials)))
  }
  shuffled <- Orvane:::make_trial_surrogate(trials, list(surrogate = "shuffle"), FALSE)
  expect_identical(lapply(shuffled, sort), trials)

  d <- common_driver(n = 600)
  source <- split(d$y, rep(1:4, each = 150))
  target <- split(d$x, rep(1:4, each = 150))
  tested <- te_test(unname(source), unname(target), method = "KSG", surrogate = "trials",
                    n_surrogates = 19, seed = 2)
  expect_identical(tested$p_value, 1 / 20)
  expect_identical(tested$te$n_trials, 4L)
  expect_identical(tested$estimate, transfer_entropy(unname(source), unname(target),
                                                     method = "KSG")$estimate)
  within <- te_test(unname(source), unname(target), method = "KSG", n_surrogates = 19, seed = 2)
  expect_identical(within$p_value, 1 / 20)
})

test_that("a time-series condition of time series is paired by time", {
  set.seed(4)
  driver <- ts(rnorm(400), start = c(2000, 1), frequency = 12)
  # y follows the driver one month later, x two months later and from 2001 on.
  y <- stats::lag(driver, -1)
  y <- y + rnorm(length(y), sd = 0.5)
  x <- window(stats::lag(driver, -2), start = c(2001, 1))
  x <- x + rnorm(length(x), sd = 0.5)
  whole <- transfer_entropy(y, x, method = "KSG", condition = driver)
  shared <- stats::ts.intersect(y, x, driver)
  cut <- transfer_entropy(shared[, "y"], shared[, "x"], method = "KSG",
                          condition = as.numeric(shared[, "driver"]))
  expect_identical(whole$estimate, cut$estimate)
  expect_identical(whole$n_points, cut$n_points)
})
