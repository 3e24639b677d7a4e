# The native routines of the general estimation, Rcpp_EstimateTE and
# Rcpp_EstimateTESurrogates: against Rcpp_ComputeTE where their settings meet
# and against the all-pairs reference for "KSG", trials and missing points
# included, and the messages of their argument conversion.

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

