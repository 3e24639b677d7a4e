# Hostile input to the R API, run in a child R process: every case must leave
# the child alive and end either in the result, whose estimate equals the
# native routine's on the prepared (standardised, noised) and aligned series,
# or in an error that names the bad argument or the estimate that is not a
# number (a simpleError without a call), or in the native routine's own error,
# unchanged; with exactly the warnings that the settings call for.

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

series_rule <- function(source, target) {
  what <- c("`source`", "`target`")
  # A plain list is a list of trials, and then both must be.
  trials <- vapply(list(source, target), function(v) is.list(v) && !is.object(v), logical(1))
  if (any(trials) && !all(trials)) {
    return(r_error(paste0("^", what[trials], " is a list of trials, so ", what[!trials],
                          " must be one too")))
  }
  for (i in 1:2) {
    v <- list(source, target)[[i]]
    if (is.data.frame(v) && ncol(v) == 1) {
      return(r_error(paste0("^", what[[i]], " is a data frame of one column; take the column ",
                            "itself with `\\[\\[`")))
    }
    kind <- if (inherits(v, "Date")) "a Date vector" else if (inherits(v, "POSIXt")) {
      "a date-time vector"
    } else if (is.factor(v)) "a factor" else if (is.character(v) && is.null(dim(v))) {
      "a character vector"
    }
    if (!is.null(kind)) {
      return(r_error(paste0("^", what[[i]], " is ", kind, ", not a numeric series; ")))
    }
    if (!is.numeric(v) || !is.null(dim(v))) {
      # An object with dimensions is not described as a vector.
      tail <- if (is.null(dim(v))) "" else "(an? [a-z]+ (matrix|array)|a data frame)\\.$"
      return(r_error(paste0("^", what[[i]], " must be a numeric vector, not ", tail)))
    }
  }
  if (length(source) != length(target)) {
    return(r_error("^`source` and `target` must have the same length, not "))
  }
  for (i in 1:2) {
    bad <- values_rule(as.double(list(source, target)[[i]]), paste0(what[[i]], "( \\(.*\\))?"))
    if (!is.null(bad)) return(bad)
  }
  NULL
}

