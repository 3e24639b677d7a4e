# te_pairwise(): orientation of the matrix, agreement with transfer_entropy(),
# the tested network, the data-frame form.
skip_if_not_installed("future.apply")

pair <- coupled_pair()
set.seed(4)
series <- cbind(x = pair$x, y = pair$y, z = rnorm(length(pair$x)))

test_that("element [source, target] is transfer_entropy(target, source)", {
  for (settings in list(list(), list(method = "Correlation", lag = 2, embedding = 2))) {
    network <- do.call(te_pairwise, c(list(series), settings))
    expect_identical(dimnames(network$te), list(source = c("x", "y", "z"),
                                                target = c("x", "y", "z")))
    expect_true(all(is.na(diag(network$te))))
    for (s in 1:3) for (t in setdiff(1:3, s)) {
      expected <- do.call(transfer_entropy, c(list(series[, t], series[, s]), settings))
      expect_identical(network$te[s, t], expected$estimate, info = paste(s, t))
    }
    expect_null(network$p_value)
  }
})

test_that("a data frame gives the same network, and unnamed columns get names", {
  expect_identical(te_pairwise(as.data.frame(series))$te, te_pairwise(series)$te)
  expect_identical(te_pairwise(unname(series))$series, c("V1", "V2", "V3"))
})

test_that("the tested network finds y -> x and is reproducible from its seed", {
  tested <- te_pairwise(series, test = TRUE, n_surrogates = 49, seed = 1)
  expect_identical(tested$te, te_pairwise(series)$te)
  expect_identical(tested$p_value["y", "x"], 0.02)
  expect_gt(tested$p_value["x", "y"], 0.1)
  expect_identical(dim(tested$surrogates), c(3L, 3L, 49L))
  expect_identical(tested$effective["y", "x"],
                   tested$te["y", "x"] - mean(tested$surrogates["y", "x", ]))
  expect_identical(te_pairwise(series, test = TRUE, n_surrogates = 49, seed = 1), tested)
})

test_that("as.data.frame() gives one row per ordered pair", {
  tested <- te_pairwise(series, test = TRUE, n_surrogates = 9, seed = 1)
  rows <- as.data.frame(tested)
  expect_identical(rows$source, c("x", "x", "y", "y", "z", "z"))
  expect_identical(rows$target, c("y", "z", "x", "z", "x", "y"))
  at <- cbind(match(rows$source, tested$series), match(rows$target, tested$series))
  expect_identical(rows$te, tested$te[at])
  expect_identical(rows$p_value, tested$p_value[at])
})

test_that("an untested network draws no random numbers", {
  set.seed(11)
  before <- rng_state()
  te_pairwise(series)
  expect_identical(rng_state(), before)
})
