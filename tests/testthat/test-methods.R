# What the print, summary and as.data.frame methods show.
skip_if_not_installed("future.apply")

pair <- coupled_pair(n = 200)
series <- cbind(x = pair$x, y = pair$y)

test_that("the printed forms show the estimates, the settings and the test", {
  te <- transfer_entropy(pair$x, pair$y, method = "Correlation", radius = 0.5, lag = 2)
  tested <- te_test(pair$x, pair$y, n_surrogates = 19, surrogate = "block", seed = 1)
  network <- te_pairwise(series, test = TRUE, n_surrogates = 19, seed = 1)
  expect_snapshot({
    te
    summary(te)
    tested
    summary(tested)
    network
    summary(network)
  })
})

test_that("as.data.frame() of one estimate and of a test gives one row", {
  te <- transfer_entropy(pair$x, pair$y)
  tested <- te_test(pair$x, pair$y, n_surrogates = 9, seed = 1)
  expect_identical(as.data.frame(te)[c("source", "target", "te", "unit", "radius", "n_points")],
                   data.frame(source = "pair$y", target = "pair$x", te = te$estimate,
                              unit = "nats", radius = NA_real_, n_points = 199L))
  expect_identical(as.data.frame(tested)[c("te", "effective", "z_score", "p_value")],
                   data.frame(te = tested$estimate, effective = tested$effective,
                              z_score = tested$z_score, p_value = tested$p_value))
})
