# The native routines of the general estimation: Rcpp_EstimateTE against
# Rcpp_ComputeTE where their settings meet and against the all-pairs reference
# for "KSG", trials and missing points included, and the messages of the
# argument conversion of Rcpp_EstimateTE and Rcpp_EstimateTESurrogates; the
# sources permuted in Rcpp_EstimateTEPermuted against those permuted in R.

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


test_that("arguments the general routines cannot convert fail with the message naming them", {
  d <- reference_data$gauss
  s <- general_settings(method = "KSG", m = 1)
  base <- list(list(d$x), list(d$y), list(list(d$z[[1]])), s)
  two <- list(list(d$x[1:60], d$x[61:120]), list(d$y[1:60], d$y[61:120]),
              list(list(d$z[[1]][1:60], d$z[[1]][61:120])), s)
  with_setting <- function(name, value, args = base) {
    args[[4]][name] <- list(value)
    args
  }
  without_setting <- function(name) {
    args <- base
    args[[4]][[name]] <- NULL
    args
  }
  ints <- c("k", "embedding", "target_delay", "source_embedding", "source_delay", "lag",
            "theiler")
  # Each: the arguments of Rcpp_EstimateTE, and the message of the first
  # conversion that fails, in the order of the arguments and of the settings.
  cases <- c(list(
    list(replace(base, 1, list(d$x)),
         "target and source must be lists of numeric vectors, one per trial"),
    list(replace(base, 2, list(NULL)),
         "target and source must be lists of numeric vectors, one per trial"),
    list(replace(base, 3, list(NULL)),
         "conditions must be a list, with one list of series per condition"),
    list(replace(base, 3, list(c(a = 1))),
         "conditions must be a list, with one list of series per condition"),
    list(replace(base, 3, list(list(NULL))),
         "every condition must be a list with one series per trial"),
    list(replace(base, 1, list(list(as.character(d$x)))), "the target must be a numeric vector"),
    list(replace(base, 2, list(list(as.raw(seq_along(d$y))))),
         "the source must be a numeric vector"),
    list(replace(base, 3, list(list(list(letters)))), "a condition must be a numeric vector"),
    list(replace(two, 1, list(list(d$x[1:60], NULL))),
         "the target of trial 2 must be a numeric vector"),
    list(replace(two, 2, list(list(d$y[1:60], list(1)))),
         "the source of trial 2 must be a numeric vector"),
    list(replace(two, 3, list(list(list(d$z[[1]][1:60], 1i)))),
         "a condition of trial 2 must be a numeric vector"),
    list(replace(base, 4, list(NULL)), "settings must be a named list"),
    list(replace(base, 4, list(unlist(s))), "settings must be a named list"),
    list(with_setting("method", 1), "settings$method must be one string"),
    list(with_setting("method", c("KSG", "KSG")), "settings$method must be one string"),
    list(with_setting("method", NULL), "settings$method must be one string"),
    list(with_setting("radius", "-1"), "settings$radius must be one number"),
    list(with_setting("radius", numeric(0)), "settings$radius must be one number"),
    list(with_setting("safety_check", 0L), "settings$safety_check must be TRUE or FALSE"),
    list(with_setting("local", "TRUE"), "settings$local must be TRUE or FALSE"),
    list(with_setting("na_omit", c(FALSE, FALSE)), "settings$na_omit must be TRUE or FALSE"),
    list(with_setting("condition_delay", "1"),
         "settings$condition_delay must have one value per condition"),
    list(with_setting("condition_lag", NULL),
         "settings$condition_lag must have one value per condition"),
    list(with_setting("threads", "2"), "settings$threads must be one number"),
    list(with_setting("threads", 1:2), "settings$threads must be one number"),
    list(without_setting("radius"), "settings has no element \"radius\""),
    list(without_setting("na_omit"), "settings has no element \"na_omit\""),
    # The first failure decides: the series before the settings, the settings
    # in their order (method, radius, the whole numbers, the flags).
    list(replace(replace(base, 2, list(list("a"))), 4, list(NULL)),
         "the source must be a numeric vector"),
    list(with_setting("k", "4", with_setting("radius", NULL)),
         "settings$radius must be one number"),
    list(with_setting("lag", NULL, with_setting("embedding", NA_character_)),
         "settings$embedding must be one number"),
    list(with_setting("local", 1, with_setting("theiler", list(0L))),
         "settings$theiler must be one number")
  ), lapply(ints, function(name) {
    list(with_setting(name, c(1L, 1L)), sprintf("settings$%s must be one number", name))
  }), lapply(ints, function(name) {
    list(without_setting(name), sprintf("settings has no element \"%s\"", name))
  }))
  # Rcpp_EstimateTESurrogates converts its first source as Rcpp_EstimateTE
  # does, with the settings, then the other sources.
  sources <- function(...) replace(base, 2, list(list(...)))
  surrogates <- list(
    list(replace(base, 2, list(NULL)), "sources must be a list of one source or more"),
    list(sources(), "sources must be a list of one source or more"),
    list(sources(list(d$y), d$y),
         "target and source must be lists of numeric vectors, one per trial"),
    list(sources(list(d$y), list(d$y, d$y)),
         "target and source must have the same number of trials"),
    list(sources(list(d$y), list("a")), "the source must be a numeric vector"),
    list(sources(list(d$y), list(d$y[-1])), "the target and the source differ in length"),
    list(replace(two, 2, list(list(two[[2]], list(d$y[1:60], "a")))),
         "the source of trial 2 must be a numeric vector"),
    list(with_setting("k", "4", sources(list(d$y), list("a"))), "settings$k must be one number")
  )
  outcome <- function(fun, args) {
    e <- tryCatch({
      do.call(.Call, c(list(fun), args, PACKAGE = "Orvane"))
      NULL
    }, error = identity)
    if (is.null(e)) "no error" else list(class(e), conditionMessage(e))
  }
  invalid <- c("std::invalid_argument", "C++Error", "error", "condition")
  for (case in cases) {
    expect_identical(outcome("Rcpp_EstimateTE", case[[1]]), list(invalid, case[[2]]),
                     info = case[[2]])
  }
  for (case in surrogates) {
    expect_identical(outcome("Rcpp_EstimateTESurrogates", case[[1]]), list(invalid, case[[2]]),
                     info = case[[2]])
  }
})

