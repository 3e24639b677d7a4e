# Ordinal patterns and method "ordinal": the codes against ranks of every
# window, ties by time, and the estimate as "discrete" on the patterns.

# The code of each window by ranking it (ties: the earlier first) and finding
# its ranks among all orders in lexicographic order.
ranked_patterns <- function(x, m, d) {
  orders <- as.matrix(expand.grid(rep(list(seq_len(m)), m)))
  orders <- orders[apply(orders, 1, function(r) length(unique(r)) == m), , drop = FALSE]
  orders <- orders[do.call(order, as.data.frame(orders)), , drop = FALSE]
  keys <- apply(orders, 1, paste, collapse = " ")
  vapply(seq_along(x), function(t) {
    at <- t - (m - 1):0 * d
    if (min(at) < 1 || anyNA(x[at])) return(NA_integer_)
    match(paste(rank(x[at], ties.method = "first"), collapse = " "), keys) - 1L
  }, integer(1))
}

test_that("the codes are the places of the windows' ranks, ties by time", {
  expect_identical(ordinal_patterns(c(1, 3, 2, 5, 4, 4)), c(NA, NA, 1L, 2L, 1L, 4L))
  set.seed(1)
  x <- round(rnorm(200), 1)  # many ties
  x[c(40, 41)] <- NA
  for (m in 2:5) for (d in 1:3) {
    expect_identical(ordinal_patterns(x, m, d), ranked_patterns(x, m, d),
                     info = paste(m, d))
  }
  expect_identical(ordinal_patterns(1:3, pattern = 4), rep(NA_integer_, 3))
  expect_error(ordinal_patterns("a"), "numeric vector")
  expect_error(ordinal_patterns(x, pattern = 1), "`pattern`")
})

test_that("\"ordinal\" is \"discrete\" on the patterns of each series", {
  set.seed(2)
  source <- rnorm(800)
  target <- c(0, 0.7 * source[-800]) + rnorm(800, sd = 0.5)
  condition <- rnorm(800)
  for (s in list(list(pattern = 3), list(pattern = 4, embedding = 2),
                 list(pattern = 3, pattern_delay = 2, lag = 2, source_embedding = 2))) {
    m <- s$pattern
    d <- if (is.null(s$pattern_delay)) 1 else s$pattern_delay
    rest <- s[setdiff(names(s), c("pattern", "pattern_delay"))]
    ordinal <- do.call(transfer_entropy, c(list(source, target, method = "ordinal"), s))
    discrete <- do.call(transfer_entropy,
                        c(list(ordinal_patterns(source, m, d), ordinal_patterns(target, m, d),
                               method = "discrete", na = "omit_points"), rest))
    expect_identical(ordinal$estimate, discrete$estimate, info = deparse(s))
    expect_identical(ordinal$n_points, discrete$n_points)
    expect_identical(ordinal$states, discrete$states)
  }
  # Trials: the windows stay within each.
  halves <- list(1:400, 401:800)
  by_trial <- transfer_entropy(lapply(halves, function(i) source[i]),
                               lapply(halves, function(i) target[i]), method = "ordinal",
                               condition = lapply(halves, function(i) condition[i]))
  patterns <- function(x) lapply(halves, function(i) ordinal_patterns(x[i]))
  expect_identical(by_trial$estimate,
                   transfer_entropy(patterns(source), patterns(target), method = "discrete",
                                    condition = lapply(patterns(condition), list),
                                    na = "omit_points")$estimate)
  # The points counted before the estimate are its own, in te_test() too, and
  # with missing values left out.
  gappy <- replace(source, c(30, 400), NA)
  for (s in list(list(pattern = 3), list(pattern = 4, pattern_delay = 2, embedding = 2))) {
    te <- do.call(transfer_entropy, c(list(gappy, target, method = "ordinal",
                                           na = "omit_points"), s))
    tested <- do.call(te_test, c(list(gappy, target, method = "ordinal", na = "omit_points",
                                      n_surrogates = 9, seed = 1), s))
    expect_equal(tested$te$n_points, te$n_points)
    expect_identical(tested$estimate, te$estimate)
  }
  expect_error(transfer_entropy(source[1:4], target[1:4], method = "ordinal", pattern = 4),
               "at least 5 are needed")
  # Any increasing transformation gives the same estimate.
  expect_identical(transfer_entropy(exp(source), target^3, method = "ordinal")$estimate,
                   transfer_entropy(source, target, method = "ordinal")$estimate)
  expect_error(transfer_entropy(source, target, method = "ordinal", bins = 3),
               "applies only to method \"discrete\"")
})
