# Every bad argument value stops with a message that names it, before the
# native routine runs, and settings under which an estimate says little warn;
# the messages are pinned here (those of the series, conditions and trials are
# in test-input.R).

x <- c(0.12, 0.55, 0.31, 0.97, 0.08, 0.64, 0.43, 0.79, 0.26, 0.88)
y <- c(0.71, 0.15, 0.93, 0.38, 0.52, 0.04, 0.67, 0.29, 0.84, 0.46)

test_that("transfer_entropy() names the bad argument", {
  expect_snapshot(error = TRUE, transfer_entropy(x, y, embedding = 0))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, embedding = 1.5))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, embedding = c(1, 2)))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, k = NA))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, k = "3"))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, k = 1e10))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, lag = -1))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, lag = Inf))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "mi"))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "Correlation", radius = 0))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "Correlation", radius = -1))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "Correlation", radius = c(1, 2)))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, radius = 0.5))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, safety_check = NA))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, normalise = "yes"))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, noise = -1e-8))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, noise = NULL))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, noise_seed = NULL))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, noise_seed = 0.5))
})

test_that("the settings of the general estimation name the bad argument", {
  z <- c(0.33, 0.91, 0.12, 0.58, 0.74, 0.05, 0.49, 0.86, 0.27, 0.63)
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "MI_diff", condition = z))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "Correlation", condition = z))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "MI_diff", theiler = 2))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "KSG", theiler = -1))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "Correlation", local = TRUE))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, local = NA))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, na = "omit"))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, target_delay = 0))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, source_embedding = 1.5))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "KSG", condition = cbind(z, z),
                                                 condition_embedding = c(1, 2, 3)))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, method = "KSG", condition = z,
                                                 condition_lag = c(0, 1)))
  expect_snapshot(error = TRUE, transfer_entropy(x, y, condition_delay = 2))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y, z), method = "MI_diff",
                                            condition = "others"))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y, z), condition = "all"))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y, z), method = "KSG", local = TRUE))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y, z), method = "KSG", condition = "others",
                                            condition_lag = c(1, 2)))
  expect_snapshot(error = TRUE, plot(transfer_entropy(x, y, k = 2)))
})

test_that("te_test() names the bad argument", {
  expect_snapshot(error = TRUE, te_test(x, y, n_surrogates = 0))
  expect_snapshot(error = TRUE, te_test(x, y, surrogate = "circular"))
  expect_snapshot(error = TRUE, te_test(x, y, block_length = 2))
  expect_snapshot(error = TRUE, te_test(x, y, surrogate = "block", block_length = 6))
  expect_snapshot(error = TRUE, te_test(x, y, seed = 1.5))
  expect_snapshot(error = TRUE, te_test(x, y, seed = "a"))
  expect_snapshot(error = TRUE, te_test(x, y, embeding = 2))
  expect_snapshot(error = TRUE, te_test(x, y, 2))
  expect_snapshot(error = TRUE, te_test(x, y, k = 0))
  expect_snapshot(error = TRUE, te_test(x, y, noise = Inf))
})

test_that("te_pairwise() names the bad argument", {
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y), test = "yes"))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y), seed = 1))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y), n_surrogates = 19))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y), p_adjust = "BH"))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y), test = TRUE, n_surrogates = 2.5))
  expect_snapshot(error = TRUE, te_pairwise(cbind(x, y), test = TRUE, p_adjust = "fdr2"))
})

test_that("settings that make an estimate meaningless warn once", {
  set.seed(1)
  long_x <- rnorm(200)
  long_y <- rnorm(200)
  expect_snapshot({
    estimate <- transfer_entropy(x, y, k = 2)
    estimate <- transfer_entropy(long_x, long_y, k = 20)
    estimate <- transfer_entropy(round(long_x > 0) + 0, long_y)
    network <- te_pairwise(cbind(a = long_x > 0, b = long_y > 1, c = long_y) + 0)
    estimate <- transfer_entropy(round(long_x, 1), long_y, method = "MI_diff")
  })
  # Tied values of a series matter to "MI_diff", and only where noise breaks
  # them; "KSG" warns on points tied in every coordinate (see below).
  expect_no_warning(transfer_entropy(round(long_x, 1), long_y, method = "Correlation"))
  # Enough points and values: no warning.
  expect_no_warning(transfer_entropy(long_x, long_y, k = 4))
  expect_no_warning(transfer_entropy(long_x, long_y, k = 5))
})

