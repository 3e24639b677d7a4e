# transfer_entropy(): the native estimate on lag-aligned series, the pairing of
# values, standardising and noise, native errors, the random-number stream; the
# general settings handed to the native routine as they are, the lag, local
# values, missing values and trials, and their settings in te_test() and
# te_pairwise().

pair <- coupled_pair()
x <- pair$x
y <- pair$y
n <- length(x)
raw <- list(normalise = FALSE, noise = 0)

test_that("without standardising and noise the estimate is the native routine's", {
  cases <- list(
    list(list(method = "MI_diff"), list()),
    list(list(method = "MI_diff", embedding = 2, k = 3), list(embedding = 2, k = 3)),
    list(list(method = "Correlation"), list(method = "Correlation")),
    list(list(method = "correlation", radius = 0.5), list(method = "Correlation", radius = 0.5)),
    list(list(method = "MI_diff", safety_check = TRUE), list(check = TRUE))
  )
  for (lag in c(1, 3)) {
    for (case in cases) {
      wrapped <- do.call(transfer_entropy, c(list(y, x, lag = lag), raw, case[[1]]))
      e <- if (is.null(case[[1]]$embedding)) 1L else case[[1]]$embedding
      aligned <- align_for_native(x, y, e, lag)
      direct <- do.call(native, c(list(aligned$X, aligned$Y), case[[2]]))
      expect_identical(wrapped$estimate, direct, info = paste(lag, deparse(case[[1]])))
      expect_equal(wrapped$n_points, n - max(e, lag))
    }
  }
})

test_that("by default the native routine gets the standardised series with their noise", {
  prepare <- function(v) {
    z <- (v - mean(v)) / sd(v)
    z + Orvane:::series_noise(v, 1e-8, 1L)
  }
  expect_identical(transfer_entropy(y, x, lag = 2, method = "MI_diff")$estimate,
                   native(prepare(x)[2:n], prepare(y)[1:(n - 1)]))
  # The noise is tiny, and a series' own: another seed draws other noise.
  noise <- Orvane:::series_noise(x, 1e-8, 1L)
  expect_lt(max(abs(noise)), 1e-7)
  expect_false(identical(noise, Orvane:::series_noise(x, 1e-8, 2L)))
  expect_false(identical(noise, Orvane:::series_noise(y, 1e-8, 1L)))
  # Without standardising it is in units of the series.
  expect_identical(transfer_entropy(y, 100 * x, normalise = FALSE, method = "MI_diff")$estimate,
                   native(100 * x + Orvane:::series_noise(100 * x, 1e-8 * sd(100 * x), 1L), y))
})

test_that("a source that acts with a delay of 3 shows at lag 3", {
  set.seed(7)
  y <- rnorm(600)
  x <- c(0, 0, 0, 0.9 * y[1:597]) + rnorm(600, sd = 0.3)
  by_lag <- sapply(1:5, function(u) transfer_entropy(y, x, lag = u)$estimate)
  expect_identical(which.max(by_lag), 3L)
  expect_gt(by_lag[[3]], 0.5)
  expect_lt(max(abs(by_lag[-3])), 0.1)
})

test_that("the units of a series do not change the estimate", {
  set.seed(2)
  y <- rnorm(1000)
  x <- c(0, 0.7 * y[-1000]) + rnorm(1000, sd = 0.5)
  # Returns with ties, where the noise decides between tied values: it must
  # not change with the units either.
  returns <- diff(log(datasets::EuStockMarkets[1:800, ]))
  cases <- list(list(y, x, "MI_diff"), list(y, x, "Correlation"),
                list(returns[, "DAX"], returns[, "CAC"], "MI_diff"))
  for (case in cases) {
    y <- case[[1]]
    x <- case[[2]]
    method <- case[[3]]
    at_one <- transfer_entropy(y, x, method = method)$estimate
    for (s in c(1e-3, 1e3)) {
      expect_equal(transfer_entropy(s * y, x, method = method)$estimate, at_one,
                   tolerance = 1e-6, info = paste(method, s))
      expect_equal(transfer_entropy(y, s * x + 5, method = method)$estimate, at_one,
                   tolerance = 1e-6, info = paste(method, s))
    }
  }
  expect_gt(transfer_entropy(cases[[1]][[1]], cases[[1]][[2]])$estimate, 0.3)
})

