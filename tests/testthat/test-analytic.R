# te_test(null = "analytic"): the likelihood-ratio statistic 2 N TE against
# its chi-squared distribution.

test_that("the Gaussian statistic is N log(RSS ratio) of lm.fit, with df the source past", {
  set.seed(7)
  n <- 400
  y <- rnorm(n)
  z <- rnorm(n)
  x <- c(0, 0.15 * y[-n]) + 0.3 * c(0, z[-n]) + rnorm(n)
  cases <- list(list(source_embedding = 1), list(source_embedding = 3, lag = 2),
                list(source_embedding = 2, condition = z))
  for (case in cases) {
    test <- do.call(te_test, c(list(y, x, method = "Gaussian", null = "analytic"), case))
    s <- native_settings(test$te, 1)
    p <- reference_points(list(x), list(y), if (!is.null(case$condition)) list(list(z)), s)
    rss <- function(...) sum(lm.fit(cbind(1, ...), p$future)$residuals^2)
    lr <- length(p$future) * log(rss(p$target, p$condition) /
                                   rss(p$target, p$condition, p$source))
    expect_equal(test$df, case$source_embedding)
    expect_lt(abs(test$statistic - lr) / lr, 1e-10)
    expect_identical(test$p_value, pchisq(test$statistic, test$df, lower.tail = FALSE))
    expect_identical(test$estimate,
                     do.call(transfer_entropy, c(list(y, x, method = "Gaussian"), case))$estimate)
  }
  expect_lt(test$p_value, 0.01)
  expect_true(is.na(test$n_surrogates) && is.null(test$surrogates) && is.na(test$z_score))
  text <- paste(format(test), collapse = "\n")
  expect_match(text, "analytic chi-squared null, df 2: statistic 2 N TE", fixed = TRUE)
  expect_identical(as.data.frame(test)$p_value, test$p_value)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(test), test)
  expect_output(print(summary(test)), "analytic chi-squared, df 2")
})

test_that("discrete results take df (|f| - 1)(|sp| - 1)|zp| from their states, in bits", {
  te <- list(method = "discrete", estimate = 0.01, unit = "bits", n_points = 1000,
             states = c(future = 3L, source_past = 4L, target_past = 9L))
  expect_identical(analytic_df(te), 54)
  test <- new_analytic_test(te)
  expect_equal(test$statistic, 2 * 1000 * 0.01 * log(2))
  expect_identical(test$p_value, pchisq(test$statistic, 54, lower.tail = FALSE))
  one <- te
  one$method <- "ordinal"
  one$states[["source_past"]] <- 1L
  expect_identical(new_analytic_test(one)$p_value, 1)
  one$states <- NULL
  expect_error(analytic_df(one), "has no numbers of states", fixed = TRUE)
})

test_that("te_test() of discrete and ordinal data reads the states of its own estimate", {
  set.seed(3)
  x <- rbinom(400, 1, 0.5)
  y <- ifelse(runif(400) < 0.3, c(0, x[-400]), rbinom(400, 1, 0.5))
  z <- rbinom(400, 1, 0.5)
  cases <- list(
    list(method = "discrete"),
    list(method = "discrete", embedding = 2, condition = z),
    list(method = "ordinal", pattern = 3))
  for (case in cases) {
    te <- do.call(transfer_entropy, c(list(x, y), case))
    test <- do.call(te_test, c(list(x, y, null = "analytic"), case))
    s <- te$states
    df <- (s[["future"]] - 1) * (s[["source_past"]] - 1) * s[["target_past"]]
    statistic <- 2 * te$n_points * te$estimate * log(2)
    expect_identical(test$te$states, s, info = case$method)
    expect_equal(test$p_value, pchisq(statistic, df, lower.tail = FALSE), tolerance = 1e-12,
                 info = case$method)
  }
  # The network's final tests use the nats of the native routine, not bits.
  d <- data.frame(a = x, b = y, c = z)
  net <- te_network(d, max_lag = 1, target_embedding = 1, n_surrogates = 49, seed = 1,
                    method = "discrete", null = "analytic")
  link <- net$links[net$links$source == "a" & net$links$target == "b", ]
  expect_identical(nrow(link), 1L)
  plain <- transfer_entropy(x, y, method = "discrete")
  expect_equal(link$te, plain$estimate * log(2), tolerance = 1e-12)
})

test_that("the analytic null is refused where it does not hold", {
  set.seed(1)
  x <- rnorm(100)
  y <- rnorm(100)
  expect_error(te_test(y, x, null = "analytic"),
               "\"KSG\" has no known null distribution. Use `null = \"surrogates\"`.", fixed = TRUE)
  expect_error(te_test(y, x, method = "Gaussian", null = "analytic", seed = 1),
               "`seed` applies only with `null = \"surrogates\"`.", fixed = TRUE)
  expect_error(te_test(y, x, method = "Gaussian", null = "analytic", lag = "auto"),
               "with `lag = \"auto\"` the statistic is the largest over the lags", fixed = TRUE)
  expect_error(te_test(y, x, method = "Gaussian", null = "exact"), "`null` must be one of")
})

test_that("on independent AR(1) pairs the Gaussian test rejects at about its level", {
  set.seed(20)
  p <- vapply(1:200, function(i) {
    x <- as.numeric(arima.sim(list(ar = 0.6), 100))
    y <- as.numeric(arima.sim(list(ar = 0.6), 100))
    te_test(y, x, method = "Gaussian", null = "analytic")$p_value
  }, numeric(1))
  # 200 draws of a rate of 0.05: outside [0.01, 0.11] with probability below 0.002.
  expect_gte(mean(p <= 0.05), 0.01)
  expect_lte(mean(p <= 0.05), 0.11)
})