test_that("degenerate settings are refused, or warn where the noise decides the estimate", {
  # Poisson counts and spike trains: "KSG" without noise gives points whose
  # eps is 0, each adding psi(k) - psi(1) whatever the data.
  set.seed(3)
  counts_y <- rpois(300, 3)
  counts_x <- c(0, rpois(299, counts_y[-300]))
  spikes <- rbinom(300, 1, 0.3)
  expect_snapshot(error = TRUE, transfer_entropy(counts_y, counts_x, noise = 0))
  expect_snapshot(error = TRUE, transfer_entropy(list(spikes[1:150], spikes[151:300]),
                                                 list(rev(spikes[1:150]), spikes[151:300]),
                                                 noise = 0, theiler = 3))
  expect_snapshot(error = TRUE, te_pairwise(cbind(counts_x, counts_y), noise = 0))
  # The fix the message names: with the default noise the estimate tells a
  # coupled pair from an independent one, with a warning that the noise
  # decides much of it.
  expect_snapshot(coupled <- transfer_entropy(counts_y, counts_x))
  independent <- suppressWarnings(transfer_entropy(rpois(300, 3), counts_x))
  expect_gt(coupled$estimate, 0.2)
  expect_lt(abs(independent$estimate), 0.05)
  expect_snapshot(network <- te_pairwise(cbind(counts_x, counts_y, other = rpois(300, 3))))

  # "Correlation" at a radius below the nearest-neighbour distances of
  # strongly coupled data, and at one that takes in every pair.
  pair <- coupled_pair(n = 500)
  expect_snapshot(error = TRUE, transfer_entropy(pair$y, pair$x, method = "Correlation",
                                                 radius = 0.01))
  expect_snapshot(error = TRUE, te_test(pair$y, pair$x, method = "Correlation", radius = 0.01,
                                        n_surrogates = 19, seed = 1))
  expect_snapshot(error = TRUE, te_pairwise(cbind(pair$x, pair$y), method = "Correlation",
                                            radius = 8))
  # The fix: the smallest useful radius the message names, or the default.
  expect_lt(te_test(pair$y, pair$x, method = "Correlation", radius = 0.2, n_surrogates = 19,
                    seed = 1)$p_value, 0.1)
  expect_lt(te_test(pair$y, pair$x, method = "Correlation", n_surrogates = 19,
                    seed = 1)$p_value, 0.1)

  # A Theiler window that leaves fewer than 10 * k candidates.
  expect_snapshot(estimate <- transfer_entropy(pair$y, pair$x, theiler = 240))
  expect_no_warning(transfer_entropy(pair$y, pair$x, theiler = 200))
})

test_that("the daily returns of EuStockMarkets give no warning with the defaults", {
  returns <- diff(log(EuStockMarkets))
  for (i in colnames(returns)) for (j in setdiff(colnames(returns), i)) {
    expect_no_warning(transfer_entropy(returns[, i], returns[, j]))
  }
  # "MI_diff" keeps its warning on tied values.
  expect_warning(transfer_entropy(returns[, 1], returns[, 2], method = "MI_diff"),
                 "tied values")
})

test_that("points with eps 0 and tied points are counted exactly", {
  # Brute force over all pairs of points: copies, and copies outside the
  # window within a trial (points of other trials are always candidates).
  brute <- function(points, w) {
    m <- do.call(cbind, points$columns)
    n <- nrow(m)
    copies <- outside <- integer(n)
    for (i in seq_len(n)) for (j in seq_len(n)) {
      if (i != j && all(m[i, ] == m[j, ])) {
        copies[[i]] <- copies[[i]] + 1L
        near <- points$trial[[i]] == points$trial[[j]] &&
          abs(points$time[[i]] - points$time[[j]]) <= w
        if (!near) outside[[i]] <- outside[[i]] + 1L
      }
    }
    list(copies = copies, outside = outside)
  }
  set.seed(5)
  trials <- list(rbinom(40, 1, 0.5), rbinom(30, 1, 0.5))
  input <- list(source = lapply(trials, rev), target = trials,
                conditions = list(lapply(trials, function(v) rbinom(length(v), 1, 0.7))))
  settings <- Orvane:::resolve_conditions(Orvane:::te_settings(embedding = 2, theiler = 2),
                                          input$conditions)
  points <- Orvane:::embedded_points(input, settings)
  expect_identical(length(points$time), 38L + 28L)
  for (w in c(0, 2, 5)) {
    got <- Orvane:::coinciding(points, w)
    expect_equal(got, brute(points, w), info = w)
  }
  # The points found with eps 0 have the native local value psi(k) - psi(1),
  # on tied data that the R functions refuse (so may others, whose k-th
  # neighbour is at a distance that no closer point undercuts).
  settings <- modifyList(settings, list(k = 2L, local = TRUE))
  native_local <- Orvane:::call_general(input$target, input$source, unname(input$conditions),
                                        Orvane:::native_settings(settings, 1L))
  zero <- Orvane:::coinciding(points, settings$theiler)$outside >= settings$k
  constant <- abs(native_local$local - (digamma(2) - digamma(1))) < 1e-12
  expect_true(any(zero))
  # Native times are those of the predicted values, counted from 1.
  expect_true(all(paste(points$trial, points$time + 2)[zero] %in%
                    paste(native_local$trial, native_local$time)[constant]))
})

