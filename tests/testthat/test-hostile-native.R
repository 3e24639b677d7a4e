# Hostile input to Rcpp_ComputeTE, run in a child R process: every case must
# leave the child alive and end in an estimate (equal to that of the canonical
# arguments) or in the R error, class vector and message the rules give for it.
# The tables are generated: values x arguments x methods, and so on.

# Every combination of the lists in `...` (named lists of values), as lists of
# named changes with a label.
combinations <- function(...) {
  sets <- list(...)
  grid <- expand.grid(lapply(sets, seq_along), KEEP.OUT.ATTRS = FALSE)
  lapply(seq_len(nrow(grid)), function(r) {
    at <- unlist(grid[r, ])
    shown <- mapply(function(set, i) names(set)[[i]], sets, at)
    list(label = paste0(names(sets), " = ", shown, collapse = ", "),
         changes = Map(function(set, i) set[[i]], sets, at))
  })
}

native_cases <- function(combos, warn = 0) {
  lapply(combos, function(cb) native_case(cb$label, cb$changes, warn = warn))
}

both_methods <- list(MI_diff = "MI_diff", Correlation = "Correlation")
checks <- list("FALSE" = FALSE, "TRUE" = TRUE)

test_that("every kind of R value in every argument", {
  values <- hostile_values()
  strings <- list("\"mi_diff\"" = "mi_diff", "\"correlation\"" = "correlation",
                  "\"MI_DIFF\"" = "MI_DIFF", "\"MI_diff \"" = "MI_diff ", "\"NA\"" = "NA",
                  "\"Correlati\u00f3n\"" = "Correlati\u00f3n",
                  "c(\"MI_diff\", \"MI_diff\")" = c("MI_diff", "MI_diff"),
                  "a named \"MI_diff\"" = c(a = "MI_diff"))
  cases <- c(
    native_cases(combinations(method = c(values, strings))),
    unlist(lapply(c("X", "Y", "embedding", "k", "eps", "check"), function(arg) {
      native_cases(do.call(combinations, setNames(list(values, both_methods), c(arg, "method"))))
    }), recursive = FALSE)
  )
  check_table(cases)
})

test_that("series with special values, repeats, every accepted type and odd lengths", {
  x <- hostile_x
  put <- function(v, at) replace(x, at, v)
  specials <- list("NA" = NA, "NaN" = NaN, "Inf" = Inf, "-Inf" = -Inf, "1e308" = 1e308,
                   "-1e308" = -1e308, "5e-324" = 5e-324, "int max" = int_max)
  series <- c(
    unlist(lapply(names(specials), function(s) {
      setNames(lapply(c(1, 6, 10), function(at) put(specials[[s]], at)),
               paste(s, "at", c(1, 6, 10)))
    }), recursive = FALSE),
    list(
      "0 and -0" = replace(x, c(3, 8), c(0, -0)), "all NA" = rep(NA, 10),
      "all NaN" = rep(NaN, 10), "all Inf" = rep(Inf, 10), "Inf and -Inf" = rep(c(Inf, -Inf), 5),
      "1e308 and -1e308" = rep(c(1e308, -1e308), 5),
      "one 1e308, one -1e308" = replace(x, c(2, 7), c(1e308, -1e308)),
      "all 0" = rep(0, 10), "0 and 1" = rep(c(0, 1), 5), "integer" = as.integer(x * 100),
      "logical" = x > 0.5, "raw" = as.raw(x * 100), "complex" = complex(real = x),
      "factor" = factor(x), "1:10" = 1:10, "halves" = seq(0.5, 9.5), "a matrix" = matrix(x, 5),
      "named" = setNames(x, letters[1:10]), "length 0" = x[0], "length 1" = x[1],
      "length 2" = x[1:2], "length 3" = x[1:3], "length 20" = c(x, x + 0.005)
    )
  )
  same_length <- list(
    "length 0" = list(X = numeric(0), Y = integer(0)),
    "length 1" = list(X = 1, Y = 2), "length 2" = list(X = c(1, 2), Y = c(3, 4)),
    "length 3" = list(X = c(1, 2, 3), Y = c(4, 5, 6))
  )
  cases <- c(
    native_cases(combinations(X = series, method = both_methods, check = checks)),
    native_cases(combinations(Y = series, method = both_methods, check = checks)),
    lapply(combinations(pair = same_length, method = both_methods, check = checks,
                        k = list("1" = 1)), function(cb) {
      native_case(cb$label, c(cb$changes$pair, cb$changes[c("method", "check", "k")]))
    })
  )
  check_table(cases)
})

