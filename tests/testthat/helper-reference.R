# The embedded points of the general estimation and the "KSG" estimate worked
# out over all pairs of points, written from the definitions alone: the
# reference the native estimates are checked against; and the small series
# that the general estimation is tested on.

# The points of trials (lists of vectors) under `s` (the settings list of the
# native routine): a list with the coordinate blocks future, source past,
# target past and conditions (matrices, one row per point), and each point's
# trial and time t (counted from 0). Points that touch a NaN are left out
# with s$na_omit.
reference_points <- function(target, source, conditions, s) {
  past <- function(v, t, lag, history, delay) {
    matrix(vapply(seq_len(history) - 1, function(j) v[t + 1 - lag - j * delay + 1],
                  numeric(length(t))), length(t))
  }
  reach <- max((s$embedding - 1) * s$target_delay, s$lag - 1 + (s$source_embedding - 1) *
                 s$source_delay, s$condition_lag - 1 + (s$condition_embedding - 1) *
                 s$condition_delay)
  blocks <- lapply(seq_along(target), function(r) {
    x <- target[[r]]
    t <- seq(reach, length(x) - 2)
    out <- list(future = matrix(x[t + 2], length(t)),
                source = past(source[[r]], t, s$lag, s$source_embedding, s$source_delay),
                target = past(x, t, 1, s$embedding, s$target_delay),
                condition = do.call(cbind, c(list(matrix(0, length(t), 0)),
                                             lapply(seq_along(conditions), function(i) {
                  past(conditions[[i]][[r]], t, s$condition_lag[[i]],
                       s$condition_embedding[[i]], s$condition_delay[[i]])
                }))),
                trial = rep(r, length(t)), time = t)
    if (isTRUE(s$na_omit)) {
      keep <- stats::complete.cases(do.call(cbind, out[1:4]))
      out <- lapply(out, function(b) if (is.matrix(b)) b[keep, , drop = FALSE] else b[keep])
    }
    out
  })
  stats::setNames(lapply(names(blocks[[1]]), function(b) {
    parts <- lapply(blocks, `[[`, b)
    if (is.matrix(parts[[1]])) do.call(rbind, parts) else unlist(parts)
  }), names(blocks[[1]]))
}

# The maximum-norm distances between all points of a matrix.
max_distances <- function(m) {
  d <- matrix(0, nrow(m), nrow(m))
  for (j in seq_len(ncol(m))) d <- pmax(d, abs(outer(m[, j], m[, j], "-")))
  d
}

# The "KSG" estimate over all pairs: for each point the distance eps to its
# k-th nearest other point in the joint space, outside its Theiler window
# within its trial, and the numbers of such points strictly closer than eps
# in the spaces (future, Z), (source past, Z) and Z, where Z is the target
# past with the conditions. Returns the estimate and the local values.
ksg_reference <- function(target, source, conditions, s) {
  p <- reference_points(target, source, conditions, s)
  z <- max_distances(cbind(p$target, p$condition))
  fz <- pmax(z, max_distances(p$future))
  sz <- pmax(z, max_distances(p$source))
  joint <- pmax(fz, sz)
  excluded <- outer(p$trial, p$trial, "==") & abs(outer(p$time, p$time, "-")) <= s$theiler
  local <- vapply(seq_along(p$time), function(i) {
    others <- !excluded[i, ]
    eps <- sort(joint[i, others])[[s$k]]
    count <- function(d) sum(d[i, others] < eps)
    digamma(s$k) - digamma(count(fz) + 1) - digamma(count(sz) + 1) + digamma(count(z) + 1)
  }, numeric(1))
  list(TE = mean(local), n_points = length(local), local = local, trial = p$trial,
       time = p$time + 2L)
}

# The settings list of Rcpp_EstimateTE, every setting at its default unless
# given; `m` conditions get histories, delays and lags of 1.
general_settings <- function(..., m = 0) {
  s <- list(method = "MI_diff", k = 4L, radius = -1, safety_check = FALSE, embedding = 1L,
            target_delay = 1L, source_embedding = 1L, source_delay = 1L, lag = 1L,
            condition_embedding = rep(1L, m), condition_delay = rep(1L, m),
            condition_lag = rep(1L, m), theiler = 0L, local = FALSE, na_omit = FALSE)
  given <- list(...)
  s[names(given)] <- given
  whole <- setdiff(names(s), c("method", "radius", "safety_check", "local", "na_omit"))
  s[whole] <- lapply(s[whole], as.integer)
  s
}

# The routine on one trial (vectors) or trials (lists of vectors), with the
# conditions as a list of series (or, for trials, of lists of trial series).
general <- function(target, source, conditions = list(), ...) {
  if (!is.list(target)) {
    target <- list(target)
    source <- list(source)
    conditions <- lapply(conditions, list)
  }
  s <- general_settings(..., m = length(conditions))
  .Call("Rcpp_EstimateTE", target, source, conditions, s, PACKAGE = "Orvane")
}

# Series that give Rcpp_ComputeTE the points of the general estimation at
# embedding e and lag u (one trial, every other setting 1): its point j
# (counted from 0) pairs X[j + 1], X[j], .., X[j - e + 1] with Y[j], so X
# starts where the first point's history does, and Y is padded in front with
# values that no point uses.
align_for_native <- function(x, y, e, u) {
  start <- max(0, u - e)
  X <- x[(start + 1):length(x)]
  list(X = X, Y = c(rep(0, u - 1 - start), y)[seq_along(X)])
}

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
