# Method "discrete": the values of the binned reference, an independent count
# of pasted states (histories 1 to 4, delays, lags, conditions, trials,
# missing points, Miller-Madow), the binning rules, the symbols as given, the
# refusals, and the other functions with it.

# The plug-in transfer entropy in bits from the states of every point, pasted
# and counted with table(). Each trial is list(source, target, conditions).
counted_te <- function(trials, e = 1, se = 1, delay = 1, lag = 1, ce = 1, clag = 1,
                       miller_madow = FALSE) {
  f <- z <- s <- character()
  for (tr in trials) {
    n <- length(tr$target)
    for (t in seq_len(n)) {
      at_t <- t - 1 - (seq_len(e) - 1) * delay
      at_s <- t - lag - (seq_len(se) - 1) * delay
      at_c <- t - clag - (seq_len(ce) - 1)
      if (min(at_t, at_s, if (length(tr$conditions)) at_c) < 1) next
      zs <- c(tr$target[at_t], unlist(lapply(tr$conditions, `[`, at_c)))
      values <- c(tr$target[t], zs, tr$source[at_s])
      if (anyNA(values)) next
      f <- c(f, format(tr$target[t], digits = 17))
      z <- c(z, paste(format(zs, digits = 17), collapse = "|"))
      s <- c(s, paste(format(tr$source[at_s], digits = 17), collapse = "|"))
    }
  }
  h <- function(...) {
    p <- table(paste(..., sep = "#")) / length(f)
    -sum(p * log2(p))
  }
  states <- function(...) length(unique(paste(..., sep = "#")))
  te <- h(f, z) + h(z, s) - h(z) - h(f, z, s)
  if (miller_madow) {
    te <- te + (states(f, z) + states(z, s) - states(z) - states(f, z, s)) /
      (2 * length(f)) / log(2)
  }
  list(te = te, n = length(f),
       states = c(future = states(f), source_past = states(s), target_past = states(z)))
}

symbols <- function(n, k, seed) {
  set.seed(seed)
  sample.int(k, n, replace = TRUE) - 1L
}

# A binary source copied by the target a step later half of the time.
coupled_symbols <- function(n, k = 2, seed = 1) {
  source <- symbols(n, k, seed)
  target <- ifelse(runif(n) < 0.5, c(0L, source[-n]), symbols(n, k, seed + 1))
  list(source = source, target = target)
}

test_that("it gives the binned reference values to 1e-12", {
  d <- read.csv(test_path("binned_series.csv"), colClasses = "numeric")
  v <- read.csv(test_path("binned_values.csv"), stringsAsFactors = FALSE)
  for (i in seq_len(nrow(v))) {
    parts <- strsplit(v$binning[[i]], " ")[[1]]
    args <- list(d$source, d$target, method = "discrete", embedding = v$history[[i]],
                 source_embedding = v$history[[i]])
    if (parts[[1]] == "quantiles") args$quantiles <- as.numeric(parts[-1])
    if (parts[[1]] == "bins") args$bins <- as.numeric(parts[[2]])
    if (!is.na(v$renyi[[i]])) args$renyi <- v$renyi[[i]]
    te <- do.call(transfer_entropy, args)
    expect_equal(te$estimate, v$bits[[i]], tolerance = 1e-12, info = paste(v[i, ]))
    expect_identical(te$unit, "bits")
  }
})

test_that("it is the plug-in estimate of the counted states", {
  p <- coupled_symbols(600, 3, seed = 2)
  condition <- symbols(600, 2, seed = 9)
  q <- coupled_symbols(250, 2, seed = 5)
  cases <- list(
    list(name = "history 1", e = 1, se = 1),
    list(name = "history 2", e = 2, se = 2),
    list(name = "history 3, delay 2, lag 2", e = 3, se = 3, delay = 2, lag = 2),
    list(name = "history 4", e = 4, se = 4),
    list(name = "a condition of history 2, lag 2", e = 1, se = 2, ce = 2, clag = 2, cond = TRUE),
    list(name = "Miller-Madow", e = 2, se = 1, mm = TRUE),
    list(name = "two trials", e = 2, se = 2, trials = TRUE)
  )
  for (cs in cases) {
    delay <- if (is.null(cs$delay)) 1 else cs$delay
    lag <- if (is.null(cs$lag)) 1 else cs$lag
    ce <- if (is.null(cs$ce)) 1 else cs$ce
    clag <- if (is.null(cs$clag)) 1 else cs$clag
    cond <- isTRUE(cs$cond)
    trials <- if (isTRUE(cs$trials)) {
      list(list(source = p$source, target = p$target), list(source = q$source, target = q$target))
    } else {
      list(list(source = p$source, target = p$target, conditions = if (cond) list(condition)))
    }
    expected <- counted_te(trials, cs$e, cs$se, delay, lag, ce, clag, isTRUE(cs$mm))
    args <- list(method = "discrete", embedding = cs$e, source_embedding = cs$se,
                 target_delay = delay, source_delay = delay, lag = lag,
                 bias = if (isTRUE(cs$mm)) "miller_madow" else "none")
    if (isTRUE(cs$trials)) {
      args <- c(list(lapply(trials, `[[`, "source"), lapply(trials, `[[`, "target")), args)
    } else {
      args <- c(list(p$source, p$target), args)
      if (cond) args <- c(args, list(condition = condition, condition_embedding = ce,
                                     condition_lag = clag))
    }
    te <- do.call(transfer_entropy, args)
    expect_equal(te$estimate, expected$te, tolerance = 1e-12, info = cs$name)
    expect_identical(te$n_points, expected$n, info = cs$name)
    expect_identical(te$states, expected$states, info = cs$name)
  }
})