test_that("a binary series copied one step later carries 1 bit, ln 2 nats", {
  set.seed(1)
  b <- rbinom(2000, 1, 0.5)
  bx <- c(0, b[-2000])
  te <- function(...) suppressWarnings(transfer_entropy(...)$estimate)
  # At the default radius, about k neighbours per point lie within the radius
  # (the radius is of the size of the noise), and the logarithm of such small
  # counts is biased low by about 0.1 bit; over ten samples and noise seeds
  # the estimate stayed within 0.86 to 0.93.
  expect_equal(te(b, bx, method = "Correlation"), 1, tolerance = 0.15)
  # A radius between the noise and the gap of the two levels counts whole
  # levels: the plug-in estimate, within its sampling error.
  expect_equal(te(b, bx, method = "Correlation", radius = 0.5), 1, tolerance = 0.01)
  # The k-nearest-neighbour estimate ranged over 0.64 to 0.77 nats.
  expect_equal(te(b, bx), log(2), tolerance = 0.1 / log(2))
  expect_lt(abs(te(bx, b)), 0.1)
  expect_snapshot(invisible(transfer_entropy(b, bx)))
})

test_that("counts and returns with ties give finite estimates with the noise", {
  set.seed(3)
  y <- rpois(1000, 3)
  x <- c(0, rpois(999, y[-1000]))
  for (method in c("MI_diff", "Correlation")) {
    forward <- transfer_entropy(y, x, method = method)$estimate
    backward <- transfer_entropy(x, y, method = method)$estimate
    expect_gt(forward, 0.3)
    expect_lt(abs(backward), 0.1)
  }
  # A jitter far below the scale of the data changes nothing where the
  # noise changes nothing (the "Correlation" counts at the default radius).
  returns <- diff(log(datasets::EuStockMarkets[1:600, 1:2]))
  set.seed(4)
  jittered <- returns + rnorm(length(returns), sd = 1e-9)
  expect_identical(
    transfer_entropy(jittered[, 1], jittered[, 2], method = "Correlation")$estimate,
    transfer_entropy(returns[, 1], returns[, 2], method = "Correlation")$estimate
  )
})

test_that("errors of the native routine reach the caller, with the ties named", {
  # A target of two values: neighbours share the future value.
  few_x <- rep(c(1, 2), 10)
  few_y <- c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4)
  ties <- paste("`source` (few_y) has 18 tied values and `target` (few_x) has 20 tied values;",
                "add noise to break the ties (`noise = 1e-8`, the default) or use method",
                "\"Correlation\".")
  expected <- c(paste("There is a problem in the data. Please run the program with",
                      "safety check.", ties),
                paste("Points with same coordinates in the XK tree (add noise).", ties))
  for (check in c(FALSE, TRUE)) {
    e <- tryCatch(suppressWarnings(transfer_entropy(few_y, few_x, k = 1, safety_check = check,
                                                    noise = 0, method = "MI_diff")),
                  error = identity)
    expect_identical(class(e), c("std::invalid_argument", "C++Error", "error", "condition"))
    expect_identical(conditionMessage(e), expected[[check + 1]])
  }
})

test_that("the result carries the unit, the labels and the settings", {
  mi <- transfer_entropy(y, x)
  cs <- transfer_entropy(pair$x, pair$y, method = "Correlation", radius = 0.3, lag = 2,
                         noise_seed = 7)
  expect_s3_class(mi, "orvane_te")
  expect_identical(mi[c("unit", "source", "target", "method", "n", "normalise", "noise")],
                   list(unit = "nats", source = "y", target = "x", method = "KSG", n = n,
                        normalise = TRUE, noise = 1e-8))
  expect_identical(cs[c("unit", "source", "target", "radius", "lag", "noise_seed")],
                   list(unit = "bits", source = "pair$x", target = "pair$y", radius = 0.3,
                        lag = 2L, noise_seed = 7L))
})

test_that("two time series are paired by time, other vectors by position", {
  set.seed(5)
  long <- ts(rnorm(120), start = c(2000, 1), frequency = 12)
  late <- ts(0.8 * long[13:119] + rnorm(107, sd = 0.3), start = c(2001, 2), frequency = 12)
  # late[t] follows long one month before; the shared window is that of late.
  expect_identical(transfer_entropy(long, late)$estimate,
                   transfer_entropy(as.numeric(window(long, start = c(2001, 2))),
                                    as.numeric(late))$estimate)
  expect_gt(transfer_entropy(long, late)$estimate, 0.5)
  expect_snapshot(error = TRUE, transfer_entropy(long, ts(rnorm(40), frequency = 4)))
  expect_snapshot(error = TRUE, transfer_entropy(long, ts(rnorm(40), start = 2020,
                                                          frequency = 12)))
  expect_snapshot(error = TRUE, transfer_entropy(ts(rnorm(50), start = 2000.5),
                                                 ts(rnorm(50), start = 2000)))
})

