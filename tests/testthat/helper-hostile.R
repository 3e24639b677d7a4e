# The hostile-input tables: the values tried, the function that runs one case
# in a child R process, and the comparison of an outcome with what the rules
# allow.
#
# A case is a list: `label`; `fun` ("native" for Rcpp_ComputeTE through
# native_call(), the name of another native routine, "Rcpp_EstimateTE" say, or
# the name of an exported function); `args`; `warn` (the warn option it runs
# under); `expect`, the outcomes the rules allow (any one will do); and
# `canonical`, the native arguments that must give the very same estimate (NULL
# when no estimate is allowed), of `canonical_fun` where given.

# Ten distinct values each, so that no two embedded points coincide anywhere.
hostile_x <- c(0.12, 0.55, 0.31, 0.97, 0.08, 0.64, 0.43, 0.79, 0.26, 0.88)
hostile_y <- c(0.71, 0.15, 0.93, 0.38, 0.52, 0.04, 0.67, 0.29, 0.84, 0.46)

int_max <- .Machine$integer.max

# Series with repeated values (and NaN, which repeats nothing): the worked
# examples of the duplicate-point check and a few harder ones. `embedding` is 1
# where not given.
repeat_fixtures <- list(
  XKY = list(X = c(1, 2, 1, 2, 7), Y = c(0, 0, 0, 0, 0)),
  KY = list(X = c(1, 2, 1, 3, 4), Y = c(5, 0, 5, 0, 0)),
  K = list(X = c(1, 2, 1, 3, 4), Y = c(0, 1, 2, 3, 4)),
  X = list(X = c(1, 2, 3, 4, 5, 3), Y = 0:5),
  "repeat before e" = list(X = c(5, 5, 1, 2, 3, 4), Y = 0:5, embedding = 2),
  "0 and -0" = list(X = c(1, 2, 0, 4, 5, -0), Y = 0:5),
  "NaN twice" = list(X = c(1, NaN, 3, 4, NaN, 6), Y = 0:5),
  "equal but for NaN" = list(X = c(1, NaN, 3, 1, NaN, 6), Y = c(0, 7, 0, 0, 7, 0),
                            embedding = 2),
  "constant" = list(X = rep(3, 8), Y = rep(1, 8)),
  "two values" = list(X = rep(c(0, 1), 6), Y = rep(c(1, 0, 0), 4)),
  "integer steps" = list(X = c(1:6, 6:1), Y = rep(1:3, 4))
)

# One or more values of every type that R code can hand to a function, with
# lengths 0, 1 and 2, the NA of each type and the awkward numbers. Promises,
# "..." and weak references cannot be passed as values and are absent.
hostile_values <- function() {
  one_object <- new.env(parent = emptyenv())
  assign("a", 1, envir = one_object)
  list(
    "NULL" = NULL,
    "logical(0)" = logical(0), "TRUE" = TRUE, "FALSE" = FALSE, "NA" = NA,
    "c(TRUE, FALSE)" = c(TRUE, FALSE),
    "integer(0)" = integer(0), "1L" = 1L, "2L" = 2L, "0L" = 0L, "-1L" = -1L,
    "NA_integer_" = NA_integer_, "c(1L, 2L)" = c(1L, 2L), "int max" = int_max,
    "-int max" = -int_max, "1:10" = 1:10,
    "numeric(0)" = numeric(0), "1" = 1, "2.9" = 2.9, "0.5" = 0.5, "0" = 0, "-0" = -0,
    "-1" = -1, "-1.5" = -1.5, "c(1, 2)" = c(1, 2), "NA_real_" = NA_real_, "NaN" = NaN,
    "Inf" = Inf, "-Inf" = -Inf, "1e10" = 1e10, "2^31" = 2^31, "-2^31" = -2^31,
    "int max as double" = as.double(int_max), "1e308" = 1e308,
    "double max" = .Machine$double.xmax, "5e-324" = 5e-324,
    "complex(0)" = complex(0), "1+0i" = 1 + 0i, "2+1i" = 2 + 1i, "c(1i, 2i)" = c(1i, 2i),
    "NA_complex_" = NA_complex_, "NaN+0i" = complex(real = NaN, imaginary = 0),
    "character(0)" = character(0), "\"1\"" = "1", "\"\"" = "", "NA_character_" = NA_character_,
    "c(\"a\", \"b\")" = c("a", "b"), "\"MI_diff\"" = "MI_diff", "\"Correlation\"" = "Correlation",
    "raw(0)" = raw(0), "as.raw(1)" = as.raw(1), "as.raw(0)" = as.raw(0),
    "as.raw(255)" = as.raw(255), "as.raw(1:2)" = as.raw(1:2),
    "list()" = list(), "list(1)" = list(1), "list(1, 2)" = list(1, 2),
    "factor(\"a\")" = factor("a"), "factor(c(\"a\", \"b\"))" = factor(c("a", "b")),
    "a Date" = as.Date("2020-01-02"), "a POSIXlt" = as.POSIXlt("2020-01-02", tz = "UTC"),
    "matrix(1)" = matrix(1), "a 2x2 matrix" = matrix(1:4, 2),
    "data.frame(a = 1)" = data.frame(a = 1), "a classed 1" = structure(1, class = "foo"),
    "a named 1" = c(a = 1),
    "a symbol" = quote(a), "a call f(x)" = quote(f(x)), "a call f()" = quote(f()),
    "expression(1)" = expression(1), "pairlist(1)" = pairlist(1),
    "pairlist(1, 2)" = pairlist(1, 2),
    "a closure" = local(function() 1, globalenv()), "a builtin" = sum, "a special" = `if`,
    "an empty environment" = new.env(parent = emptyenv()),
    "an environment of one object" = one_object,
    "an S4 object" = methods::getClass("numeric"),
    "an external pointer" = methods::new("externalptr"),
    "byte code" = compiler::compile(quote(1))
  )
}

