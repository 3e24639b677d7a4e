# Method "Gaussian": the linear transfer entropy against lm.fit on the points
# formed by the formula, through every function, without noise.

gaussian_series <- function(n, seed) {
  set.seed(seed)
  y <- as.numeric(arima.sim(list(ar = 0.5), n))
  z <- rnorm(n)
  x <- numeric(n)
  for (t in 3:n) x[t] <- 0.5 * x[t - 1] + 0.3 * y[t - 2] + 0.2 * z[t - 1] + rnorm(1)
  list(x = 10 * x + 3, y = y, z = z)
}

# 1/2 log(RSS of the future on the target past and conditions / RSS with the
# source past too), by lm.fit with an intercept, on the points of the settings.
lm_te <- function(target, source, conditions, s) {
  p <- reference_points(target, source, conditions, s)
  rss <- function(...) sum(lm.fit(cbind(1, ...), p$future)$residuals^2)
  list(te = 0.5 * log(rss(p$target, p$condition) / rss(p$target, p$condition, p$source)),
       n_points = length(p$future))
}

test_that("the estimate is the log ratio of the residual sums of squares of lm.fit", {
  d <- gaussian_series(600, 1)
  hole <- d
  hole$y[c(50, 51, 300)] <- NA
  hole$x[400] <- NA
  cases <- list(
    list(),
    list(embedding = 3, target_delay = 2),
    list(source_embedding = 2, source_delay = 3, lag = 2),
    list(condition = "z", condition_embedding = 2, condition_lag = 2),
    list(embedding = 2, condition = "z", condition_delay = 2, lag = 3),
    list(trials = TRUE, embedding = 2, source_embedding = 2),
    list(na = "omit_points", data = hole, source_embedding = 2, condition = "z")
  )
  for (case in cases) {
    data <- if (is.null(case$data)) d else case$data
    split <- function(v) if (isTRUE(case$trials)) list(v[1:250], v[251:600]) else list(v)
    args <- case[setdiff(names(case), c("trials", "data", "condition"))]
    conditions <- if (identical(case$condition, "z")) list(split(data$z)) else list()
    wrap <- function(v) if (isTRUE(case$trials)) v else v[[1]]
    te <- do.call(transfer_entropy,
                  c(list(wrap(split(data$y)), wrap(split(data$x)), method = "Gaussian",
                         condition = if (length(conditions)) wrap(conditions[[1]])), args))
    s <- native_settings(te, 1)
    ref <- lm_te(split(data$x), split(data$y), conditions, s)
    label <- paste(names(case), collapse = ", ")
    expect_equal(te$n_points, ref$n_points, label = label)
    expect_lt(abs(te$estimate - ref$te) / ref$te, 1e-10, label = label)
    expect_identical(te$unit, "nats")
  }
})

test_that("no noise is added and no tie warning given: integer data are used as they are", {
  set.seed(3)
  y <- rpois(400, 2)
  x <- c(0, y[-400]) + rpois(400, 1)
  expect_no_warning(te <- transfer_entropy(y, x, method = "gaussian"))
  expect_identical(te$method, "Gaussian")
  expect_identical(te$noise, 0)
  expect_identical(transfer_entropy(y, x, method = "Gaussian", noise_seed = 9)$estimate,
                   te$estimate)
  ref <- lm_te(list(x), list(y), list(), native_settings(te, 1))
  expect_lt(abs(te$estimate - ref$te) / ref$te, 1e-10)
  expect_match(paste(format(te), collapse = "\n"), "Gaussian, embedding 1, lag 1; standardised, no noise",
               fixed = TRUE)
})

test_that("local values average to the estimate, at the values they predict", {
  d <- gaussian_series(300, 2)
  te <- transfer_entropy(d$y, d$x, method = "Gaussian", condition = d$z, embedding = 2,
                         local = TRUE)
  expect_length(te$local, 300)
  expect_true(all(is.na(te$local[1:2])))
  expect_equal(mean(te$local, na.rm = TRUE), te$estimate, tolerance = 1e-12)
})

