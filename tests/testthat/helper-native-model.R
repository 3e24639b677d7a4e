# What Rcpp_ComputeTE must do with given arguments, worked out from its rules
# alone: the conversions with their messages, then the engine's checks, its
# duplicate-point check (every pair, in the order that decides the message) and
# the estimates whose value the rules fix. The hostile-input tables compare the
# real outcome with this.

# The seven arguments in .Call order, named for the tables.
native_base <- function() {
  list(X = hostile_x, Y = hostile_y, embedding = 1, k = 4, method = "MI_diff", eps = -1,
       check = FALSE)
}

# The conversions, in their order (X, Y, method, embedding, k, epsDistance,
# doSafetyCheck): the message of the first argument that cannot be converted,
# or the native values; with the warnings that R's coercions raise on the way.
native_convert <- function(a) {
  warnings <- character()
  coerce <- function(v, as) {
    withCallingHandlers(as(unclass(v)), warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  }
  coercible <- function(v) typeof(v) %in% c("logical", "integer", "double", "complex", "raw")
  # Length as R's C code counts it: 1 for everything that is not a vector,
  # list, call or environment.
  len <- function(v) if (typeof(v) == "S4") 1L else length(unclass(v))
  fail <- function(message) list(failure = message, warnings = warnings)

  out <- list()
  for (s in c("X", "Y")) {
    if (!coercible(a[[s]])) return(fail(native_messages$not_compatible))
    out[[s]] <- coerce(a[[s]], as.double)
  }
  if (typeof(a$method) != "character") return(fail(native_messages$not_string))
  if (length(a$method) != 1) return(fail(native_messages$single_value))
  out$method <- if (is.na(a$method)) "NA" else as.vector(a$method)
  for (s in c("embedding", "k", "eps", "check")) {
    v <- a[[s]]
    if (len(v) != 1) return(fail(native_messages$single_value))
    if (!coercible(v)) return(fail(native_messages$not_compatible))
    out[[s]] <- switch(s,
      embedding = , k = coerce(v, as.integer),
      eps = coerce(v, as.double),
      check = !isFALSE(coerce(v, as.logical)))  # NA turns the check on
  }
  list(values = out, warnings = warnings)
}

# nPts of the spaces of series of lengths nx and ny.
native_points <- function(nx, ny, e) {
  if (e < nx && e <= ny) min(nx - e, ny - e + 1) else 0
}

# The four spaces XKY, KY, XK, K as matrices, one row per point.
native_spaces <- function(X, Y, e) {
  n <- native_points(length(X), length(Y), e)
  j <- e - 1 + seq_len(n) - 1  # each point's anchor, counted from 0
  history <- matrix(vapply(seq_len(e) - 1, function(m) X[j - m + 1], numeric(n)), n, e)
  future <- X[j + 2]
  source <- Y[j + 1]
  list(XKY = cbind(future, history, source), KY = cbind(history, source),
       XK = cbind(future, history), K = history)
}

# The message of the duplicate-point check, or NULL when it finds nothing:
# pairs in increasing order, the spaces of each pair in the order XKY, KY, XK,
# K, then the values X[e], X[e + 1], ... NaN equals nothing, -0 equals 0.
native_duplicates <- function(X, Y, e) {
  same <- function(a, b) isTRUE(all(a == b))
  spaces <- native_spaces(X, Y, e)
  n <- nrow(spaces$K)
  for (i in seq_len(max(n - 1, 0))) {
    for (j in (i + 1):n) {
      for (s in names(spaces)) {
        if (same(spaces[[s]][i, ], spaces[[s]][j, ])) {
          return(duplicate_message(s))
        }
      }
    }
  }
  later <- X[-seq_len(e)]
  for (a in seq_along(later)) {
    if (any(vapply(later[-seq_len(a)], same, logical(1), later[[a]]))) {
      return(duplicate_message("X"))
    }
  }
  NULL
}

# The outcomes the engine may give for converted values `v`, and the canonical
# native arguments whose estimate an allowed estimate must equal: the same
# data, with the arguments that the rules say have no effect set to fixed
# values (epsDistance for "MI_diff", k for "Correlation" with a radius, the
# check once it has found nothing, the lower-case method names). `needs_limit`:
# the outcome holds only where an allocation of that size fails at once.
native_engine <- function(v) {
  only <- function(...) list(expect = list(...))
  mi <- v$method %in% c("MI_diff", "mi_diff")
  if (!mi && !v$method %in% c("Correlation", "correlation")) {
    return(only(cxx_error(invalid, native_messages$bad_method)))
  }
  e <- v$embedding
  if (is.na(e) || e < 1) return(only(cxx_error(invalid, native_messages$embedding_below_1)))
  if (e > int_max - 2) return(only(cxx_error(invalid, native_messages$embedding_too_large)))
  # Four point arrays of len(X) + 1 points of e + 2, e + 1, e + 1 and e doubles.
  bytes <- 8 * (length(v$X) + 1) * (4 * e + 4)
  if (bytes > 2^36) {
    return(list(expect = list(cxx_error("std::bad_alloc", native_messages$bad_alloc)),
                needs_limit = TRUE))
  }
  stopifnot(bytes < 2^29)  # no case in between: whether it fits would depend on the machine
  X <- v$X
  Y <- v$Y
  if (v$check) {
    found <- native_duplicates(X, Y, e)
    if (!is.null(found)) return(only(cxx_error(invalid, found)))
  }
  k <- v$k
  needs_k <- mi || isTRUE(v$eps == -1)
  if (needs_k && (is.na(k) || k < 1)) return(only(cxx_error(invalid, native_messages$k_below_1)))

  canonical <- list(X = X, Y = Y, embedding = e, k = if (needs_k) k else 4L,
                    method = if (mi) "MI_diff" else "Correlation", eps = if (mi) -1 else v$eps,
                    check = FALSE)
  value <- function(exact = NULL) list(expect = list(estimate(exact)), canonical = canonical)
  n <- native_points(length(X), length(Y), e)
  if (n == 0) return(value(NaN))
  # With NaN or infinite values a distance can be NaN, even a point's distance
  # from itself, and such a point is neither rejected nor skipped by a search:
  # the rules below need finite values. A difference that overflows puts a
  # point beyond the largest double, where no neighbour search reaches. Distinct
  # values of X make every point distinct in every space and every neighbour
  # radius positive.
  finite <- all(is.finite(X)) && all(is.finite(Y))
  clean <- finite && !anyDuplicated(X) && all(abs(c(X, Y)) <= .Machine$double.xmax / 2)

  if (mi) {
    if (finite) {
      # Point 0 lacks k neighbours within reach: its search comes first.
      spaces <- native_spaces(X, Y, e)
      for (s in c("XKY", "XK")) {
        p <- spaces[[s]]
        d <- apply(p[-1, , drop = FALSE], 1, function(q) max(abs(q - p[1, ])))
        if (sum(d > 0 & d <= .Machine$double.xmax) < k) {
          return(only(cxx_error(invalid, native_messages$fewer_than_k)))
        }
      }
      if (clean) return(value())
    }
    return(list(expect = list(estimate(), cxx_error(invalid, native_messages$fewer_than_k),
                              cxx_error(invalid, native_messages$problem_in_data)),
                canonical = canonical))
  }

  r <- if (needs_k) NULL else v$eps
  # No count can be positive: one point, or a radius not above 0 (NaN is not
  # such a radius: it rejects no point in the leaves a search reaches).
  if (finite && (n == 1 || (!is.null(r) && !is.na(r) && r <= 0))) return(value(0))
  # Every count is nPts - 1, so every term is log2(1): an infinite radius, or
  # the default radius when no point has k neighbours (the mean then holds the
  # largest double).
  if (clean && (identical(r, Inf) || (is.null(r) && k > n - 1))) return(value(0))
  value()
}

# One case of the native table: the arguments of native_base() with `changes`
# (a list; an element NULL makes that argument NULL).
native_case <- function(label, changes, warn = 0) {
  a <- native_base()
  a[names(changes)] <- changes
  conv <- native_convert(a)
  case <- list(label = label, fun = "native", args = unname(a), warn = warn)
  if (warn >= 2 && length(conv$warnings)) {
    return(c(case, list(expect = list(warning_error(conv$warnings[[1]])))))
  }
  if (!is.null(conv$failure)) {
    return(c(case, list(expect = list(cxx_error("Rcpp::not_compatible", conv$failure)),
                        warnings = conv$warnings)))
  }
  outcome <- native_engine(conv$values)
  c(case, list(expect = outcome$expect, canonical = unname(outcome$canonical),
               warnings = conv$warnings, needs_limit = isTRUE(outcome$needs_limit)))
}