test_that("transfer_entropy() leaves the random-number stream as it was", {
  set.seed(11)
  before <- rng_state()
  kind <- RNGkind()
  transfer_entropy(y, x)
  transfer_entropy(y, x, method = "Correlation", lag = 2)
  expect_identical(rng_state(), before)

  RNGkind("L'Ecuyer-CMRG", "Box-Muller")
  set.seed(11)
  before <- rng_state()
  expect_identical(transfer_entropy(y, x)$estimate, { RNGkind(kind[[1]], kind[[2]])
                                                      transfer_entropy(y, x)$estimate })
  RNGkind("L'Ecuyer-CMRG", "Box-Muller")
  set.seed(11)
  transfer_entropy(y, x)
  expect_identical(rng_state(), before)
  expect_identical(RNGkind()[1:2], c("L'Ecuyer-CMRG", "Box-Muller"))
  RNGkind(kind[[1]], kind[[2]])

  rm(".Random.seed", envir = globalenv())
  transfer_entropy(y, x)
  expect_null(rng_state())
  set.seed(11)
})

test_that("transfer_entropy() hands the series and settings to the routine as they are", {
  d <- reference_data$gauss
  raw <- list(normalise = FALSE, noise = 0, method = "KSG")
  cases <- list(
    list(list(embedding = 2, target_delay = 3, source_embedding = 2, source_delay = 2, lag = 2,
              k = 3),
         list(embedding = 2, target_delay = 3, source_embedding = 2, source_delay = 2, lag = 2,
              k = 3)),
    list(list(condition = d$z[[1]], condition_embedding = 2, condition_lag = 3, theiler = 4),
         list(condition_embedding = 2, condition_lag = 3, theiler = 4)),
    list(list(condition = cbind(a = d$z[[1]], b = d$z[[2]]), condition_delay = c(1, 2)),
         list(condition_delay = c(1, 2)))
  )
  for (case in cases) {
    wrapped <- do.call(transfer_entropy, c(list(d$y, d$x), raw, case[[1]]))
    z <- case[[1]]$condition
    z <- if (is.null(z)) list() else if (is.matrix(z)) lapply(1:ncol(z), function(j) z[, j]) else list(z)
    direct <- do.call(general, c(list(d$x, d$y, z, method = "KSG"), case[[2]]))
    expect_identical(wrapped$estimate, direct$TE, info = deparse(case[[2]]))
    expect_identical(wrapped$n_points, direct$n_points)
  }
  # Every condition form names the conditions.
  expect_identical(transfer_entropy(d$y, d$x, method = "KSG", condition = d$z[[1]])$conditions,
                   "d$z[[1]]")
  forms <- list(list(cbind(u = d$z[[1]], v = d$z[[2]]), c("u", "v")),
                list(data.frame(u = d$z[[1]], v = d$z[[2]]), c("u", "v")),
                list(list(w = d$z[[2]]), "w"), list(unname(cbind(d$z[[1]], d$z[[2]])),
                                                   c("condition 1", "condition 2")))
  for (form in forms) {
    te <- transfer_entropy(d$y, d$x, method = "KSG", condition = form[[1]])
    expect_identical(te$conditions, form[[2]])
  }
  expect_identical(transfer_entropy(d$y, d$x, method = "KSG", condition = d$z[[1]])$estimate,
                   transfer_entropy(d$y, d$x, method = "ksg", condition = list(d$z[[1]]))$estimate)
})

test_that("lag u pairs the predicted value with the source u steps before it", {
  # The points of transfer_entropy() are those of the reference: at lag 3,
  # embedding 2, the predicted values x[4..8] with x[t - 1], x[t - 2], y[t - 3].
  s <- general_settings(embedding = 2L, lag = 3L)
  p <- reference_points(list(101:108), list(1:8), list(), s)
  expect_equal(cbind(p$future, p$target, p$source),
               cbind(104:108, 103:107, 102:106, 1:5))
  settings <- Orvane:::resolve_conditions(Orvane:::te_settings(embedding = 2, k = 3, lag = 3),
                                          list())
  expect_identical(Orvane:::check_points(8L, settings), 5L)
  # The old pairing had N - embedding - lag + 1 points (4 here); the general
  # one keeps the point whose history reaches before the source value.
})