test_that("sources permuted in the native call give the bits of sources permuted in R", {
  # Values of one decimal: many ties in every space.
  set.seed(3)
  n <- 300
  y <- round(rnorm(n), 1)
  w <- round(rnorm(n), 1)
  z <- round(rnorm(n), 1)
  x <- round(c(0, 0.6 * y[-n]) + 0.5 * rnorm(n), 1)
  # Permutations and a circular shift, as the surrogates take them.
  index <- cbind(sapply(1:8, function(i) sample.int(n)), c(41:n, 1:40))
  outcome <- function(fun, ...) {
    tryCatch(.Call(fun, ..., PACKAGE = "Orvane"), error = conditionMessage)
  }
  # Each: the base sources, the conditions, the settings; 27 sources and more
  # take the sorted neighbour lists, 2 the trees.
  bad <- replace(w, 7, Inf)
  cases <- list(
    "a condition, sorted lists" = list(list(y, w, z), list(z), list()),
    "no condition, sorted lists, 3 threads" = list(list(y, w, z), list(), list(threads = 3L)),
    "two conditions, sorted lists" = list(list(y, w, x), list(z, w),
                                          list(condition_lag = c(1L, 2L))),
    "a condition, trees" = list(list(y), list(z), list(), 1L),
    "the second source not finite" = list(list(y, bad, z), list(z), list()),
    "k of 10, a window" = list(list(y, w, z), list(z), list(k = 10L, theiler = 3L))
  )
  for (label in names(cases)) {
    case <- cases[[label]]
    columns <- if (length(case) > 3) seq_len(case[[4]]) else seq_len(ncol(index))
    s <- general_settings(method = "KSG", m = length(case[[2]]))
    s[names(case[[3]])] <- case[[3]]
    conditions <- lapply(case[[2]], list)
    for (observed in c(TRUE, FALSE)) {
      made <- unlist(lapply(case[[1]], function(v) {
        c(if (observed) list(list(v)), lapply(columns, function(j) list(v[index[, j]])))
      }), recursive = FALSE)
      expect_identical(
        outcome("Rcpp_EstimateTEPermuted", list(x), lapply(case[[1]], list), conditions, s,
                index[, columns, drop = FALSE], observed),
        outcome("Rcpp_EstimateTESurrogates", list(x), made, conditions, s),
        info = paste(label, observed))
    }
    # The sorted lists walk several sources at once: each estimate is that of
    # the source alone, on the trees.
    if (label %in% c("a condition, sorted lists", "two conditions, sorted lists")) {
      alone <- vapply(made, function(v) {
        .Call("Rcpp_EstimateTE", list(x), v, conditions, s, PACKAGE = "Orvane")$TE
      }, numeric(1))
      expect_identical(.Call("Rcpp_EstimateTEPermuted", list(x), lapply(case[[1]], list),
                             conditions, s, index, FALSE, PACKAGE = "Orvane")$TE, alone)
    }
  }
})