# Runs in the child: one case, and its canonical native call when it has one.
# Only a summary of each outcome comes back: the error's class, message and
# whether it names a call, or the value (for the R API, the class and the
# estimate of the result).
hostile_case <- function(case) {
  call_one <- function(fun, args, warn) {
    f <- if (fun == "native") {
      native_call
    } else if (startsWith(fun, "Rcpp_")) {
      function(...) .Call(fun, ..., PACKAGE = "Orvane")
    } else {
      getExportedValue("Orvane", fun)
    }
    old <- options(warn = warn)
    on.exit(options(old))
    warnings <- character()
    attempt <- function() {
      tryCatch(list(kind = "value", value = do.call(f, args, quote = TRUE)),
               error = function(e) {
                 list(kind = "error", class = class(e), message = conditionMessage(e),
                      call_null = is.null(conditionCall(e)))
               })
    }
    # Under warn = 2 no handler may see the warning first: R turns it into an error.
    out <- if (warn >= 2) attempt() else withCallingHandlers(attempt(), warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
    if (out$kind == "value" && fun != "native" && !startsWith(fun, "Rcpp_")) {
      v <- out$value
      out$value <- list(class = class(v), estimate = if (inherits(v, "orvane_te_matrix")) {
        v$te[2, 1]
      } else {
        v$estimate
      })
    }
    out$warnings <- warnings
    out
  }
  canonical_fun <- if (is.null(case$canonical_fun)) "native" else case$canonical_fun
  list(kind = "done", main = call_one(case$fun, case$args, case$warn),
       canonical = if (!is.null(case$canonical)) call_one(canonical_fun, case$canonical, 0))
}

# Outcomes a case may allow.
cxx_error <- function(type, message) list(kind = "cxx", type = type, message = message)
cxx_matching <- function(type, pattern) list(kind = "cxx_pattern", type = type, pattern = pattern)
# A result of the general routines (general_result_ok()): with `same`, the very
# value of the canonical call, or (`first`) its estimate as the first of these.
general_result <- function(same = FALSE, first = FALSE, n_points = NULL) {
  list(kind = "general", same = same, first = first, n_points = n_points)
}
# Whatever the rules: a result of the general routines or an R error.
sound <- function() list(kind = "sound")
r_error <- function(pattern) list(kind = "r", pattern = pattern)
warning_error <- function(message) list(kind = "warned", message = message)
# An estimate: the canonical call's, and `exact` too when the rules fix it.
estimate <- function(exact = NULL, class = NULL) {
  list(kind = "estimate", exact = exact, class = class)
}

invalid <- "std::invalid_argument"

# list(TE, n_points, local, trial, time, states) of Rcpp_EstimateTE, the local
# values NULL or one per point, or list(TE, n_points) of
# Rcpp_EstimateTESurrogates, one of each per source.
general_result_ok <- function(v) {
  one <- identical(names(v), c("TE", "n_points", "local", "trial", "time", "states"))
  if (!is.list(v) || !(one || identical(names(v), c("TE", "n_points")))) return(FALSE)
  ok <- is.double(v$TE) && is.integer(v$n_points) && length(v$TE) == length(v$n_points) &&
    length(v$TE) >= 1 && !anyNA(v$n_points) && all(v$n_points >= 0)
  if (!ok || !one) return(ok)
  n <- v$n_points
  local_ok <- function(x, type) is.null(x) || (typeof(x) == type && length(x) == n)
  length(v$TE) == 1 && local_ok(v$local, "double") && local_ok(v$trial, "integer") &&
    local_ok(v$time, "integer") &&
    (is.null(v$states) || (is.integer(v$states) && length(v$states) == 3)) &&
    identical(is.null(v$local), is.null(v$trial)) && identical(is.null(v$local), is.null(v$time))
}

native_result_ok <- function(v) {
  is.list(v) && identical(attributes(v), list(names = "TE")) && is.double(v$TE) &&
    length(v$TE) == 1
}

# The warnings an outcome allows: the patterns of `want$warnings`, matched in
# order (none when it has none).
warnings_match <- function(patterns, got) {
  length(got) == length(patterns) &&
    all(vapply(seq_along(got), function(i) grepl(patterns[[i]], got[[i]]), logical(1)))
}

outcome_matches <- function(want, got, canonical, fun) {
  switch(want$kind,
    cxx = got$kind == "error" &&
      identical(got$class, c(want$type, "C++Error", "error", "condition")) &&
      identical(got$message, want$message),
    cxx_pattern = got$kind == "error" &&
      identical(got$class, c(want$type, "C++Error", "error", "condition")) &&
      grepl(want$pattern, got$message),
    general = got$kind == "value" && general_result_ok(got$value) &&
      (is.null(want$n_points) || identical(got$value$n_points, want$n_points)) &&
      (!want$same || (!is.null(canonical) && canonical$kind == "value" &&
                        identical(got$value, canonical$value))) &&
      (!want$first || (!is.null(canonical) && canonical$kind == "value" &&
                         identical(got$value$TE[[1]], canonical$value$TE) &&
                         identical(got$value$n_points[[1]], canonical$value$n_points))),
    sound = (got$kind == "value" && general_result_ok(got$value)) ||
      (got$kind == "error" && identical(utils::tail(got$class, 2), c("error", "condition")) &&
         length(got$message) == 1 && nzchar(got$message)),
    r = got$kind == "error" && identical(got$class, c("simpleError", "error", "condition")) &&
      isTRUE(got$call_null) && grepl(want$pattern, got$message) &&
      warnings_match(want$warnings, got$warnings),
    warned = got$kind == "error" && identical(got$class, c("simpleError", "error", "condition")) &&
      identical(got$message, paste("(converted from warning)", want$message)),
    estimate = {
      te <- if (fun == "native") got$value$TE else got$value$estimate
      got$kind == "value" &&
        (if (fun == "native") native_result_ok(got$value) else
          identical(got$value$class[[1]], want$class) &&
          warnings_match(want$warnings, got$warnings)) &&
        (is.null(want$exact) || identical(te, want$exact)) &&
        !is.null(canonical) && canonical$kind == "value" && native_result_ok(canonical$value) &&
        identical(te, canonical$value$TE)
    })
}

describe_outcome <- function(o) {
  if (is.null(o)) return("nothing")
  switch(o$kind,
    value = paste("the value", paste(format(unlist(o$value), digits = 17), collapse = " ")),
    error = paste0("an error of class ", paste(o$class, collapse = "/"), ": ", o$message),
    o$kind)
}

describe_expected <- function(expect) {
  shown <- vapply(expect, function(w) switch(w$kind,
    cxx = paste0(w$type, ": ", w$message),
    cxx_pattern = paste0(w$type, " matching ", w$pattern),
    general = paste0("a result of the general routines",
                     if (w$same) " equal to the canonical one",
                     if (w$first) " whose first estimate is the canonical one"),
    sound = "a result of the general routines or an R error",
    r = paste0("simpleError matching ", w$pattern),
    warned = paste0("converted warning: ", w$message),
    estimate = paste0("the canonical estimate",
                      if (!is.null(w$exact)) paste0(" (", format(w$exact), ")"))),
    character(1))
  paste(shown, collapse = " or ")
}

# Runs the cases in the child and returns one line for each case whose outcome
# is not among those allowed (or whose warnings differ from `warnings`, where a
# case says which coercion warnings it must raise).
hostile_problems <- function(child, cases) {
  results <- child_map(child, cases, hostile_case)
  problems <- character()
  for (i in seq_along(cases)) {
    case <- cases[[i]]
    r <- results[[i]]
    bad <- if (!identical(r$kind, "done")) {
      paste("the child", r$kind)
    } else if (!any(vapply(case$expect, outcome_matches, logical(1), got = r$main,
                           canonical = r$canonical, fun = case$fun))) {
      paste0("got ", describe_outcome(r$main), "; canonical call gave ",
             describe_outcome(r$canonical), "; expected ", describe_expected(case$expect))
    } else if (!is.null(case$warnings) && !identical(r$main$warnings, case$warnings)) {
      paste0("warnings ", deparse1(r$main$warnings), ", expected ", deparse1(case$warnings))
    }
    if (length(bad)) problems <- c(problems, paste0(case$label, ": ", bad))
  }
  problems
}

expect_no_problems <- function(problems) {
  shown <- utils::head(problems, 25)
  more <- if (length(problems) > 25) sprintf("\n... and %d more", length(problems) - 25)
  expect(length(problems) == 0,
         paste0(length(problems), " case(s) went wrong:\n", paste(shown, collapse = "\n"), more))
}

# Runs the cases in a child whose address space is limited to 2.5 GB (an
# embedding whose point arrays cannot be had then fails at once, here as on any
# machine, and nothing meets the out-of-memory killer) and checks them. Cases
# that hold only under that limit are left out, and the test then skipped,
# where it could not be set.
check_table <- function(cases) {
  child <- child_start(address_space = 2.5 * 2^30)
  on.exit(child_stop(child))
  limited <- vapply(cases, function(case) isTRUE(case$needs_limit), logical(1))
  if (!child$limited) cases <- cases[!limited]
  expect_no_problems(hostile_problems(child, cases))
  if (!child$limited && any(limited)) {
    skip(paste(sum(limited), "cases need an address-space limit (prlimit), unavailable here"))
  }
}
