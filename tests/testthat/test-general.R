# The general estimation: its native routine against Rcpp_ComputeTE where
# their settings meet and against the all-pairs reference for "KSG", and
# transfer_entropy(), te_test() and te_pairwise() with conditions, embeddings,
# a Theiler window, local values, missing points and trials.

test_that("at unit settings the general routine gives Rcpp_ComputeTE's bits", {
  cases <- utils::read.csv(test_path("rounding_cases.csv"), colClasses = "character")
  numbers <- c("embedding", "k", "radius", "levels", "n", "seed", "lag")
  cases[numbers] <- lapply(cases[numbers], as.numeric)
  cases <- cases[cases$lag == 0, ]
  expect_setequal(unique(cases$method), c("MI_diff", "Correlation"))
  mismatches <- character()
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    s <- rounding_series(case)
    old <- native(s$X, s$Y, case$embedding, case$k, case$method, case$radius)
    new <- general(s$X, s$Y, method = case$method, k = case$k, embedding = case$embedding,
                   radius = case$radius)
    if (!identical(double_bits(new$TE), double_bits(old))) {
      mismatches <- c(mismatches, paste(case[1:9], collapse = ","))
    }
    expect_identical(new$n_points, as.integer(length(s$X) - case$embedding),
                     info = paste(case[1:9], collapse = ","))
  }
  expect(length(mismatches) == 0, paste("differ:", paste(mismatches, collapse = "; ")))
  # The repeated values of the hostile tables: the same estimates, or the same
  # errors, with and without the safety check.
  for (name in names(repeat_fixtures)) {
    f <- repeat_fixtures[[name]]
    e <- if (is.null(f$embedding)) 1 else f$embedding
    for (method in c("MI_diff", "Correlation")) for (check in c(FALSE, TRUE)) {
      old <- tryCatch(native(f$X, f$Y, e, 1, method, -1, check), error = conditionMessage)
      new <- tryCatch(general(f$X, f$Y, method = method, k = 1, embedding = e,
                              safety_check = check)$TE, error = conditionMessage)
      expect_identical(new, old, info = paste(name, method, check))
    }
  }
})

# Small series for the reference table: Gaussian and coupled, a coarse grid
# of few values (ties in every space), and copies (points at distance 0).
reference_data <- local({
  set.seed(21)
  n <- 120
  z <- rnorm(n)
  y <- c(0, 0.7 * z[-n]) + rnorm(n, sd = 0.5)
  x <- c(0, 0, 0.5 * y[-(n - 0:1)]) + c(0, 0.5 * z[-n]) + rnorm(n, sd = 0.5)
  grid <- function(v) round(2 * v) / 2
  list(gauss = list(x = x, y = y, z = list(z, rnorm(n))),
       grid = list(x = grid(x), y = grid(y), z = list(grid(z), grid(rnorm(n)))),
       copies = list(x = rep(x[1:40], 3), y = rep(y[1:40], 3), z = list(rep(z[1:40], 3))))
})

test_that("\"KSG\" agrees with the all-pairs computation over every setting", {
  cases <- list(
    list(),
    list(k = 2L, embedding = 3L, target_delay = 2L),
    list(k = 3L, source_embedding = 2L, source_delay = 3L, lag = 2L),
    list(k = 5L, embedding = 2L, lag = 4L),
    list(k = 4L, m = 1, condition_embedding = 2L, condition_delay = 2L, condition_lag = 2L),
    list(k = 6L, m = 2, condition_lag = c(1L, 3L), theiler = 3L),
    list(k = 7L, theiler = 10L, embedding = 2L, source_embedding = 2L),
    list(k = 8L, m = 1, embedding = 2L, theiler = 1L)
  )
  for (data in names(reference_data)) for (i in seq_along(cases)) {
    d <- reference_data[[data]]
    case <- cases[[i]]
    m <- if (is.null(case$m)) 0 else min(case$m, length(d$z))
    case$m <- NULL
    if (m == 0) case[grep("^condition_", names(case))] <- NULL
    for (k in if (i == 1) 1:8 else case$k) {
      case$k <- k
      s <- do.call(general_settings, c(case, list(method = "KSG", local = TRUE, m = m)))
      s[grep("^condition_", names(s))] <- lapply(s[grep("^condition_", names(s))],
                                                   function(v) rep_len(v, m))
      conditions <- lapply(d$z[seq_len(m)], list)
      native <- .Call("Rcpp_EstimateTE", list(d$x), list(d$y), conditions, s,
                      PACKAGE = "Orvane")
      reference <- ksg_reference(list(d$x), list(d$y), conditions, s)
      info <- paste(data, deparse(case))
      expect_identical(native$n_points, reference$n_points, info = info)
      expect_identical(native$time, as.integer(reference$time), info = info)
      expect_equal(native$local, reference$local, tolerance = 1e-12, info = info)
      expect_lte(abs(native$TE - reference$TE), 1e-12 * mean(abs(reference$local)))
      expect_equal(mean(native$local), native$TE, tolerance = 1e-12, info = info)
    }
  }
})

test_that("trials and missing points give the points of the all-pairs computation", {
  d <- reference_data$gauss
  x <- list(d$x[1:70], d$x[71:120])
  y <- list(d$y[1:70], d$y[71:120])
  z <- list(list(d$z[[1]][1:70], d$z[[1]][71:120]))
  holes <- function(v, at) replace(v, at, NA)
  cases <- list(
    list(x = x, y = y, z = list(), s = list(theiler = 2L)),
    list(x = x, y = y, z = z, s = list(embedding = 2L, condition_lag = 2L, m = 1)),
    list(x = list(holes(d$x, c(5, 60))), y = list(holes(d$y, 90)), z = list(),
         s = list(na_omit = TRUE, embedding = 2L, lag = 2L)),
    list(x = lapply(x, holes, 10), y = y, z = lapply(z, function(c) lapply(c, holes, 33)),
         s = list(na_omit = TRUE, m = 1, theiler = 1L))
  )
  for (case in cases) {
    s <- do.call(general_settings, c(case$s, list(method = "KSG", local = TRUE)))
    native <- .Call("Rcpp_EstimateTE", case$x, case$y, case$z, s, PACKAGE = "Orvane")
    reference <- ksg_reference(case$x, case$y, case$z, s)
    info <- deparse(case$s)
    expect_identical(native$n_points, reference$n_points, info = info)
    expect_identical(native$trial, as.integer(reference$trial), info = info)
    expect_identical(native$time, as.integer(reference$time), info = info)
    expect_equal(native$local, reference$local, tolerance = 1e-12, info = info)
  }
  # Two trials are one set of points: the same as one series with a gap of
  # missing values between them, whose points touching the gap are left out.
  gap <- function(a) c(a[[1]], NA, a[[2]])
  pooled <- general(x, y, method = "KSG")
  joined <- general(gap(x), gap(y), method = "KSG", na_omit = TRUE)
  expect_identical(pooled$n_points, joined$n_points)
  expect_equal(pooled$TE, joined$TE, tolerance = 1e-12)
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
