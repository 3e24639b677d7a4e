# The native entry point Rcpp_ComputeTE: argument conversion, the result list,
# C++ exceptions turned into R conditions, and both estimators end to end.

te <- native_call

# The condition a failing call raises, or its message ("" when it does not fail).
failure <- function(expr) tryCatch(expr, error = identity)
failure_message <- function(expr) tryCatch({ expr; "" }, error = conditionMessage)

expect_cxx_error <- function(e, type, message, info = NULL) {
  expect_identical(class(e), c(type, "C++Error", "error", "condition"), info = info)
  expect_identical(conditionMessage(e), message, info = info)
}

# Ten distinct values each: no duplicate points in any space.
x <- hostile_x
y <- hostile_y

# te() on x and y with some arguments replaced (NULL included).
te_with <- function(changes) {
  args <- list(X = x, Y = y, embedding = 1, k = 4, method = "MI_diff", eps = -1, check = FALSE)
  args[names(changes)] <- changes
  do.call(te, args)
}

test_that("a bad argument fails with its conversion message", {
  cases <- list(
    list(list(X = "1"), "not_compatible"),
    list(list(X = list(1)), "not_compatible"),
    list(list(X = NULL), "not_compatible"),
    list(list(Y = sum), "not_compatible"),
    list(list(Y = "a"), "not_compatible"),
    list(list(method = 3), "not_string"),
    list(list(method = factor("MI_diff")), "not_string"),
    list(list(method = NULL), "not_string"),
    list(list(method = c("MI_diff", "MI_diff")), "single_value"),
    list(list(method = character(0)), "single_value"),
    list(list(embedding = c(1, 2)), "single_value"),
    list(list(embedding = numeric(0)), "single_value"),
    list(list(embedding = "2"), "not_compatible"),
    list(list(embedding = list(2)), "not_compatible"),
    list(list(k = NULL), "single_value"),
    list(list(k = "3"), "not_compatible"),
    list(list(eps = c(-1, -1)), "single_value"),
    list(list(eps = "-1"), "not_compatible"),
    list(list(check = logical(0)), "single_value"),
    list(list(check = "TRUE"), "not_compatible"),
    list(list(check = list(TRUE)), "not_compatible")
  )
  for (case in cases) {
    e <- failure(te_with(case[[1]]))
    expect_cxx_error(e, "Rcpp::not_compatible", native_messages[[case[[2]]]],
                     info = deparse(case[[1]]))
  }
})

test_that("with several bad arguments the first one in argument order decides", {
  cases <- list(
    list(list(X = "1", method = 3), "not_compatible"),
    list(list(Y = list(), method = character(0)), "not_compatible"),
    list(list(method = 3, embedding = NULL), "not_string"),
    list(list(method = c("a", "b"), embedding = "1"), "single_value"),
    list(list(embedding = "1", k = NULL), "not_compatible"),
    list(list(k = NULL, eps = "1"), "single_value"),
    list(list(eps = "1", check = NULL), "not_compatible"),
    # The method name is judged by the engine, after every conversion.
    list(list(method = "bogus", check = NULL), "single_value"),
    list(list(method = NA_character_, embedding = 0, k = "1"), "not_compatible")
  )
  for (case in cases) {
    e <- failure(te_with(case[[1]]))
    expect_cxx_error(e, "Rcpp::not_compatible", native_messages[[case[[2]]]],
                     info = deparse(case[[1]]))
  }
})

test_that("engine failures come back with their own type and message", {
  cases <- list(
    list(list(method = "bogus"), "bad_method"),
    list(list(method = NA_character_), "bad_method"),  # reaches the engine as "NA"
    list(list(method = "MI_diff "), "bad_method"),
    list(list(embedding = 0), "embedding_below_1"),
    list(list(embedding = 0.5), "embedding_below_1"),  # truncated to 0
    list(list(embedding = NA), "embedding_below_1"),
    list(list(k = NaN), "k_below_1"),
    list(list(k = 0L), "k_below_1")
  )
  for (case in cases) {
    e <- failure(te_with(case[[1]]))
    expect_cxx_error(e, "std::invalid_argument", native_messages[[case[[2]]]],
                     info = deparse(case[[1]]))
  }
})

test_that("the result is a list holding one double named TE", {
  results <- list(
    te(x, y),
    te(x, y, method = "Correlation"),
    te(numeric(0), numeric(0)),  # no points: NaN
    te(integer(0), logical(0), method = "Correlation")
  )
  for (r in results) {
    expect_type(r, "list")
    expect_identical(attributes(r), list(names = "TE"))
    expect_type(r$TE, "double")
    expect_length(r$TE, 1)
  }
  expect_true(is.finite(results[[1]]$TE))
  expect_true(is.nan(results[[3]]$TE))
})