test_that("points that touch a missing value are left out", {
  p <- coupled_symbols(400, 2, seed = 3)
  p$source[c(10, 200)] <- NA
  p$target[57] <- NA
  expected <- counted_te(list(p), 2, 2)
  te <- transfer_entropy(p$source, p$target, method = "discrete", embedding = 2,
                         source_embedding = 2, na = "omit_points")
  expect_equal(te$estimate, expected$te, tolerance = 1e-12)
  expect_identical(te$n_points, expected$n)
  expect_error(transfer_entropy(p$source, p$target, method = "discrete"), "missing value")
})

test_that("the bins follow their definitions", {
  bin <- function(x, ...) {
    s <- Orvane:::te_settings(method = "discrete", ...)
    Orvane:::symbol_series(x, s, "x", length(x))
  }
  x <- c(0, 1, 2, 3, 4, 5, 6, 7, 8, 10)
  q <- rep(c(1, 2, 3), each = 3)
  stopifnot(quantile(q, 0.5, type = 8, names = FALSE) == 2)
  cases <- list(
    # Values equal to the cut (the median, 2) go to the bin below it.
    list(args = list(quantiles = 50), x = q, expected = c(1, 1, 1, 1, 1, 1, 2, 2, 2)),
    # [0, 10/3), [10/3, 20/3), [20/3, 10]: the maximum in the last.
    list(args = list(bins = 3), x = x, expected = c(1, 1, 1, 1, 2, 2, 2, 3, 3, 3)),
    # Breaks closed on the left: 2 starts the second bin.
    list(args = list(bins = c(2, 5)), x = x, expected = c(1, 1, 2, 2, 2, 3, 3, 3, 3, 3))
  )
  for (cs in cases) {
    expect_identical(do.call(bin, c(list(cs$x), cs$args)), as.double(cs$expected),
                     info = deparse(cs$args))
  }
  # The cuts are stats::quantile()'s, bit for bit, on long series too (whose
  # order statistics come from a sampled bracket).
  set.seed(12)
  for (x in list(rnorm(7), round(rnorm(1000)), rnorm(2e5), round(rexp(2e5), 1))) {
    for (p in list(c(0.05, 0.95), c(0.2, 0.8), 0.5, c(0.1, 1 / 3, 0.9))) {
      expect_identical(Orvane:::quantile_type8(x, p, threads = 3),
                       quantile(x, p, type = 8, names = FALSE))
    }
  }
  # The native bins are findInterval()'s, repeated breaks and NA included.
  v <- c(round(rnorm(3e5), 1), NA, 0.5)
  for (breaks in list(0.5, c(-1, 0, 0, 1.3), c(-5, 5), c(-3, -2, -1, -1, seq(-0.5, 2, 0.25))))
    for (open in c(FALSE, TRUE)) {
      binned <- Orvane:::bin_values(v, breaks, open, threads = 4)
      expect_identical(as.vector(binned), as.double(findInterval(v, breaks, left.open = open) + 1L))
      expect_identical(attr(binned, "states"), length(unique(na.omit(as.vector(binned)))))
    }
  # Empty bins are not states.
  te <- transfer_entropy(c(x, x), c(x[-1], x, 0), method = "discrete", bins = c(-5, -1, 5))
  expect_identical(te$states[["future"]], 2L)
})

test_that("integers, logicals and factors are symbols as given", {
  p <- coupled_symbols(500, 2, seed = 4)
  as_int <- transfer_entropy(p$source, p$target, method = "discrete")
  as_lgl <- transfer_entropy(p$source == 1, p$target == 1, method = "discrete")
  # A level that never occurs changes nothing; levels in another order
  # change the order of the sums only.
  as_fct <- transfer_entropy(factor(p$source, levels = c(0, 1, 7)),
                             factor(p$target, levels = c(0, 1, 3)), method = "discrete")
  swapped <- transfer_entropy(factor(p$source), factor(p$target, levels = c(1, 0)),
                              method = "discrete")
  expect_identical(as_lgl$estimate, as_int$estimate)
  expect_identical(as_fct$estimate, as_int$estimate)
  expect_equal(swapped$estimate, as_int$estimate, tolerance = 1e-14)
  expect_identical(as_int$states, c(future = 2L, source_past = 2L, target_past = 2L))
  expect_gt(as_int$estimate, 0.1)
  expect_error(transfer_entropy(factor(p$source), p$target), "is a factor, not a numeric series")
})

