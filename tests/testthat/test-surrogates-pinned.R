# Whole network results and the surrogates of every kind of test, pinned by
# their bits, so that moving or merging the code that draws surrogates cannot
# change a draw.

bits <- function(text) ifelse(text == "NA", NA_real_, suppressWarnings(as.numeric(text)))
least_p <- "0x1.999999999999ap-5"  # 1 / 20, the least p-value of 19 surrogates

pinned_links <- function(source, target, lag, te, effective) {
  data.frame(source = source, target = target, lag = as.integer(lag), te = bits(te),
             effective = bits(effective), p_value = bits(rep(least_p, length(source))))
}
pinned_targets <- function(omnibus_te, omnibus_p, n_sources) {
  data.frame(target = c("a", "b", "c"), omnibus_te = bits(omnibus_te),
             omnibus_p = bits(omnibus_p), omnibus_p_adjusted = bits(omnibus_p),
             significant = omnibus_p != "NA", n_sources = as.integer(n_sources),
             target_past = c("1", "1", "1"))
}

test_that("a seed gives the network it gave before, under each surrogate", {
  set.seed(11)
  w <- matrix(rnorm(360), 120, 3, dimnames = list(NULL, c("a", "b", "c")))
  w[-1, 2] <- w[-1, 2] + 0.7 * w[-120, 1]
  w[-(1:2), 3] <- w[-(1:2), 3] + 0.6 * w[-(119:120), 2]
  te <- c("0x1.0edc69cddb674p-2", "0x1.0a973bbae5bb9p-2")
  targets <- pinned_targets(c("NA", te), c("NA", least_p, least_p), c(0, 1, 1))
  cases <- list(
    permute = c("0x1.0d358202f8edbp-2", "0x1.123df04783904p-2"),
    shift = c("0x1.05032feb89be1p-2", "0x1.16f139559e299p-2")
  )
  for (surrogate in names(cases)) {
    net <- te_network(w, max_lag = 2, n_surrogates = 19, seed = 8, surrogate = surrogate,
                      threads = 2)
    expect_identical(net$links, pinned_links(c("a", "b"), c("b", "c"), 1:2, te,
                                             cases[[surrogate]]), info = surrogate)
    expect_identical(net$targets, targets, info = surrogate)
  }
})

trial_data <- lapply(1:5, function(r) {
  set.seed(20 + r)
  m <- matrix(rnorm(120), 40, 3, dimnames = list(NULL, c("a", "b", "c")))
  m[-1, 2] <- m[-1, 2] + 0.9 * m[-40, 1]
  m
})

test_that("a seed gives the network it gave before when surrogates swap trials", {
  net <- te_network(trial_data, max_lag = 1, target_embedding = 1, n_surrogates = 19,
                    seed = 2)
  expect_true(net$swap_trials)
  expect_identical(net$links, pinned_links(
    c("c", "a", "c"), c("a", "b", "b"), c(1, 1, 1),
    c("0x1.5d99cb972260ep-4", "0x1.0d4173d81ef2bp-2", "0x1.8fcfc9e0d5d37p-5"),
    c("0x1.7e274f0202a7bp-4", "0x1.19063a40a3c13p-2", "0x1.81e8c9fd13efcp-5")))
  expect_identical(net$targets, pinned_targets(
    c("0x1.5d99cb972260ep-4", "0x1.8375c4241c1eep-2", "NA"), c(least_p, least_p, "NA"),
    c(1, 2, 0)))
})

test_that("a seed gives the block and trial surrogates it gave before", {
  x <- lapply(trial_data, function(m) m[, 1])
  y <- lapply(trial_data, function(m) m[, 2])
  cases <- list(
    block = c("-0x1.c844aba06f32p-7", "-0x1.5f65f85b4d5fdp-8", "0x1.25d6644d3ca75p-5",
              "-0x1.39bbd6e3738fcp-7", "-0x1.c1e102bbb3d82p-8"),
    trials = c("0x1.d9ecf1afef5a9p-10", "0x1.0e9c76414284ap-10", "-0x1.5638c5d443a15p-5",
               "-0x1.75ac09df94e62p-6", "0x1.adfd902d00bf9p-8")
  )
  for (surrogate in names(cases)) {
    tested <- te_test(x, y, method = "KSG", surrogate = surrogate, n_surrogates = 5, seed = 7)
    expect_identical(tested$surrogates, bits(cases[[surrogate]]), info = surrogate)
  }
})