test_that("series of every accepted type are used as their double values", {
  xi <- c(3L, 17L, 8L, 12L, 1L, 20L, 6L, 14L, 9L, 2L)
  yi <- c(11L, 4L, 19L, 7L, 15L, 5L, 13L, 10L, 18L, 16L)
  flags <- c(TRUE, FALSE, TRUE, TRUE, FALSE, FALSE, TRUE, FALSE, TRUE, TRUE)
  pairs <- list(
    list(te(xi, yi), te(as.double(xi), as.double(yi))),
    list(te(as.raw(xi), yi), te(as.double(xi), as.double(yi))),
    list(te(complex(real = x), y), te(x, y)),
    list(te(y, flags, k = 1), te(y, as.double(flags), k = 1))
  )
  for (p in pairs) expect_identical(p[[1]], p[[2]])
})

test_that("scalars are converted as R's as.integer, as.double and as.logical do", {
  expect_identical(te(x, y, embedding = 2.9), te(x, y, embedding = 2))
  expect_false(identical(te(x, y, embedding = 2), te(x, y, embedding = 3)))
  for (one in list(1L, TRUE, as.raw(1), 1 + 0i, 1.999)) {
    expect_identical(te(x, y, embedding = one), te(x, y, embedding = 1), info = deparse(one))
  }

  # -1 selects the default radius whatever its type.
  expect_identical(te(x, y, method = "Correlation", eps = -1L),
                   te(x, y, method = "Correlation", eps = -1))
  expect_false(identical(te(x, y, method = "Correlation", eps = 0.3),
                         te(x, y, method = "Correlation", eps = -1)))
})

test_that("doSafetyCheck is on for every non-zero value, NA included", {
  # Repeated pairs of values: only the check objects to them.
  X <- c(1, 2, 1, 2, 7)
  Y <- rep(0, 5)
  duplicates <- duplicate_message("XKY")
  for (on in list(TRUE, NA, NA_integer_, 1L, 2.5, as.raw(1), 1i)) {
    expect_cxx_error(failure(te(X, Y, k = 1, check = on)), "std::invalid_argument", duplicates,
                     info = deparse(on))
  }
  for (off in list(FALSE, 0L, 0, as.raw(0))) {
    expect_identical(te(X, Y, k = 1, check = off), list(TE = 0), info = deparse(off))
  }
})

test_that("the condition holds message, call and cppstack, the call being the caller's", {
  # native_call() is the function that makes the .Call.
  outer <- function(method) native_call(x, y, method = method)

  e <- failure(outer("bogus"))
  expect_identical(names(unclass(e)), c("message", "call", "cppstack"))
  expect_identical(conditionCall(e), quote(native_call(x, y, method = method)))
  expect_null(e$cppstack)
  # Conversion failures name the caller too.
  expect_identical(conditionCall(failure(outer(3))), quote(native_call(x, y, method = method)))
})

test_that("a call made at top level carries a NULL call", {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    "library(Orvane)",
    "globalCallingHandlers(error = function(e) {",
    "  cat(class(e)[1], is.null(conditionCall(e)), '\\n'); quit(save = 'no')",
    "})",
    deparse1(native_call_expr(1, 1, method = "bogus"))
  ), script)
  libs <- paste(c(dirname(find.package("Orvane")), .libPaths()), collapse = .Platform$path.sep)
  out <- system2(file.path(R.home("bin"), "Rscript"), shQuote(script), stdout = TRUE,
                 stderr = TRUE, env = paste0("R_LIBS=", shQuote(libs)))
  expect_identical(trimws(out), "std::invalid_argument TRUE")
})

test_that("the caller's vectors are left as they were", {
  X <- x
  Y <- as.integer(y * 100)
  emb <- 2.9
  check <- NA
  copies <- unserialize(serialize(list(X, Y, emb, check), NULL))
  te(X, Y, embedding = emb)
  failure(te(X, Y, embedding = emb, check = check))
  failure(te(X, Y, embedding = emb, method = "bogus"))
  expect_identical(list(X, Y, emb, check), copies)
})