test_that("embeddings near the series length and far beyond it", {
  n <- length(hostile_x)
  embeddings <- list(
    "-int max" = -int_max, "-1" = -1L, "0" = 0, "0.999" = 0.999, "NA" = NA_integer_, "1" = 1,
    "n - 2" = n - 2, "n - 1" = n - 1, "n - 0.5" = n - 0.5, "n" = n, "n + 1" = n + 1,
    "2n" = 2 * n, "1000" = 1000, "1e5" = 1e5, "1e9" = 1e9, "int max - 2" = int_max - 2,
    "int max - 1" = int_max - 1, "int max" = int_max, "2^31" = 2^31
  )
  cases <- native_cases(combinations(embedding = embeddings, k = list("1" = 1, "4" = 4),
                                     method = both_methods, check = checks))
  check_table(cases)
})

test_that("k far beyond the number of points, and radii of every kind", {
  ks <- list(
    "-int max" = -int_max, "-1" = -1L, "0" = 0L, "NA" = NA, "0.5" = 0.5, "1" = 1, "1.5" = 1.5,
    "7" = 7, "8" = 8, "9" = 9, "10" = 10, "1000" = 1000, "1e6" = 1e6, "int max" = int_max,
    "2^31" = 2^31, "Inf" = Inf
  )
  radii <- list(
    "-1" = -1, "-1L" = -1L, "just below -1" = -1 - 2^-52, "just above -1" = -1 + 2^-52,
    "-0.5" = -0.5, "0" = 0, "-0" = -0, "NaN" = NaN, "NA" = NA_real_, "Inf" = Inf,
    "-Inf" = -Inf, "5e-324" = 5e-324, "0.3" = 0.3, "1" = 1, "1e308" = 1e308, "TRUE" = TRUE
  )
  cases <- c(
    native_cases(combinations(k = ks, embedding = list("1" = 1, "3" = 3), method = both_methods,
                              eps = list("-1" = -1, "0.3" = 0.3))),
    native_cases(combinations(eps = radii, k = list("4" = 4, "0" = 0, "20" = 20),
                              method = both_methods))
  )
  check_table(cases)
})

test_that("repeated values with and without the safety check", {
  fixtures <- repeat_fixtures
  # The model of the check agrees with the worked examples of its rules.
  messages <- vapply(fixtures[1:8], function(f) {
    e <- if (is.null(f$embedding)) 1 else f$embedding
    found <- native_duplicates(as.double(f$X), as.double(f$Y), e)
    if (is.null(found)) "none" else found
  }, character(1))
  expect_identical(unname(messages), c(
    sprintf("Points with same coordinates in the %s tree (add noise).", c("XKY", "KY", "K", "X")),
    "none", "Points with same coordinates in the X tree (add noise).", "none", "none"
  ))

  cases <- lapply(combinations(data = fixtures, check = c(checks, list("NA" = NA)),
                               method = both_methods, k = list("1" = 1, "2" = 2)), function(cb) {
    native_case(cb$label, c(cb$changes$data, cb$changes[c("check", "method", "k")]))
  })
  check_table(cases)
})

test_that("with several bad arguments the first one in conversion order decides", {
  bad <- list(
    X = list("\"a\"" = "a", "list(1)" = list(1)),
    Y = list("\"a\"" = "a", "list(1)" = list(1)),
    method = list("3" = 3, "c(\"a\", \"b\")" = c("a", "b")),
    embedding = list("NULL" = NULL, "\"1\"" = "1"),
    k = list("c(1, 2)" = c(1, 2), "list(1)" = list(1)),
    eps = list("numeric(0)" = numeric(0), "\"x\"" = "x"),
    check = list("logical(0)" = logical(0), "a builtin" = sum)
  )
  pairs <- utils::combn(names(bad), 2, simplify = FALSE)
  cases <- c(
    unlist(lapply(pairs, function(p) native_cases(do.call(combinations, bad[p]))),
           recursive = FALSE),
    # An unknown method name is the engine's to judge, after every conversion.
    unlist(lapply(c("embedding", "k", "eps", "check"), function(arg) {
      native_cases(do.call(combinations, c(list(method = list("\"bogus\"" = "bogus")), bad[arg])))
    }), recursive = FALSE),
    native_cases(combinations(method = list("NA" = NA_character_), embedding = list("0" = 0),
                              k = list("-1" = -1)))
  )
  check_table(cases)
})

test_that("coercion warnings made errors by options(warn = 2) leave the process sound", {
  warning_values <- list("2+1i" = 2 + 1i, "1e10" = 1e10)
  cases <- c(
    unlist(lapply(c("embedding", "k", "eps"), function(arg) {
      native_cases(do.call(combinations, setNames(list(warning_values), arg)), warn = 2)
    }), recursive = FALSE),
    native_cases(combinations(X = list("complex x" = complex(real = hostile_x, imaginary = 1)),
                              k = list("\"4\"" = "4")), warn = 2),
    native_cases(combinations(Y = list("complex y" = complex(real = hostile_y, imaginary = 1)),
                              method = both_methods), warn = 2),
    # Conversion stops at the first bad argument: the later warning never comes.
    native_cases(combinations(method = list("3" = 3), embedding = list("1e10" = 1e10)), warn = 2),
    native_cases(combinations(embedding = list("1" = 1), method = both_methods))
  )
  check_table(cases)
})