test_that("te_test, te_pairwise and their conditions give transfer_entropy()'s estimates", {
  d <- gaussian_series(400, 4)
  te <- transfer_entropy(d$y, d$x, method = "Gaussian", condition = d$z)
  test <- te_test(d$y, d$x, method = "Gaussian", condition = d$z, n_surrogates = 19, seed = 1)
  expect_identical(test$estimate, te$estimate)
  expect_true(all(is.finite(test$surrogates)))
  expect_lt(max(test$surrogates), te$estimate)
  # Each surrogate is the estimate of its shifted source alone.
  frame <- data.frame(x = d$x, y = d$y, z = d$z)
  m <- te_pairwise(frame, method = "Gaussian", condition = "others")
  expect_identical(m$te["y", "x"], te$estimate)
  expect_identical(te_pairwise(frame, method = "Gaussian")$te["y", "x"],
                   transfer_entropy(d$y, d$x, method = "Gaussian")$estimate)
})

test_that("collinear and constant inputs are refused with the cause", {
  d <- gaussian_series(200, 5)
  expect_error(transfer_entropy(d$x, d$x, method = "Gaussian"),
               "\"Gaussian\": the source past is a linear function of the coordinates before it",
               fixed = TRUE)
  expect_error(transfer_entropy(d$y, d$x, method = "Gaussian", condition = 2 * d$y + 1),
               "the source past is a linear function", fixed = TRUE)
  expect_error(transfer_entropy(d$y, d$x, method = "Gaussian", theiler = 2),
               "`theiler` applies only to method \"KSG\"", fixed = TRUE)
})

test_that("te_network(method = \"Gaussian\") finds the direct links with transfer_entropy()'s estimates", {
  set.seed(8)
  n <- 800
  x <- matrix(rnorm(4 * n), n, 4, dimnames = list(NULL, c("u", "v", "w", "q")))
  x[3:n, "w"] <- 0.5 * x[2:(n - 1), "u"] + 0.4 * x[1:(n - 2), "v"] + 0.4 * rnorm(n - 2)
  x[2:n, "q"] <- 0.6 * x[1:(n - 1), "w"] + 0.5 * rnorm(n - 1)
  surrogate <- te_network(x, max_lag = 2, n_surrogates = 30, seed = 1, method = "Gaussian")
  analytic <- te_network(x, max_lag = 2, n_surrogates = 30, seed = 1, method = "gaussian",
                         null = "analytic")
  for (network in list(surrogate, analytic)) {
    expect_identical(network$method, "Gaussian")
    expect_setequal(paste(network$links$source, network$links$target, network$links$lag),
                    c("u w 1", "v w 2", "w q 1"))
  }
  # The selection is the same; only the final and omnibus p-values differ.
  expect_identical(analytic$selected, surrogate$selected)
  expect_identical(analytic$links[c("te", "effective")], surrogate$links[c("te", "effective")])
  expect_identical(analytic$targets$omnibus_te, surrogate$targets$omnibus_te)
  for (i in seq_len(nrow(analytic$links))) {
    link <- analytic$links[i, ]
    rows <- analytic$selected[[link$target]][-1, ]
    rows <- rows[!(rows$series == link$source & rows$lag == link$lag), ]
    te <- transfer_entropy(x[, link$source], x[, link$target], method = "Gaussian",
                           lag = link$lag, condition = if (nrow(rows)) x[, rows$series],
                           condition_lag = if (nrow(rows)) rows$lag else 1)
    expect_identical(link$te, te$estimate)
    expect_identical(link$p_value,
                     pchisq(2 * te$n_points * te$estimate, 1, lower.tail = FALSE))
  }
  q <- analytic$targets[analytic$targets$target == "q", ]
  expect_identical(q$omnibus_p, analytic$links$p_value[analytic$links$target == "q"])
  expect_match(format(analytic)[[1]], "Gaussian, lags 1 to 2, target past selected; 30 ",
               fixed = TRUE)
  expect_match(format(analytic)[[1]], "final and omnibus tests by the analytic null",
               fixed = TRUE)
  expect_error(te_network(x, null = "analytic"), "\"KSG\" has no known null", fixed = TRUE)
  expect_error(te_network(x, method = "MI_diff"), "`method` must be one of")
})

test_that("embedding = \"auto\" chooses the target past by the linear estimate", {
  set.seed(6)
  n <- 600
  y <- rnorm(n)
  x <- numeric(n)
  for (t in 4:n) x[t] <- 0.3 * x[t - 1] + 0.5 * x[t - 3] + 0.4 * y[t - 1] + rnorm(1)
  te <- transfer_entropy(y, x, method = "Gaussian", embedding = "auto")
  expect_identical(te$embedding, 3L)
  expect_identical(te$estimate, transfer_entropy(y, x, method = "Gaussian", embedding = 3)$estimate)
})
