# Hostile input to the R API, run in a child R process: every case must leave
# the child alive and end either in the result, whose estimate equals the
# native routine's on the aligned series, or in an error that names the bad
# argument (a simpleError without a call), or in the native routine's own
# error, unchanged.

spellings <- c("MI_diff", "mi_diff", "Correlation", "correlation")

# The rules of the arguments, each giving NULL when the value is acceptable
# and otherwise the error pattern: the message starts with the argument's name.
whole_rule <- function(v, name) {
  if (!(is.numeric(v) && length(v) == 1 && is.null(dim(v)) && isTRUE(is.finite(v)) && v >= 1 &&
        v == round(v))) {
    return(r_error(paste0("^`", name, "` must be a positive whole number, not ")))
  }
  if (v > int_max) return(r_error(paste0("^`", name, "` must be at most 2147483647, not ")))
  NULL
}

flag_rule <- function(v, name) {
  if (is.logical(v) && length(v) == 1 && !is.na(v)) NULL else {
    r_error(paste0("^`", name, "` must be TRUE or FALSE, not "))
  }
}

choice_rule <- function(v, choices, name, more = character()) {
  ok <- identical(v, choices) ||
    (is.character(v) && length(v) == 1 && !is.na(v) && v %in% c(choices, more))
  if (ok) NULL else r_error(paste0("^`", name, "` must be one of \""))
}

series_rule <- function(x, y, what = c("`x`", "`y`")) {
  for (i in 1:2) {
    v <- list(x, y)[[i]]
    if (!is.numeric(v) || !is.null(dim(v))) {
      # An object with dimensions is not described as a vector.
      tail <- if (is.null(dim(v))) "" else "(an? [a-z]+ (matrix|array)|a data frame)\\.$"
      return(r_error(paste0("^", what[[i]], " must be a numeric vector, not ", tail)))
    }
  }
  if (length(x) != length(y)) return(r_error("^`x` and `y` must have the same length, not "))
  for (i in 1:2) {
    if (!all(is.finite(list(x, y)[[i]]))) {
      return(r_error(paste0("^", what[[i]], " must not contain NA, NaN or Inf values; ")))
    }
  }
  NULL
}

# The settings of transfer_entropy(): the first broken rule, or the settings
# as the native routine gets them.
settings_rule <- function(s) {
  for (name in c("embedding", "k", "lag")) {
    bad <- whole_rule(s[[name]], name)
    if (!is.null(bad)) return(list(bad = bad))
  }
  bad <- choice_rule(s$method, c("MI_diff", "Correlation"), "method", c("mi_diff", "correlation"))
  if (!is.null(bad)) return(list(bad = bad))
  method <- if (identical(s$method, c("MI_diff", "Correlation"))) "MI_diff" else s$method
  correlation <- tolower(method) == "correlation"
  r <- s$radius
  if (!is.null(r) && !correlation) {
    return(list(bad = r_error("^`radius` applies only to method \"Correlation\"")))
  }
  if (!is.null(r) && !(is.numeric(r) && length(r) == 1 && is.null(dim(r)) &&
                       isTRUE(is.finite(r)) && r > 0)) {
    return(list(bad = r_error("^`radius` must be NULL or a positive number, not ")))
  }
  bad <- flag_rule(s$safety_check, "safety_check")
  if (!is.null(bad)) return(list(bad = bad))
  list(embedding = as.integer(s$embedding), k = as.integer(s$k), lag = as.integer(s$lag),
       method = if (correlation) "Correlation" else "MI_diff",
       eps = if (is.null(r)) -1 else as.double(r), check = s$safety_check)
}

# Enough values for one embedded point, and for k + 1 of them.
points_rule <- function(n, s, what = "`x` and `y`") {
  needed <- as.double(s$embedding) + s$lag
  if (n + 1 - needed < 1) {
    return(r_error(paste0("^Too few values in ", what, " for one embedded point: .* at least ",
                          format(needed, scientific = FALSE), " are needed\\.$")))
  }
  if (n + 1 - needed < s$k + 1) {
    return(r_error("^`k` must be smaller than the number of embedded points: "))
  }
  NULL
}

# What the native routine makes of the checked series and settings: its own
# outcomes (estimates of the given class, errors unchanged), on the series
# aligned for the lag.
native_outcome <- function(x, y, s, class) {
  n <- length(x)
  v <- list(X = as.double(x)[s$lag:n], Y = as.double(y)[seq_len(n - s$lag + 1)],
            embedding = s$embedding, k = s$k, method = s$method, eps = s$eps, check = s$check)
  outcome <- native_engine(v)
  outcome$expect <- lapply(outcome$expect, function(w) {
    if (w$kind == "estimate") w$class <- class
    w
  })
  outcome
}