test_that("\"Correlation\" without noise on tied data warns that it leaves ties out", {
  counts <- rep(c(2, 0, 3, 1, 2, 2, 4, 1, 0, 3, 2, 1, 3, 5, 2, 1, 0, 2, 3, 1), 3)
  set.seed(2)
  other <- rnorm(60)
  expect_snapshot({
    estimate <- transfer_entropy(other, counts, method = "Correlation", noise = 0, k = 2,
                                 radius = 1)
    network <- te_pairwise(cbind(counts, other), method = "Correlation", noise = 0, k = 2,
                           radius = 1)
  })
  expect_no_warning(transfer_entropy(counts, other, method = "Correlation", noise = 0, k = 2))
  expect_no_warning(transfer_entropy(other, counts, method = "Correlation", k = 2))
})

test_that("estimates that are not finite are never reported as numbers", {
  # Poisson counts without noise: tied points are not counted, so some
  # counts are zero.
  set.seed(3)
  y <- rpois(300, 3)
  x <- c(0, rpois(299, y[-300]))
  quiet <- function(code) withCallingHandlers(code, warning = function(w) {
    if (grepl("with `noise = 0`", conditionMessage(w))) invokeRestart("muffleWarning")
  })
  expect_snapshot(error = TRUE, quiet(transfer_entropy(y, x, method = "Correlation", noise = 0)))
  expect_snapshot(error = TRUE, quiet(te_test(y, x, method = "Correlation", noise = 0,
                                              n_surrogates = 5, seed = 1)))
  expect_snapshot(network <- quiet(te_pairwise(cbind(y, x, z = rnorm(300)),
                                               method = "Correlation", noise = 0)))
  expect_true(is.na(network$te["y", "x"]))
  expect_true(is.finite(network$te["x", "z"]))
})

test_that("every kind of R value in the general settings gives an estimate or names the setting", {
  z <- c(0.33, 0.91, 0.12, 0.58, 0.74, 0.05, 0.49, 0.86, 0.27, 0.63)
  # What may stop a valid setting: too few points for k, or a Theiler window
  # that leaves fewer than k neighbours.
  too_few <- paste0("^(`k` must be smaller than the number of embedded points|Too few values ",
                    "in|Fewer than k neighbours outside the Theiler window)")
  args <- c("condition", "target_delay", "source_embedding", "source_delay",
            "condition_embedding", "condition_delay", "condition_lag", "theiler", "local", "na")
  values <- hostile_values()
  problems <- character()
  for (arg in args) for (name in names(values)) {
    call <- list(hostile_y, hostile_x, method = "KSG", k = 2)
    if (grepl("^condition_", arg)) call$condition <- z
    call[arg] <- list(values[[name]])
    outcome <- tryCatch(suppressWarnings(do.call(transfer_entropy, call, quote = TRUE)),
                        error = identity)
    named <- paste(c(paste0("^`", arg, "`"), if (arg == "condition") "^condition \"", too_few),
                   collapse = "|")
    ok <- if (inherits(outcome, "error")) {
      grepl(named, conditionMessage(outcome)) &&
        (class(outcome)[[1]] == "simpleError" || grepl(too_few, conditionMessage(outcome)))
    } else {
      inherits(outcome, "orvane_te") && is.finite(outcome$estimate)
    }
    if (!ok) {
      problems <- c(problems, paste0(arg, " = ", name, ": ", if (inherits(outcome, "error")) {
        conditionMessage(outcome)
      } else {
        format(outcome$estimate)
      }))
    }
  }
  # A trial of every kind, beside a good one.
  for (name in names(values)) {
    outcome <- tryCatch(suppressWarnings(transfer_entropy(
      list(hostile_y, values[[name]]), list(hostile_x, hostile_x), method = "KSG", k = 2)),
      error = identity)
    ok <- inherits(outcome, "orvane_te") ||
      grepl("^(`source\\[\\[2\\]\\]`|Trial 2 of `source`|`source`)", conditionMessage(outcome))
    if (!ok) problems <- c(problems, paste0("trial = ", name, ": ", conditionMessage(outcome)))
  }
  expect(length(problems) == 0, paste(problems, collapse = "\n"))
})