test_that("local values average to the estimate and sit at the value they predict", {
  d <- reference_data$gauss
  for (method in c("KSG", "MI_diff")) {
    te <- transfer_entropy(d$y, d$x, method = method, embedding = 2, lag = 3, local = TRUE)
    expect_length(te$local, length(d$x))
    # The first point predicts x[4]: its history reaches back to x[2], its
    # source value to y[1].
    expect_identical(which(!is.na(te$local))[[1]], 4L)
    expect_equal(mean(te$local, na.rm = TRUE), te$estimate, tolerance = 1e-12, info = method)
    expect_identical(te$estimate,
                     transfer_entropy(d$y, d$x, method = method, embedding = 2, lag = 3)$estimate)
    frame <- as.data.frame(te)
    expect_identical(names(frame), c("time", "value"))
    expect_identical(frame$value, te$local)
  }
  trials <- transfer_entropy(list(d$y[1:60], d$y[61:120]), list(d$x[1:60], d$x[61:120]),
                             method = "KSG", local = TRUE)
  expect_identical(lengths(trials$local), c(60L, 60L))
  expect_equal(mean(unlist(trials$local), na.rm = TRUE), trials$estimate, tolerance = 1e-12)
  frame <- as.data.frame(trials)
  expect_identical(names(frame), c("trial", "time", "value"))
  expect_identical(frame$trial, rep(1:2, each = 60))
  # Without local values the data frame keeps its one row.
  expect_identical(nrow(as.data.frame(transfer_entropy(d$y, d$x, method = "KSG"))), 1L)
})

test_that("missing values leave out exactly the points that touch them", {
  d <- reference_data$gauss
  x <- replace(d$x, c(10, 50), NA)
  y <- replace(d$y, 80, NaN)
  z <- replace(d$z[[1]], 30, NA)
  # Embedding 2, lag 1, condition lag 2: the point predicting x[t] uses
  # x[t], x[t - 1], x[t - 2], y[t - 1] and z[t - 2]. x[10] is in the points
  # predicting x[10..12], x[50] in those of x[50..52], y[80] in x[81] and
  # z[30] in x[32]: 8 of the 118 points, which predict x[3..120].
  te <- transfer_entropy(y, x, method = "KSG", embedding = 2, condition = z, condition_lag = 2,
                         na = "omit_points", local = TRUE)
  expect_identical(te$n_points, 118L - 8L)
  expect_identical(which(is.na(te$local)), c(1:2, 10:12, 32L, 50:52, 81L))
  # The others are standardised without the missing values and keep their noise.
  expect_false(anyNA(Orvane:::prepare_series(x, Orvane:::te_settings())[-c(10, 50)]))
  expect_identical(Orvane:::prepare_series(d$x, Orvane:::te_settings())[1:5],
                   Orvane:::prepare_series(d$x, Orvane:::te_settings(na = "omit_points"))[1:5])
  expect_snapshot(error = TRUE, transfer_entropy(y, x, method = "KSG"))
  mi <- transfer_entropy(y, x, na = "omit_points")
  expect_identical(mi$n_points, 119L - 5L)
})

test_that("trials pool their points, each standardised over all trials", {
  d <- reference_data$gauss
  source <- list(d$y[1:50], d$y[51:120])
  target <- list(d$x[1:50], d$x[51:120])
  te <- transfer_entropy(source, target, method = "KSG", theiler = 2)
  expect_identical(te[c("n", "n_trials", "n_points")], list(n = 120L, n_trials = 2L,
                                                            n_points = 118L))
  # Pooled standardising and noise: the series of all trials prepared as one.
  prepared <- function(v) {
    all <- Orvane:::prepare_series(unlist(v), Orvane:::te_settings())
    list(all[1:50], all[51:120])
  }
  direct <- general(prepared(target), prepared(source), method = "KSG", theiler = 2)
  expect_identical(te$estimate, direct$TE)
  # A trial's points never reach into another: one series split in two loses
  # the point that would predict the first value of the second trial.
  expect_identical(transfer_entropy(d$y, d$x, method = "KSG")$n_points, 119L)
})

test_that("te_test() and te_pairwise() pass the general settings on", {
  d <- reference_data$gauss
  data <- cbind(x = replace(d$x, 7, NA), y = d$y, z = replace(d$z[[1]], 90, NA))
  network <- te_pairwise(data, method = "KSG", na = "omit_points", theiler = 2,
                         source_embedding = 2)
  for (i in 1:3) for (j in setdiff(1:3, i)) {
    alone <- transfer_entropy(data[, i], data[, j], method = "KSG", na = "omit_points",
                              theiler = 2, source_embedding = 2)
    expect_identical(network$te[i, j], alone$estimate)
    expect_identical(network$pair_points[i, j], alone$n_points)
  }
  rows <- as.data.frame(network)
  expect_identical(rows$n_points, network$pair_points[cbind(match(rows$source, colnames(data)),
                                                            match(rows$target, colnames(data)))])
  tested <- te_test(d$y, d$x, method = "MI_diff", embedding = 2, target_delay = 2, local = TRUE,
                    n_surrogates = 4, seed = 1)
  alone <- transfer_entropy(d$y, d$x, method = "MI_diff", embedding = 2, target_delay = 2,
                            local = TRUE)
  expect_identical(tested$te$local, alone$local)
  expect_identical(tested$estimate, alone$estimate)
  expect_identical(tested$te$target_delay, 2L)
  expect_identical(nrow(as.data.frame(tested)), 1L)
})