api_case <- function(label, fun, args, outcome) {
  list(label = label, fun = fun, args = args, warn = 0, expect = outcome$expect,
       canonical = unname(outcome$canonical))
}

te_base <- function() {
  list(x = hostile_x, y = hostile_y, embedding = 1, k = 4, method = "MI_diff", radius = NULL,
       lag = 1, safety_check = FALSE)
}

te_case <- function(label, changes) {
  a <- te_base()
  a[names(changes)] <- changes
  outcome <- local({
    bad <- series_rule(a$x, a$y)
    if (!is.null(bad)) return(list(expect = list(bad)))
    s <- settings_rule(a)
    if (!is.null(s$bad)) return(list(expect = list(s$bad)))
    bad <- points_rule(length(a$x), s)
    if (!is.null(bad)) return(list(expect = list(bad)))
    native_outcome(a$x, a$y, s, "orvane_te")
  })
  api_case(paste("transfer_entropy:", label), "transfer_entropy", a, outcome)
}

# The rules of te_test()'s own arguments (those of `t`) for series of length n.
test_rule <- function(n, t) {
  bad <- whole_rule(t$n_surrogates, "n_surrogates")
  if (is.null(bad)) bad <- choice_rule(t$surrogate, c("shift", "shuffle", "block"), "surrogate")
  if (!is.null(bad)) return(bad)
  block <- identical(t$surrogate, "block")
  b <- t$block_length
  if (!block && !is.null(b)) return(r_error("^`block_length` applies only to surrogate \"block\""))
  half <- n %/% 2
  if (block && !is.null(b) && !(is.numeric(b) && length(b) == 1 && is.null(dim(b)) &&
                                isTRUE(is.finite(b)) && b >= 1 && b == round(b) && b <= half)) {
    return(r_error(paste0("^`block_length` must be NULL or a whole number from 1 to ", half)))
  }
  seed <- t$seed
  if (!is.null(seed) && !(is.numeric(seed) && length(seed) == 1 && is.null(dim(seed)) &&
                          isTRUE(is.finite(seed)) && seed == round(seed) && abs(seed) <= int_max)) {
    return(r_error("^`seed` must be NULL or one whole number, not "))
  }
  NULL
}

# te_test() with few surrogates; `dots` go into its `...`.
test_base <- function() {
  list(x = hostile_x, y = hostile_y, n_surrogates = 2, surrogate = "shift", block_length = NULL,
       seed = 1)
}

test_case <- function(label, changes, dots = list()) {
  a <- test_base()
  a[names(changes)] <- changes
  outcome <- local({
    bad <- series_rule(a$x, a$y)
    if (!is.null(bad)) return(list(expect = list(bad)))
    known <- names(te_base())[-(1:2)]
    if (length(dots) && (is.null(names(dots)) || !all(names(dots) %in% known))) {
      dots_rule <- r_error("^`\\.\\.\\.` takes the settings of transfer_entropy\\(\\)")
      return(list(expect = list(dots_rule)))
    }
    settings <- te_base()
    settings[names(dots)] <- dots
    s <- settings_rule(settings)
    if (!is.null(s$bad)) return(list(expect = list(s$bad)))
    bad <- points_rule(length(a$x), s)
    if (!is.null(bad)) return(list(expect = list(bad)))
    bad <- test_rule(length(a$x), a)
    if (!is.null(bad)) return(list(expect = list(bad)))
    native_outcome(a$x, a$y, s, "orvane_te_test")
  })
  api_case(paste("te_test:", label), "te_test", c(a[1:2], dots, a[-(1:2)]), outcome)
}

pairwise_base <- function() list(data = cbind(hostile_x, hostile_y), test = FALSE, n_surrogates = 2)