# Missing, infinite or constant values; `what` is the pattern of the name.
values_rule <- function(v, what) {
  if (anyNA(v)) return(r_error(paste0("^", what, " has [0-9]+ missing values? \\(NA or NaN\\)")))
  if (any(is.infinite(v))) return(r_error(paste0("^", what, " has [0-9]+ infinite values?, ")))
  if (length(v) > 1 && all(v == v[[1]])) {
    return(r_error(paste0("^", what, " is constant; transfer entropy is not defined$")))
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
  methods <- c("MI_diff", "Correlation", "KSG")
  bad <- choice_rule(s$method, methods, "method", c("mi_diff", "correlation", "ksg"))
  if (!is.null(bad)) return(list(bad = bad))
  method <- if (identical(s$method, methods)) "MI_diff" else s$method
  correlation <- tolower(method) == "correlation"
  r <- s$radius
  if (!is.null(r) && !correlation) {
    return(list(bad = r_error("^`radius` applies only to method \"Correlation\"")))
  }
  if (!is.null(r) && !(is.numeric(r) && length(r) == 1 && is.null(dim(r)) &&
                       isTRUE(is.finite(r)) && r > 0)) {
    return(list(bad = r_error("^`radius` must be NULL or a positive number, not ")))
  }
  for (name in c("safety_check", "normalise")) {
    bad <- flag_rule(s[[name]], name)
    if (!is.null(bad)) return(list(bad = bad))
  }
  noise <- s$noise
  if (!(is.numeric(noise) && length(noise) == 1 && is.null(dim(noise)) && isTRUE(is.finite(noise)) &&
        noise >= 0)) {
    return(list(bad = r_error("^`noise` must be a non-negative number \\(0 for none\\), not ")))
  }
  seed <- s$noise_seed
  if (!(is.numeric(seed) && length(seed) == 1 && is.null(dim(seed)) && isTRUE(is.finite(seed)) &&
        seed == round(seed) && abs(seed) <= int_max)) {
    return(list(bad = r_error("^`noise_seed` must be one whole number, not ")))
  }
  list(embedding = as.integer(s$embedding), k = as.integer(s$k), lag = as.integer(s$lag),
       method = if (correlation) "Correlation" else "MI_diff",
       eps = if (is.null(r)) -1 else as.double(r), check = s$safety_check,
       prepare = Orvane:::te_settings(normalise = s$normalise, noise = noise, noise_seed = seed))
}

# The number of embedded points of series of length n: the point predicting
# the value at 1-based index t needs the target from t - embedding and the
# source at t - lag.
n_points_of <- function(n, s) n - max(as.double(s$embedding), s$lag)

# Enough values for one embedded point, and for k + 1 of them.
points_rule <- function(n, s, what = "`source` and `target`") {
  needed <- max(as.double(s$embedding), s$lag) + 1
  if (n + 1 - needed < 1) {
    return(r_error(paste0("^Too few values in ", what, " for one embedded point: .* at least ",
                          format(needed, scientific = FALSE), " are needed\\.$")))
  }
  if (n + 1 - needed < s$k + 1) {
    return(r_error("^`k` must be smaller than the number of embedded points: "))
  }
  NULL
}

# The warnings, as patterns in order, of checked series and settings: fewer
# than 10 * k embedded points; a series of fewer than 3 distinct values; for
# "MI_diff" with noise, more than 1 % of a series tied.
warnings_rule <- function(series, s) {
  n_points <- n_points_of(length(series[[1]]), s)
  few <- vapply(series, function(v) length(unique(v)) < 3, logical(1))
  tied <- vapply(series, function(v) mean(v %in% v[duplicated(v)]) > 0.01, logical(1))
  c(if (n_points < 10 * s$k) paste0("^Only ", n_points, " embedded points for k = ", s$k, "; "),
    if (any(few)) "has only [0-9] distinct values; nearest-neighbour estimates are made",
    if (s$method == "MI_diff" && s$prepare$noise > 0 && any(tied & !few)) {
      "tied values \\([0-9.]+ %\\); \"MI_diff\" on tied values rests on the noise"
    })
}

# What the native routine makes of the series (checked, then prepared as the
# settings say) and settings: its own outcomes (estimates of the given class,
# errors unchanged), on the series aligned for its points; or, where the estimate
# is not a number, the error `nonfinite` that says so. Each outcome comes with
# the warnings `warnings`.
native_outcome <- function(source, target, s, class, nonfinite, warnings = NULL) {
  n <- length(target)
  x <- Orvane:::prepare_series(as.double(target), s$prepare)
  y <- Orvane:::prepare_series(as.double(source), s$prepare)
  aligned <- align_for_native(x, y, s$embedding, s$lag)
  bad <- radius_rule(aligned, s)
  if (!is.null(bad)) return(list(expect = list(c(bad, list(warnings = warnings)))))
  v <- list(X = aligned$X, Y = aligned$Y,
            embedding = s$embedding, k = s$k, method = s$method, eps = s$eps, check = s$check)
  outcome <- native_engine(v)
  outcome$expect <- lapply(outcome$expect, function(w) {
    if (w$kind == "estimate") w$class <- class
    w$warnings <- warnings
    w
  })
  outcome$expect <- c(outcome$expect, list(c(r_error(nonfinite), list(warnings = warnings))))
  outcome
}

# A radius given to "Correlation" that takes in every pair of embedded points,
# or within which fewer than half of them have another (at a distance above
# 0), is an error; found over all pairs of the native routine's points.
radius_rule <- function(aligned, s) {
  if (s$method != "Correlation" || s$eps < 0) return(NULL)
  e <- s$embedding
  at <- seq_len(length(aligned$X) - e)
  points <- cbind(aligned$X[at + e], sapply(seq_len(e), function(h) aligned$X[at + e - h]),
                  aligned$Y[at + e - 1])
  if (s$eps >= max(apply(points, 2, function(v) diff(range(v))))) {
    return(r_error("^`radius` [^ ]+ is at least the largest distance between two embedded"))
  }
  d <- as.matrix(stats::dist(points, method = "maximum"))
  if (mean(rowSums(d > 0 & d <= s$eps) > 0) < 0.5) {
    return(r_error("^`radius` [^ ]+ is too small: only [0-9.]+ % of the embedded points"))
  }
  NULL
}

api_case <- function(label, fun, args, outcome) {
  list(label = label, fun = fun, args = args, warn = 0, expect = outcome$expect,
       canonical = unname(outcome$canonical))
}

te_base <- function() {
  list(source = hostile_y, target = hostile_x, embedding = 1, k = 4, method = "MI_diff",
       radius = NULL, lag = 1, safety_check = FALSE, normalise = TRUE, noise = 1e-8,
       noise_seed = 1)
}

te_case <- function(label, changes) {
  a <- te_base()
  a[names(changes)] <- changes
  outcome <- local({
    bad <- series_rule(a$source, a$target)
    if (!is.null(bad)) return(list(expect = list(bad)))
    s <- settings_rule(a)
    if (!is.null(s$bad)) return(list(expect = list(s$bad)))
    bad <- points_rule(length(a$source), s)
    if (!is.null(bad)) return(list(expect = list(bad)))
    native_outcome(a$source, a$target, s, "orvane_te", "^The estimate from .* not a number: ",
                   warnings_rule(list(a$source, a$target), s))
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
  list(source = hostile_y, target = hostile_x, n_surrogates = 2, surrogate = "shift", block_length = NULL,
       seed = 1)
}

# The model's native call is "MI_diff", so every case names it unless it names
# another method.
with_method <- function(dots) {
  if ("method" %in% names(dots)) dots else c(list(method = "MI_diff"), dots)
}

test_case <- function(label, changes, dots = list()) {
  dots <- with_method(dots)
  a <- test_base()
  a[names(changes)] <- changes
  outcome <- local({
    bad <- series_rule(a$source, a$target)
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
    bad <- points_rule(length(a$source), s)
    if (!is.null(bad)) return(list(expect = list(bad)))
    bad <- test_rule(length(a$source), a)
    if (!is.null(bad)) return(list(expect = list(bad)))
    native_outcome(a$source, a$target, s, "orvane_te_test",
                   "^(The observed estimate|[0-9]+ of the [0-9]+ surrogate estimates) from ",
                   warnings_rule(list(a$source, a$target), s))
  })
  api_case(paste("te_test:", label), "te_test", c(a[1:2], dots, a[-(1:2)]), outcome)
}

pairwise_base <- function() list(data = cbind(hostile_x, hostile_y), test = FALSE)

pairwise_case <- function(label, changes, dots = list()) {
  dots <- with_method(dots)
  a <- pairwise_base()
  a[names(changes)] <- changes
  outcome <- local({
    d <- a$data
    # A plain list is one of trials, each refused as a matrix would be.
    if (is.list(d) && !is.object(d)) {
      if (!length(d)) return(list(expect = list(r_error("^`data` is a list of no trials\\.$"))))
      matrix_like <- function(m) is.data.frame(m) || (is.matrix(m) && is.numeric(m))
      first <- match(FALSE, vapply(d, matrix_like, logical(1)))
      stopifnot(!is.na(first))
      return(list(expect = list(r_error(paste0(
        "^Trial ", first, " of `data`: it must be a numeric matrix or a data frame of numeric ",
        "columns, not ")))))
    }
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
    for (j in seq_len(ncol(d))) {
      bad <- values_rule(as.double(d[, j]), "column \"[^\"]+\" of `data`")
      if (!is.null(bad)) return(list(expect = list(bad)))
    }
    bad <- flag_rule(a$test, "test")
    if (!is.null(bad)) return(list(expect = list(bad)))
    misplaced <- c(intersect(names(dots), c("surrogate", "block_length", "seed")),
                   intersect(names(changes), "n_surrogates"))
    if (!a$test && length(misplaced)) {
      return(list(expect = list(r_error(paste0("^`", misplaced[[1]], "` applies only with")))))
    }
    s <- settings_rule(modifyList(te_base(), dots[setdiff(names(dots), misplaced)]))
    if (!is.null(s$bad)) return(list(expect = list(s$bad)))
    bad <- points_rule(nrow(d), s, "the columns of `data`")
    if (!is.null(bad)) return(list(expect = list(bad)))
    fixed <- NULL
    if (a$test) {
      # The default, "sequential", or a fixed number.
      n <- if ("n_surrogates" %in% names(a)) a$n_surrogates else "sequential"
      if (is.character(n) && !identical(n, "sequential")) {
        return(list(expect = list(r_error(
          "^`n_surrogates` must be \"sequential\" or a positive whole number, not "))))
      }
      t <- modifyList(list(n_surrogates = if (is.character(n)) 199 else n,
                           surrogate = c("shift", "shuffle", "block")), dots[misplaced])
      bad <- test_rule(nrow(d), t)
      if (!is.null(bad)) return(list(expect = list(bad)))
      if (!is.character(n)) fixed <- as.numeric(n)
    }
    columns <- lapply(seq_len(ncol(d)), function(j) as.double(d[, j]))
    n_pairs <- ncol(d) * (ncol(d) - 1)
    # A fixed test whose floor over the pairs is above 0.05 warns.
    floor <- if (!is.null(fixed) && n_pairs / (1 + fixed) > 0.05) {
      "^With [0-9]+ surrogates the smallest p-value is"
    }
    native_outcome(d[, 2], d[, 1], s, "orvane_te_matrix", "^$",
                   c(warnings_rule(columns, s), floor))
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
    every_value(te_case, c("source", "target"), c(values, series_variants(hostile_x))),
    every_value(te_case, c("embedding", "k", "lag", "safety_check", "normalise", "noise",
                           "noise_seed"), c(values, counts)),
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
  short <- lapply(0:6, function(n) {
    list(source = hostile_y[seq_len(n)], target = hostile_x[seq_len(n)])
  })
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
    every_value(test_case, "source", values),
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
    every_value(pairwise_case, "n_surrogates", values[c("\"1\"", "NULL", "-1")]),  # misplaced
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
  # The R API's own names, and its embedding argument; the noise breaks the
  # ties.
  fixtures <- lapply(repeat_fixtures, function(f) {
    c(list(source = f$Y, target = f$X), if (!is.null(f$embedding)) list(embedding = f$embedding))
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
      pairwise_case(label, list(data = cbind(f$target, f$source)),
                    c(f[-(1:2)], list(k = 1, safety_check = g$check, method = g$method)))
    )
  }), recursive = FALSE)
  check_table(cases)
})
