# te_pairwise(): orientation of the matrix, agreement with transfer_entropy(),
# the tested network and its adjusted p-values, the data-frame form.

pair <- coupled_pair()
set.seed(4)
series <- cbind(x = pair$x, y = pair$y, z = rnorm(length(pair$x)))

test_that("element [source, target] is transfer_entropy(source, target) bit for bit", {
  settings <- list(list(), list(method = "Correlation", lag = 2, embedding = 2),
                   list(noise_seed = 5), list(normalise = FALSE, noise = 0))
  for (s in settings) {
    network <- do.call(te_pairwise, c(list(series), s))
    expect_identical(dimnames(network$te), list(source = c("x", "y", "z"),
                                                target = c("x", "y", "z")))
    expect_true(all(is.na(diag(network$te))))
    for (i in 1:3) for (j in setdiff(1:3, i)) {
      expected <- do.call(transfer_entropy, c(list(series[, i], series[, j]), s))
      expect_identical(network$te[i, j], expected$estimate, info = paste(i, j, deparse(s)))
    }
    expect_null(network$p_value)
  }
})

test_that("a data frame gives the same network, and unnamed columns get names", {
  expect_identical(te_pairwise(as.data.frame(series))$te, te_pairwise(series)$te)
  expect_identical(te_pairwise(unname(series))$series, c("V1", "V2", "V3"))
})

test_that("the tested network finds y -> x, adjusts its p-values, and is reproducible", {
  tested <- quiet_floor(te_pairwise(series, test = TRUE, n_surrogates = 49, seed = 1))
  expect_identical(tested$te, te_pairwise(series)$te)
  expect_identical(tested$p_value["y", "x"], 0.02)
  expect_gt(tested$p_value["x", "y"], 0.1)
  expect_identical(dim(tested$surrogates), c(3L, 3L, 49L))
  expect_identical(tested$effective["y", "x"],
                   tested$te["y", "x"] - mean(tested$surrogates["y", "x", ]))
  off <- !is.na(tested$te)
  expect_identical(tested$p_adjusted[off], p.adjust(tested$p_value[off], "BH"))
  expect_identical(is.na(tested$p_adjusted), !off)
  expect_identical(tested$test$p_adjust, "BH")
  expect_identical(quiet_floor(te_pairwise(series, test = TRUE, n_surrogates = 49, seed = 1)),
                   tested)
  holm <- quiet_floor(te_pairwise(series, test = TRUE, n_surrogates = 49, seed = 1,
                                  p_adjust = "holm"))
  expect_identical(holm$p_adjusted[off], p.adjust(tested$p_value[off], "holm"))
  expect_identical(holm$p_value, tested$p_value)
})

test_that("as.data.frame() gives one row per ordered pair", {
  tested <- quiet_floor(te_pairwise(series, test = TRUE, n_surrogates = 9, seed = 1))
  rows <- as.data.frame(tested)
  expect_identical(rows$source, c("x", "x", "y", "y", "z", "z"))
  expect_identical(rows$target, c("y", "z", "x", "z", "x", "y"))
  at <- cbind(match(rows$source, tested$series), match(rows$target, tested$series))
  expect_identical(rows$te, tested$te[at])
  expect_identical(rows$p_value, tested$p_value[at])
  expect_identical(rows$p_adjusted, tested$p_adjusted[at])
})

test_that("an untested network leaves the random-number stream as it was", {
  set.seed(11)
  before <- rng_state()
  te_pairwise(series)
  expect_identical(rng_state(), before)
})

test_that("trials are pooled as transfer_entropy() pools them", {
  trials <- list(series[1:150, ], as.data.frame(series[151:300, ]))
  network <- te_pairwise(trials, method = "KSG")
  expect_identical(network$n_trials, 2L)
  expect_identical(network$n, 300L)
  column <- function(j) list(series[1:150, j], series[151:300, j])
  for (i in 1:3) for (j in setdiff(1:3, i)) {
    expect_identical(network$te[i, j],
                     transfer_entropy(column(i), column(j), method = "KSG")$estimate)
  }
  holed <- trials
  holed[[2]][10, "x"] <- NA
  omitted <- te_pairwise(holed, method = "KSG", na = "omit_points")
  # x[10] of trial 2 is the source of one point, and the target of two.
  expect_identical(omitted$pair_points["x", "y"], 297L)
  expect_identical(omitted$pair_points["y", "x"], 296L)
  expect_identical(omitted$te["y", "z"], network$te["y", "z"])
  expect_error(te_pairwise(list(series, series[, 1:2]), method = "KSG"),
               "same columns: trial 1 has x, y, z, trial 2 has x, y")
})

test_that("the sequential test finds two strong links among 20 series", {
  set.seed(5)
  n <- 300
  d <- matrix(rnorm(n * 20), n, 20)
  d[-1, 2] <- d[-1, 2] + 0.8 * d[-n, 1]
  d[-1, 4] <- d[-1, 4] + 0.8 * d[-n, 3]
  tested <- te_pairwise(d, method = "KSG", test = TRUE, seed = 1)
  expect_lte(tested$p_adjusted[1, 2], 0.05)
  expect_lte(tested$p_adjusted[3, 4], 0.05)
  # Up to 380 / 0.05 - 1 surrogates, so that the floor passes over 380 pairs.
  expect_identical(tested$test$n_surrogates, 7599)
  used <- tested$n_used
  expect_identical(lengths(tested$surrogates)[!is.na(used)], as.integer(used[!is.na(used)]))
  # A pair stopped by its 10th surrogate to reach the estimate has p = 10 / l,
  # the l-th surrogate being that 10th one.
  stopped <- which(used < 7599 & tested$p_adjusted > 0.05, arr.ind = TRUE)
  for (r in seq_len(20)) {
    at <- stopped[r, ]
    s <- tested$surrogates[[at[1], at[2]]]
    reach <- s >= tested$te[at[1], at[2]]
    expect_identical(sum(reach), 10L)
    expect_true(reach[[length(s)]])
    expect_identical(tested$p_value[at[1], at[2]], 10 / length(s))
  }
  # A pair's surrogates are the first ones te_test() draws with the seed.
  alone <- te_test(d[, 1], d[, 2], method = "KSG", n_surrogates = used[1, 2], seed = 1)
  expect_identical(tested$surrogates[[1, 2]], alone$surrogates)
  # summary() gives the estimates used.
  text <- utils::capture.output(print(summary(tested)))
  expect_match(utils::tail(text, 1),
               paste0("^estimates: [0-9,]+ \\(380 observed and [0-9,]+ surrogate; from 10 to ",
                      max(used, na.rm = TRUE), " surrogates per pair\\)$"))
})

test_that("a fixed test that no pair can pass says how many surrogates it needs", {
  expect_snapshot(tested <- te_pairwise(series, method = "KSG", test = TRUE,
                                        n_surrogates = 99, seed = 1))
  expect_no_warning(te_pairwise(series, method = "KSG", test = TRUE, n_surrogates = 119,
                                seed = 1))
  expect_no_warning(te_pairwise(series, method = "KSG", test = TRUE, n_surrogates = 9,
                                seed = 1, p_adjust = "none"))
  expect_snapshot(error = TRUE, te_pairwise(series, test = TRUE, n_surrogates = "many"))
  expect_snapshot(error = TRUE, te_pairwise(series, test = TRUE, alpha = 2))
})