pairwise_case <- function(label, changes, dots = list()) {
  a <- pairwise_base()
  a[names(changes)] <- changes
  outcome <- local({
    d <- a$data
    if (is.data.frame(d)) {
      if (!all(vapply(d, is.numeric, logical(1)))) {
        return(list(expect = list(r_error("^`data` must have numeric columns only; column "))))
      }
      d <- if (ncol(d)) as.matrix(d) else matrix(numeric(0), nrow(d), 0)
    }
    if (!is.matrix(d) || !is.numeric(d)) {
      return(list(expect = list(r_error(
        "^`data` must be a numeric matrix or a data frame of numeric columns, not "))))
    }
    if (ncol(d) < 2) return(list(expect = list(r_error("^`data` must have at least two columns"))))
    if (!all(is.finite(d))) {
      return(list(expect = list(r_error("^`data` must not contain NA, NaN or Inf values; "))))
    }
    bad <- flag_rule(a$test, "test")
    if (!is.null(bad)) return(list(expect = list(bad)))
    misplaced <- intersect(names(dots), c("surrogate", "block_length", "seed"))
    if (!a$test && length(misplaced)) {
      return(list(expect = list(r_error(paste0("^`", misplaced[[1]], "` applies only with")))))
    }
    s <- settings_rule(modifyList(te_base(), dots[setdiff(names(dots), misplaced)]))
    if (!is.null(s$bad)) return(list(expect = list(s$bad)))
    bad <- points_rule(nrow(d), s, "the columns of `data`")
    if (!is.null(bad)) return(list(expect = list(bad)))
    if (a$test) {
      t <- modifyList(list(n_surrogates = a$n_surrogates,
                           surrogate = c("shift", "shuffle", "block")), dots[misplaced])
      bad <- test_rule(nrow(d), t)
      if (!is.null(bad)) return(list(expect = list(bad)))
    }
    native_outcome(d[, 1], d[, 2], s, "orvane_te_matrix")
  })
  api_case(paste("te_pairwise:", label), "te_pairwise", c(a[1], dots, a[-1]), outcome)
}

# The cases of `make` for every value of `values` in every named argument of
# `args`, with the label "argument = value name".
every_value <- function(make, args, values, ...) {
  unlist(lapply(args, function(arg) {
    lapply(names(values), function(name) {
      make(paste(arg, "=", name), setNames(list(values[[name]]), arg), ...)
    })
  }), recursive = FALSE)
}

# Series of the right length that still break a rule, or keep to it.
series_variants <- function(v) {
  list(
    "with NA" = replace(v, 4, NA), "with NaN" = replace(v, 10, NaN),
    "with Inf" = replace(v, 1, Inf), "with -Inf" = replace(v, 5, -Inf),
    "integer" = as.integer(v * 100), "logical" = v > 0.5, "complex" = complex(real = v),
    "character" = as.character(v), "factor" = factor(v), "raw" = as.raw(v * 100),
    "Dates" = as.Date("2020-01-01") + v * 100, "a ts" = stats::ts(v), "named" = setNames(v, 1:10),
    "a one-column matrix" = matrix(v), "a 1-d array" = array(v),
    "a 10x1 data frame" = data.frame(v),
    "a list of numbers" = as.list(v), "one short" = v[-1], "one long" = c(v, 0.5)
  )
}

test_that("transfer_entropy(): every kind of R value in every argument", {
  values <- hostile_values()
  n <- length(hostile_x)
  counts <- list("n - 1" = n - 1, "n" = n, "1e9" = 1e9)
  cases <- c(
    every_value(te_case, c("x", "y"), c(values, series_variants(hostile_x))),
    every_value(te_case, c("embedding", "k", "lag", "safety_check"), c(values, counts)),
    every_value(te_case, "method", c(values, as.list(setNames(spellings, spellings)),
                                     list("both choices" = c("MI_diff", "Correlation"),
                                          "the three" = c("MI_diff", "Correlation", "x")))),
    lapply(names(values), function(name) {
      te_case(paste("radius =", name, "with Correlation"),
              list(radius = values[[name]], method = "Correlation"))
    }),
    every_value(te_case, "radius", values[c("1", "0.5", "Inf")])
  )
  check_table(cases)
})

test_that("transfer_entropy(): too few values, k too large, embeddings and lags near the limit", {
  short <- lapply(0:6, function(n) list(x = hostile_x[seq_len(n)], y = hostile_y[seq_len(n)]))
  names(short) <- paste("series of length", 0:6)
  grid <- expand.grid(series = names(short), embedding = c(1, 2), lag = c(1, 3), k = c(1, 2, 4),
                      stringsAsFactors = FALSE)
  limits <- list(c(int_max, int_max), c(int_max, 1), c(1, int_max), c(int_max - 9, 1),
                 c(9, 1), c(1, 9), c(8, 1), c(1e9, 1e9))
  cases <- c(
    lapply(seq_len(nrow(grid)), function(i) {
      g <- grid[i, ]
      te_case(sprintf("%s, embedding %d, lag %d, k %d", g$series, g$embedding, g$lag, g$k),
              c(short[[g$series]], list(embedding = g$embedding, lag = g$lag, k = g$k)))
    }),
    lapply(limits, function(el) {
      te_case(sprintf("embedding %.0f, lag %.0f, k 1", el[1], el[2]),
              list(embedding = el[[1]], lag = el[[2]], k = 1))
    })
  )
  check_table(cases)
})