test_that("it refuses what it cannot estimate, with messages that say why", {
  set.seed(5)
  x <- rnorm(300)
  y <- rnorm(300)
  cases <- list(
    list(args = list(x, y), message = "has 300 distinct values.*`bins`.*`quantiles`"),
    list(args = list(x, rep(c(1, 2), 150), bins = c(10, 20)),
         message = "^`source` \\(.*\\) is constant; transfer entropy is not defined$"),
    list(args = list(x, y, quantiles = c(50, 120)), message = "`quantiles` must be increasing"),
    list(args = list(x, y, quantiles = 50, bins = 3), message = "not both"),
    list(args = list(x, y, bins = 1), message = "`bins`"),
    list(args = list(x, y, bins = 3, renyi = 0), message = "`renyi` must be a positive number"),
    list(args = list(x, y, bins = 3, pattern = 4), message = "applies only to method \"ordinal\""),
    list(args = list(x, y, bins = 3, embedding = "auto"), message = "not offered"),
    list(args = list(x, y, bins = 3, theiler = 2), message = "`theiler` applies only"),
    list(args = list(x, y, bins = 3, renyi = 2, local = TRUE), message = "Shannon"),
    list(args = list(x, y, bins = 3, renyi = 2, bias = "miller_madow"), message = "Shannon")
  )
  for (cs in cases) {
    expect_error(do.call(transfer_entropy, c(cs$args, method = "discrete")), cs$message,
                 info = cs$message)
  }
  expect_error(transfer_entropy(x, y, bins = 3), "applies only to methods \"discrete\"")
  expect_error(transfer_entropy(x, y, method = "KSG", renyi = 2), "`renyi` applies only")
})

test_that("local values are in bits, at their points, and average to the estimate", {
  p <- coupled_symbols(300, 3, seed = 6)
  te <- transfer_entropy(p$source, p$target, method = "discrete", embedding = 2, local = TRUE)
  expect_true(all(is.na(te$local[1:2])))
  expect_equal(mean(te$local, na.rm = TRUE), te$estimate, tolerance = 1e-12)
  out <- format(te)
  expect_match(out[[1]], "bits$")
  expect_match(out[[2]], "no noise or normalisation: symbols used as given")
  expect_false(grepl(", k 4", out[[2]]))
  expect_match(format(te, unit = "nats")[[1]],
               paste0(format(te$estimate * log(2), digits = 4), " nats$"))
})

test_that("te_test, te_pairwise and te_network take it", {
  p <- coupled_symbols(400, 2, seed = 7)
  tested <- te_test(p$source, p$target, method = "discrete", n_surrogates = 49, seed = 1)
  expect_identical(tested$estimate,
                   transfer_entropy(p$source, p$target, method = "discrete")$estimate)
  expect_lte(tested$p_value, 0.02)
  expect_identical(tested$te$states, c(future = 2L, source_past = 2L, target_past = 2L))
  back <- te_test(p$target, p$source, method = "discrete", n_surrogates = 49, seed = 1)
  expect_gt(back$p_value, 0.02)

  set.seed(8)
  data <- data.frame(y = p$source, x = p$target, z = rnorm(400))
  network <- te_pairwise(data, method = "discrete", quantiles = c(30, 70))
  expect_identical(network$te["z", "x"],
                   transfer_entropy(data$z, data$x, method = "discrete",
                                    quantiles = c(30, 70))$estimate)
  expect_identical(network$te["y", "x"], transfer_entropy(data$y, data$x,
                                                          method = "discrete")$estimate)
  given <- te_pairwise(data, method = "discrete", quantiles = c(30, 70), condition = "others")
  expect_identical(given$te["y", "x"],
                   transfer_entropy(data$y, data$x, method = "discrete", quantiles = c(30, 70),
                                    condition = data$z)$estimate)
  logical <- te_pairwise(data.frame(y = p$source == 1, x = p$target == 1), method = "discrete")
  expect_identical(logical$te["y", "x"], network$te["y", "x"])

  net <- quiet_floor(te_network(data[, 1:2], max_lag = 2, target_embedding = 1,
                                n_surrogates = 49, seed = 1, method = "discrete"))
  expect_identical(net$links$source, "y")
  expect_identical(net$links$target, "x")
  expect_error(te_network(data, method = "MI_diff"),
               "`method` must be one of \"KSG\", \"Gaussian\", \"discrete\", \"ordinal\"; not \"MI_diff\".",
               fixed = TRUE)
})
