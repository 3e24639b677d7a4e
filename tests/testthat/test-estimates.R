# Both estimators end to end through the native entry point.

te <- function(...) native_call(...)$TE
failure_message <- function(expr) tryCatch({ expr; "" }, error = conditionMessage)

# Embedding 1, k = 1: three of the four points have neighbours tied at the
# nearest distance, and the order in which the kd-tree meets them decides which
# one is taken (the C++ tests work the choice out point by point). Taking the
# other tied neighbour for the first point would give it a zero radius.
tie_x <- c(0, 0, 1, 0.5, 2)
tie_y <- c(0, 0.5, 0, 5, 99)

test_that("tied neighbours give the worked-out estimates", {
  # digamma counts: (C + D) and (A + B) per point sum to 6.5 - 8 gamma and 4 - 8 gamma.
  expect_equal(te(tie_x, tie_y, k = 1), 0.625, tolerance = 1e-15)
  expect_identical(te(tie_x, tie_y, k = 1, method = "mi_diff"), te(tie_x, tie_y, k = 1))
  # Default radius 1.875: only point 1 adds log2(4 / 6); four points divide.
  expect_identical(te(tie_x, tie_y, k = 1, method = "Correlation"), log2(4 / 6) / 4)
  expect_identical(te(tie_x, tie_y, k = 1, method = "Correlation", eps = 1.875),
                   log2(4 / 6) / 4)
})

test_that("data the estimators cannot handle fail with a clear message", {
  fewer <- native_messages$fewer_than_k
  data_problem <- native_messages$problem_in_data
  # A target of two values: neighbours share the future value.
  few_x <- rep(c(1, 2), 5)
  few_y <- c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3)
  cases <- list(
    list(quote(te(tie_x, tie_y, k = 4)), fewer),
    list(quote(te(tie_x, tie_y, k = 1e9)), fewer),
    list(quote(te(few_x, few_y, k = 1)), data_problem),
    # The check compares points before future values: points 0 and 2 share
    # their future and history.
    list(quote(te(few_x, few_y, k = 1, check = TRUE)),
         duplicate_message("XK")),
    list(quote(te(tie_x, tie_y, embedding = .Machine$integer.max)),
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
      out <- tryCatch(te(x, y, embedding = e, k = 3, method = method), error = identity)
      expect_true(is.numeric(out) || inherits(out, "C++Error"), info = method)
    }
    expect_type(te(x, y, k = 1e9, method = "Correlation"), "double")
    expect_true(is.nan(te(x, y, embedding = 500, method = method)))
  }
})