test_that("te_test(): every kind of R value in its own arguments and in `...`", {
  values <- hostile_values()
  # Valid counts this large would ask for billions of estimates.
  surrogate_counts <- values[!names(values) %in% c("int max", "int max as double")]
  dots <- list(
    "an unnamed 2" = list(2), "embeding = 2" = list(embeding = 2), "k = 0" = list(k = 0),
    "lag = NULL" = list(lag = NULL), "embedding = 2" = list(embedding = 2),
    "method = \"Correlation\", radius = 0.3" = list(method = "Correlation", radius = 0.3),
    "k = a symbol" = list(k = quote(a)), "embedding = a call" = list(embedding = quote(f())),
    "lag = byte code" = list(lag = compiler::compile(quote(1)))
  )
  cases <- c(
    every_value(test_case, "x", values),
    every_value(test_case, "n_surrogates", surrogate_counts),
    every_value(test_case, "surrogate", c(values, list("\"shuffle\"" = "shuffle",
                                                       "\"block\"" = "block",
                                                       "\"circular\"" = "circular"))),
    lapply(names(values), function(name) {
      test_case(paste("block_length =", name, "with \"block\""),
                list(block_length = values[[name]], surrogate = "block"))
    }),
    every_value(test_case, "block_length", values[c("1", "2L", "NA")]),
    every_value(test_case, "seed", values),
    lapply(names(dots), function(name) test_case(paste("...:", name), list(), dots[[name]]))
  )
  check_table(cases)
})

test_that("te_pairwise(): every kind of R value in its arguments", {
  values <- hostile_values()
  x <- hostile_x
  y <- hostile_y
  data <- list(
    "cbind(x, y)" = cbind(x, y), "data.frame(x, y)" = data.frame(x, y),
    "integer columns" = cbind(as.integer(x * 100), as.integer(y * 100)),
    "a ts matrix" = stats::ts(cbind(x, y)), "three columns" = cbind(x, y, x + y),
    "unnamed columns" = unname(cbind(x, y)), "one column" = cbind(x),
    "with NA" = cbind(x, replace(y, 3, NA)), "with Inf" = cbind(replace(x, 3, Inf), y),
    "a character column" = data.frame(x, as.character(y)),
    "a factor column" = data.frame(x, factor(y)),
    "a logical matrix" = cbind(x > 0.5, y > 0.5), "a complex matrix" = cbind(x, y) + 0i,
    "a data frame of no columns" = data.frame(), "no rows" = cbind(x, y)[0, ],
    "one row" = cbind(x, y)[1, , drop = FALSE], "two rows" = cbind(x, y)[1:2, ],
    "six rows" = cbind(x, y)[1:6, ], "a 3-d array" = array(c(x, y), c(5, 2, 2)),
    "a list of two series" = list(x, y)
  )
  surrogate_counts <- values[!names(values) %in% c("int max", "int max as double")]
  cases <- c(
    every_value(pairwise_case, "data", c(values, data)),
    every_value(pairwise_case, "test", values),
    lapply(names(surrogate_counts), function(name) {
      pairwise_case(paste("n_surrogates =", name, "with test = TRUE"),
                    list(n_surrogates = surrogate_counts[[name]], test = TRUE))
    }),
    every_value(pairwise_case, "n_surrogates", values[c("\"1\"", "NULL", "-1")]),  # not used
    list(pairwise_case("surrogate = \"shift\" without test", list(), list(surrogate = "shift")),
         pairwise_case("seed = 1 with test", list(test = TRUE), list(seed = 1)),
         pairwise_case("surrogate = \"x\" with test", list(test = TRUE), list(surrogate = "x")),
         pairwise_case("k = 9", list(), list(k = 9)),
         pairwise_case("k = a symbol", list(), list(k = quote(a))),
         pairwise_case("seed = a call with test", list(test = TRUE), list(seed = quote(f()))))
  )
  check_table(cases)
})

test_that("the R API: repeated values with and without the safety check", {
  # The R API's own names, and its embedding argument.
  fixtures <- lapply(repeat_fixtures, function(f) {
    c(list(x = f$X, y = f$Y), if (!is.null(f$embedding)) list(embedding = f$embedding))
  })
  grid <- expand.grid(data = names(fixtures), check = c(TRUE, FALSE),
                      method = c("MI_diff", "Correlation"), stringsAsFactors = FALSE)
  cases <- unlist(lapply(seq_len(nrow(grid)), function(i) {
    g <- grid[i, ]
    label <- sprintf("%s, safety_check %s, %s", g$data, g$check, g$method)
    f <- fixtures[[g$data]]
    list(
      te_case(label, c(f, list(k = 1, safety_check = g$check, method = g$method))),
      test_case(label, f[1:2], c(f[-(1:2)], list(k = 1, safety_check = g$check,
                                                 method = g$method))),
      pairwise_case(label, list(data = cbind(f$x, f$y)),
                    c(f[-(1:2)], list(k = 1, safety_check = g$check, method = g$method)))
    )
  }), recursive = FALSE)
  check_table(cases)
})