test_that("the permuted sources' positions and flag are checked", {
  d <- reference_data$gauss
  n <- length(d$x)
  s <- general_settings(method = "KSG", m = 0)
  index <- matrix(rev(seq_len(n)), n)
  args <- function(index = matrix(rev(seq_len(n)), n), observed = TRUE, target = list(d$x),
                   sources = list(list(d$y))) {
    list(target, sources, list(), s, index, observed)
  }
  two <- args(target = list(d$x[1:60], d$x[61:120]),
              sources = list(list(d$y[1:60], d$y[61:120])), index = matrix(1:60, 60))
  cases <- list(
    list(args(observed = NA), "observed must be TRUE or FALSE"),
    list(args(observed = 1L), "observed must be TRUE or FALSE"),
    list(args(observed = c(TRUE, FALSE)), "observed must be TRUE or FALSE"),
    list(args(index = seq_len(n)), "index must be an integer matrix with one row per value"),
    list(args(index = matrix(as.numeric(seq_len(n)), n)),
         "index must be an integer matrix with one row per value"),
    list(args(index = matrix(seq_len(n - 1), n - 1)),
         "index must be an integer matrix with one row per value"),
    list(args(index = matrix(replace(seq_len(n), 3, 0L), n)),
         "index must hold positions from 1 to the length of the series"),
    list(args(index = matrix(replace(seq_len(n), 3, n + 1L), n)),
         "index must hold positions from 1 to the length of the series"),
    list(args(index = matrix(replace(seq_len(n), 3, NA), n)),
         "index must hold positions from 1 to the length of the series"),
    list(two, "permuted sources need one trial"),
    # The sources are converted first.
    list(args(sources = list(list("a")), observed = NA), "the source must be a numeric vector"),
    list(args(sources = list()), "sources must be a list of one source or more")
  )
  for (case in cases) {
    e <- tryCatch(do.call(.Call, c(list("Rcpp_EstimateTEPermuted"), case[[1]],
                                   PACKAGE = "Orvane")), error = identity)
    expect_identical(list(class(e), conditionMessage(e)),
                     list(c("std::invalid_argument", "C++Error", "error", "condition"),
                          case[[2]]), info = case[[2]])
  }
  # No column: the observed sources alone.
  expect_identical(do.call(.Call, c(list("Rcpp_EstimateTEPermuted"),
                                    args(index = matrix(integer(0), n, 0)), PACKAGE = "Orvane")),
                   .Call("Rcpp_EstimateTESurrogates", list(d$x), list(list(d$y)), list(), s,
                         PACKAGE = "Orvane"))
})