test_that("repeated calls leave no R object and no native buffer behind", {
  calls <- function(n) {
    for (i in seq_len(n)) {
      failure(te(x, y, method = "bogus"))
      failure(te(x, as.integer(y * 100), k = "4"))
      failure(te(c(1, 2, 1, 2, 7), rep(0, 5), k = 1, check = TRUE))
      te(x, y)
    }
  }
  cells <- function() gc(full = TRUE)[, 1]
  calls(50)
  before <- cells()
  calls(1000)
  after <- cells()
  # A condition left preserved would cost several cells per call.
  expect_lt(after[["Ncells"]] - before[["Ncells"]], 1000)
  expect_lt(after[["Vcells"]] - before[["Vcells"]], 1000)

  # The native copies of the series: the bad method name fails after they have
  # been made, and 1000 leaked pairs of them would be 160 MB. The series are
  # doubles already, so R itself allocates next to nothing here.
  skip_if_not(file.exists("/proc/self/status"))
  rss_kb <- function() {
    status <- readLines("/proc/self/status")
    as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", status, value = TRUE)))
  }
  long <- as.double(seq_len(1e4))
  fail_long <- function(n) for (i in seq_len(n)) failure(te(long, long, method = "bogus"))
  fail_long(50)
  before <- rss_kb()
  fail_long(1000)
  expect_lt(rss_kb() - before, 40000)
})

test_that("each native routine is found by name and refuses another number of arguments", {
  # Called with too few arguments, a routine would read arguments that were never
  # passed; R checks the number against the routines' table first.
  routines <- list(Rcpp_ComputeTE = 7L, Rcpp_EstimateTE = 4L, Rcpp_EstimateTESurrogates = 4L,
                   Rcpp_OrderStatistics = 3L, Rcpp_BinValues = 4L,
                   Rcpp_EstimateTEPermuted = 6L)
  registered <- getDLLRegisteredRoutines("Orvane")$.Call
  expect_setequal(names(registered), names(routines))
  for (name in names(routines)) {
    expect_identical(registered[[name]]$numParameters, routines[[name]], info = name)
    e <- failure(.Call(name, 1, PACKAGE = "Orvane"))
    expect_identical(conditionMessage(e),
                     sprintf("Incorrect number of arguments (1), expecting %d for '%s'",
                             routines[[name]], name), info = name)
  }
  # Nothing but the table's routines can be called.
  expect_error(.Call("R_init_Orvane", NULL, PACKAGE = "Orvane"), "not available")
})

# Embedding 1, k = 1: three of the four points have neighbours tied at the
# nearest distance, and the order in which the kd-tree meets them decides which
# one is taken (the C++ tests work the choice out point by point). Taking the
# other tied neighbour for the first point would give it a zero radius.
tie_x <- c(0, 0, 1, 0.5, 2)
tie_y <- c(0, 0.5, 0, 5, 99)

test_that("tied neighbours give the worked-out estimates", {
  # digamma counts: (C + D) and (A + B) per point sum to 6.5 - 8 gamma and 4 - 8 gamma.
  expect_equal(native(tie_x, tie_y, k = 1), 0.625, tolerance = 1e-15)
  expect_identical(native(tie_x, tie_y, k = 1, method = "mi_diff"), native(tie_x, tie_y, k = 1))
  # Default radius 1.875: only point 1 adds log2(4 / 6); four points divide.
  expect_identical(native(tie_x, tie_y, k = 1, method = "Correlation"), log2(4 / 6) / 4)
  expect_identical(native(tie_x, tie_y, k = 1, method = "Correlation", radius = 1.875),
                   log2(4 / 6) / 4)
})

test_that("data the estimators cannot handle fail with a clear message", {
  fewer <- native_messages$fewer_than_k
  data_problem <- native_messages$problem_in_data
  # A target of two values: neighbours share the future value.
  few_x <- rep(c(1, 2), 5)
  few_y <- c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3)
  cases <- list(
    list(quote(native(tie_x, tie_y, k = 4)), fewer),
    list(quote(native(tie_x, tie_y, k = 1e9)), fewer),
    list(quote(native(few_x, few_y, k = 1)), data_problem),
    # The check compares points before future values: points 0 and 2 share
    # their future and history.
    list(quote(native(few_x, few_y, k = 1, check = TRUE)),
         duplicate_message("XK")),
    list(quote(native(tie_x, tie_y, embedding = .Machine$integer.max)),
         native_messages$embedding_too_large)
  )
  for (case in cases) {
    expect_identical(failure_message(eval(case[[1]])), case[[2]], info = deparse(case[[1]]))
  }
})

test_that("non-finite values and extreme arguments end in an estimate or an error", {
  set.seed(3)
  x <- rnorm(200)
  y <- rnorm(200)
  x[c(5, 50)] <- c(NaN, Inf)
  y[c(7, 70)] <- c(NA, -Inf)
  for (method in c("MI_diff", "Correlation")) {
    for (e in c(1, 3)) {
      out <- tryCatch(native(x, y, embedding = e, k = 3, method = method), error = identity)
      expect_true(is.numeric(out) || inherits(out, "C++Error"), info = method)
    }
    expect_type(native(x, y, k = 1e9, method = "Correlation"), "double")
    expect_true(is.nan(native(x, y, embedding = 500, method = method)))
  }
})
