# What the print, summary and as.data.frame methods show.

pair <- coupled_pair(n = 200)
series <- cbind(x = pair$x, y = pair$y, z = rev(pair$x))

test_that("the printed forms show the estimates, the settings and the test", {
  te <- transfer_entropy(pair$y, pair$x, method = "Correlation", radius = 0.5, lag = 2)
  tested <- te_test(pair$y, pair$x, method = "MI_diff", n_surrogates = 19, surrogate = "block",
                    seed = 1)
  network <- quiet_floor(te_pairwise(series, method = "MI_diff", test = TRUE, n_surrogates = 19,
                                     seed = 1))
  expect_snapshot({
    te
    summary(te)
    transfer_entropy(pair$y, pair$x, method = "MI_diff", normalise = FALSE, noise = 0)
    tested
    summary(tested)
    network
    summary(network)
    summary(te_pairwise(series, test = TRUE, seed = 1))
  })
})

test_that("p-values at the floor of the test print as a bound", {
  expect_identical(Orvane:::format_p(c(0.01, 0.02, 0.5, NA), 99),
                   c("<= 0.01", "   0.02", "   0.50", "     NA"))
  m <- matrix(c(NA, 1 / 20, 0.4, NA), 2, dimnames = list(source = c("a", "b"), target = c("a", "b")))
  expect_identical(Orvane:::format_p(m, 19)["b", "a"], "<= 0.05")
})

test_that("as.data.frame() gives one row per estimate, with the settings", {
  te <- transfer_entropy(pair$y, pair$x)
  tested <- te_test(pair$y, pair$x, n_surrogates = 9, seed = 1)
  expect_identical(as.data.frame(te)[c("source", "target", "te", "unit", "radius", "normalise",
                                       "noise", "n_points")],
                   data.frame(source = "pair$y", target = "pair$x", te = te$estimate,
                              unit = "nats", radius = NA_real_, normalise = TRUE, noise = 1e-8,
                              n_points = 199L))
  expect_identical(as.data.frame(tested)[c("te", "effective", "z_score", "p_value")],
                   data.frame(te = tested$estimate, effective = tested$effective,
                              z_score = tested$z_score, p_value = tested$p_value))
})

test_that("the printed forms name the conditions, the other settings and the trials", {
  z <- rev(pair$y)
  given <- transfer_entropy(pair$y, pair$x, method = "KSG", condition = cbind(z = z),
                            condition_embedding = 2, source_embedding = 2, theiler = 3,
                            local = TRUE)
  trials <- te_test(list(pair$y[1:100], pair$y[101:200]), list(pair$x[1:100], pair$x[101:200]),
                    method = "KSG", na = "omit_points", surrogate = "trials", n_surrogates = 3,
                    seed = 1)
  expect_snapshot({
    given
    summary(given)
    trials
  })
})
