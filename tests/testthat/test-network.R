# te_network(): networks with a known truth, the bits of every reported
# estimate against transfer_entropy(), reproducibility, trials, the argument
# checks and the methods of the result.

# A 5-node linear vector autoregression: a drives b (lag 1) and d (lag 2), b
# drives c (lag 1), d drives e (lag 1), and e has memory. The pairwise method
# also sees b -> d (b[t - 1] and d[t] share a[t - 2], a common driver) and
# c -> e (through d and a).
var_network <- function(n = 1000, seed = 1) {
  set.seed(seed)
  x <- matrix(rnorm(5 * n), n, 5, dimnames = list(NULL, c("a", "b", "c", "d", "e")))
  for (t in 3:n) {
    x[t, "b"] <- 0.6 * x[t - 1, "a"] + 0.5 * rnorm(1)
    x[t, "c"] <- 0.6 * x[t - 1, "b"] + 0.5 * rnorm(1)
    x[t, "d"] <- 0.6 * x[t - 2, "a"] + 0.5 * rnorm(1)
    x[t, "e"] <- 0.4 * x[t - 1, "e"] + 0.5 * x[t - 1, "d"] + 0.5 * rnorm(1)
  }
  x
}
var_truth <- data.frame(source = c("a", "b", "a", "d"), target = c("b", "c", "d", "e"),
                        lag = c(1L, 1L, 2L, 1L))

# Four logistic maps in a chain, each driven by the one before at lag 1, with
# a little dynamical noise (reflected into [0, 1]): without it the chaos of
# the maps lets finite samples of other lags and series refine what the
# driver's last value says.
logistic_chain <- function(n = 1000, coupling = 0.3, seed = 1) {
  set.seed(seed)
  f <- function(v) 3.9 * v * (1 - v)
  x <- matrix(0, n + 100, 4, dimnames = list(NULL, paste0("m", 1:4)))
  x[1, ] <- runif(4)
  for (t in 2:(n + 100)) {
    x[t, 1] <- f(x[t - 1, 1])
    for (j in 2:4) x[t, j] <- (1 - coupling) * f(x[t - 1, j]) + coupling * f(x[t - 1, j - 1])
    x[t, ] <- 1 - abs(1 - abs(x[t, ] + rnorm(4, sd = 0.05)))
  }
  x[-(1:100), ]
}

links_of <- function(network) network$links[c("source", "target", "lag")]

var_result <- local({
  cache <- NULL
  function() {
    if (is.null(cache)) {
      cache <<- te_network(var_network(), max_lag = 3, n_surrogates = 50, seed = 1)
    }
    cache
  }
})

test_that("the links of a vector autoregression are found, and only they", {
  network <- var_result()
  expect_identical(links_of(network), var_truth)
  expect_true(all(network$links$p_value <= 0.05))
  expect_identical(network$adjacency["a", ], c(a = FALSE, b = TRUE, c = FALSE, d = TRUE,
                                               e = FALSE))
  expect_identical(network$lags["a", "d"], "2")
  # The pairwise tests report the common-driver and the indirect links.
  pairwise <- quiet_floor(te_pairwise(var_network(), method = "KSG", test = TRUE,
                                      n_surrogates = 50, seed = 1))
  expect_lte(pairwise$p_value["b", "d"], 0.05)
  expect_lte(pairwise$p_value["c", "e"], 0.05)
})

test_that("shift surrogates rotate each trial and find the same links", {
  plan <- list(swap_trials = FALSE, surrogate = "shift", trial_lengths = c(40L, 60L))
  stream <- Orvane:::new_stream(Orvane:::with_seed(1, Orvane:::estimate_streams(1))[[1]])
  orders <- Orvane:::draw_orders(stream, 50, plan)
  shifts <- unlist(orders)
  expect_true(all(shifts >= 2 & shifts <= 57))
  trials <- list(1:40, 101:160)
  shifted <- Orvane:::permute_series(trials, list(3L, 10L), plan)
  expect_identical(shifted, list(c(4:40, 1:3), c(111:160, 101:110)))
  # The surrogates of one trial made all at once are those made one by one.
  for (kind in c("shift", "permute")) {
    one <- list(swap_trials = FALSE, surrogate = kind, trial_lengths = 40L)
    orders <- Orvane:::draw_orders(stream, 7, one)
    series <- list(rnorm(40))
    expect_identical(Orvane:::surrogate_maker(orders, one)(series),
                     lapply(orders, Orvane:::permute_series, trials = series, plan = one))
  }
  network <- te_network(var_network(), max_lag = 3, n_surrogates = 50, seed = 1,
                        surrogate = "shift")
  expect_identical(links_of(network), var_truth)
  expect_match(utils::capture.output(print(network))[[1]], "; 50 shift surrogates, seed 1;")
})

test_that("a chain of logistic maps is found as a chain", {
  network <- te_network(logistic_chain(), max_lag = 2, n_surrogates = 50, seed = 2)
  expect_identical(network$target_past$m1, 1L)
  expect_identical(paste(network$links$source, network$links$target, network$links$lag),
                   c("m1 m2 1", "m2 m3 1", "m3 m4 1"))
})

test_that("independent series give no links", {
  set.seed(3)
  noise <- matrix(rnorm(4 * 600), 600, 4)
  network <- te_network(noise, max_lag = 2, n_surrogates = 50, seed = 3)
  expect_identical(nrow(network$links), 0L)
  expect_false(any(network$adjacency))
})

# The conditions of a link as transfer_entropy() takes them: the selected
# values of its target other than the link itself and the target at lag 1.
link_conditions <- function(network, data, i) {
  link <- network$links[i, ]
  rows <- network$selected[[link$target]]
  rows <- rows[-1, , drop = FALSE]
  rows <- rows[!(rows$series == link$source & rows$lag == link$lag & rows$kind == "source"), ,
               drop = FALSE]
  list(condition = if (nrow(rows)) lapply(rows$series, function(s) data[, s]),
       condition_lag = if (nrow(rows)) rows$lag else 1)
}

test_that("every link's estimate is transfer_entropy() given the other selected values", {
  data <- var_network()
  cases <- list(list(network = var_result(), data = data),
                list(network = te_network(data, max_lag = 2, target_embedding = 2, k = 3,
                                          theiler = 2, n_surrogates = 40, seed = 5,
                                          noise_seed = 9),
                     data = data))
  for (case in cases) {
    network <- case$network
    expect_gt(nrow(network$links), 0)
    for (i in seq_len(nrow(network$links))) {
      link <- network$links[i, ]
      given <- link_conditions(network, case$data, i)
      expected <- transfer_entropy(case$data[, link$source], case$data[, link$target],
                                   method = "KSG", k = network$k, theiler = network$theiler,
                                   noise_seed = network$noise_seed, lag = link$lag,
                                   condition = given$condition,
                                   condition_lag = given$condition_lag)
      expect_identical(link$te, expected$estimate, info = paste(i, network$k))
    }
  }
})

test_that("the omnibus estimate is the chain rule's sum in the order of inclusion", {
  set.seed(8)
  n <- 800
  x <- matrix(rnorm(3 * n), n, 3, dimnames = list(NULL, c("u", "v", "w")))
  x[3:n, "w"] <- 0.5 * x[2:(n - 1), "u"] + 0.4 * x[1:(n - 2), "v"] + 0.4 * rnorm(n - 2)
  network <- te_network(x, max_lag = 2, n_surrogates = 30, seed = 1, targets = "w")
  rows <- network$selected$w
  expect_identical(rows$kind, c("target", "source", "source"))
  expect_setequal(paste(rows$series, rows$lag)[-1], c("u 1", "v 2"))
  terms <- vapply(2:3, function(i) {
    before <- rows[seq_len(i - 1), ][-1, , drop = FALSE]
    transfer_entropy(x[, rows$series[[i]]], x[, "w"], method = "KSG", lag = rows$lag[[i]],
                     condition = if (nrow(before)) lapply(before$series, function(s) x[, s]),
                     condition_lag = if (nrow(before)) before$lag else 1)$estimate
  }, numeric(1))
  expect_identical(network$targets$omnibus_te, sum(terms))
  expect_identical(network$targets$omnibus_p, 1 / 31)
})

test_that("a seed gives the same network on any number of threads and leaves the RNG alone", {
  data <- var_network(n = 400)
  set.seed(11)
  before <- .Random.seed
  one <- te_network(data, max_lag = 2, n_surrogates = 20, seed = 4, threads = 1)
  expect_identical(.Random.seed, before)
  expect_identical(te_network(data, max_lag = 2, n_surrogates = 20, seed = 4, threads = 3), one)
  # A target analysed alone gets what it got among all targets.
  alone <- te_network(data, max_lag = 2, n_surrogates = 20, seed = 4, targets = "c", fdr = FALSE)
  expect_identical(alone$selected, one$selected["c"])
  expect_identical(alone$targets$omnibus_p, one$targets$omnibus_p[3])
  expect_identical(alone$targets$target, "c")
})

test_that("trials are pooled, and enough equal trials are swapped as surrogates", {
  data <- var_network(n = 1200)
  trials <- lapply(0:5, function(r) data[r * 200 + 1:200, ])
  network <- te_network(trials, max_lag = 2, n_surrogates = 30, seed = 1)
  expect_true(network$swap_trials)
  expect_identical(network$n_trials, 6L)
  expect_identical(network$n, 1200L)
  expect_true(all(c("a b", "a d") %in% paste(network$links$source, network$links$target)))
  link <- network$links[1, ]
  given <- link_conditions(network, data, 1)
  pooled <- function(column) lapply(trials, function(m) m[, column])
  condition <- if (!is.null(given$condition)) {
    rows <- network$selected[[link$target]][-1, ]
    rows <- rows[!(rows$series == link$source & rows$lag == link$lag & rows$kind == "source"), ]
    lapply(seq_along(trials), function(r) lapply(rows$series, function(s) trials[[r]][, s]))
  }
  expected <- transfer_entropy(pooled(link$source), pooled(link$target), method = "KSG",
                               lag = link$lag, condition = condition,
                               condition_lag = given$condition_lag)
  expect_identical(link$te, expected$estimate)
  unequal <- list(data[1:300, ], data[301:700, ])
  expect_false(te_network(unequal, max_lag = 1, n_surrogates = 10, seed = 1)$swap_trials)
})

test_that("bad arguments are refused with messages that name them", {
  data <- var_network(n = 100)
  cases <- list(
    list(list(data[, 1]), "`data` must be a numeric matrix"),
    list(list(data[, 1, drop = FALSE]), "at least two columns"),
    list(list(list(data, data[, 1:3])), "same columns: trial 1 has a, b, c, d, e, trial 2"),
    list(list(list(data, "x")), "^Trial 2 of `data`: it must be a numeric matrix"),
    list(list(replace(data, 7, NA)),
         "missing value \\(NA or NaN\\), at position 7; use `na = \"omit_points\"`"),
    list(list(data, na = "drop"), "`na` must be one of \"fail\", \"omit_points\""),
    list(list(replace(data, 1:95, NA), na = "omit_points"),
         "`k` must be smaller .* the pair b -> a keeps 4 after leaving out"),
    list(list(data, max_lag = 0), "`max_lag` must be a positive whole number"),
    list(list(data, max_lag = 2, min_lag = 3), "`min_lag` must be at most `max_lag` \\(2\\)"),
    list(list(data, target_embedding = "none"), "`target_embedding` must be \"auto\""),
    list(list(data, target_embedding = 0), "`target_embedding` must be a positive whole"),
    list(list(data, surrogate = "block"), "`surrogate` must be one of \"permute\", \"shift\""),
    list(list(data, alpha = 1), "`alpha` must be one number between 0 and 1"),
    list(list(data, fdr = NA), "`fdr` must be TRUE or FALSE"),
    list(list(data, seed = "a"), "`seed` must be NULL or one whole number"),
    list(list(data, targets = "z"), "`targets` names a series that `data` does not have: \"z\""),
    list(list(data, targets = 6), "`targets` must be NULL, names of columns"),
    list(list(data, threads = 0), "`threads` must be NULL or a positive whole number"),
    list(list(data, lag = 2), "`...` takes the preparation settings of transfer_entropy\\(\\)"),
    list(list(data, k = 0), "`k` must be a positive whole number"),
    list(list(data, max_lag = 100), "Too few values in the series of `data`"),
    list(list(data, k = 99), "`k` must be smaller than the number of embedded points")
  )
  for (case in cases) {
    expect_error(do.call(te_network, case[[1]]), case[[2]], info = case[[2]])
  }
  # The native routine's own refusal, without the internal call.
  failure <- tryCatch(te_network(data, theiler = 60, n_surrogates = 5), error = identity)
  expect_s3_class(failure, "std::invalid_argument")
  expect_null(conditionCall(failure))
  expect_match(conditionMessage(failure), "^Fewer than k neighbours outside the Theiler window")
})

test_that("the result prints, summarises, converts and draws", {
  network <- var_result()
  text <- utils::capture.output(print(network))
  expect_match(text[[1]], "^Transfer-entropy network of 5 series \\(1000 values; KSG, k 4, ")
  expect_identical(text[[2]],
                   "4 links at alpha 0.05, false discovery rate controlled across targets:")
  expect_match(text[[4]], "a +b +1 .*<= 0.0196")
  summary_text <- utils::capture.output(print(summary(network)))
  expect_true(any(grepl("^ e .* d \\(1\\) ", summary_text)))
  expect_identical(as.data.frame(network), network$links)
  expect_identical(names(network$links),
                   c("source", "target", "lag", "te", "effective", "p_value"))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off(), add = TRUE)
  expect_identical(plot(network), network)
  empty <- te_network(matrix(rnorm(600), 300, 2), max_lag = 1, n_surrogates = 10, seed = 1)
  expect_match(utils::capture.output(print(empty))[[2]], "^0 links at alpha 0.05")
  expect_identical(plot(empty), empty)
  skip_if_not_installed("igraph")
  g <- as_igraph(network)
  edges <- igraph::as_data_frame(g)
  expect_identical(edges$from, var_truth$source)
  expect_identical(edges$to, var_truth$target)
  expect_identical(edges$lag, var_truth$lag)
  expect_identical(edges$te, network$links$te)
})

test_that("progress has a message per selection round and a step per target", {
  skip_if_not_installed("progressr")
  set.seed(1)
  x <- matrix(rnorm(1200), 400, 3, dimnames = list(NULL, c("p", "q", "r")))
  x[-1, "q"] <- x[-1, "q"] + x[-400, "p"]
  updates <- list()
  progressr::with_progress(
    withCallingHandlers(
      te_network(x, max_lag = 2, n_surrogates = 19, seed = 1),
      progression = function(condition) {
        if (condition$type == "update") {
          updates[[length(updates) + 1]] <<- list(condition$amount, condition$message)
        }
      }
    ),
    handlers = progressr::handler_void(), enable = TRUE
  )
  amounts <- vapply(updates, `[[`, numeric(1), 1)
  messages <- vapply(updates, `[[`, character(1), 2)
  expect_identical(messages[amounts == 1], c("target p", "target q", "target r"))
  expect_true(all(c("q: target past, round 1", "q: sources, round 2", "q: pruning, round 1",
                    "q: omnibus test") %in% messages[amounts == 0]))
})

test_that("the sequential test compares the i-th largest values and stops at a failure", {
  sequential <- Orvane:::sequential_test
  # Rows: sources; columns: observed, then 4 surrogate rounds.
  values <- rbind(c(0.30, 0.01, 0.02, 0.05, 0.00),
                  c(0.10, 0.12, 0.01, 0.00, 0.02),
                  c(0.50, 0.03, 0.04, 0.01, 0.06))
  # Largest: 0.50 against the rounds' maxima (0.12, 0.04, 0.05, 0.06): p 1/5.
  # Second: 0.30 against the second largest (0.03, 0.02, 0.01, 0.02): 1/5.
  # Third: 0.10 against the smallest (0.01, 0.01, 0.00, 0.00): 1/5.
  expect_identical(sequential(values, 0.2), list(p = c(0.2, 0.2, 0.2), passed = rep(TRUE, 3)))
  values[2, 1] <- 0.005
  expect_identical(sequential(values, 0.2), list(p = c(0.2, 0.6, 0.2),
                                                 passed = c(TRUE, FALSE, TRUE)))
  # A failure ends the test: what ranks below it is not tested.
  values[1, 1] <- 0.025
  expect_identical(sequential(values, 0.2), list(p = c(0.4, NA, 0.2),
                                                 passed = c(FALSE, FALSE, TRUE)))
})

# Two Henon maps, x driving y through the coupling c.
henon_pair <- function(n = 1000, coupling = 0.6) {
  x <- y <- rep(0.1, n + 100)
  for (t in 3:(n + 100)) {
    x[t] <- 1.4 - x[t - 1]^2 + 0.3 * x[t - 2]
    y[t] <- 1.4 - (coupling * x[t - 1] + (1 - coupling) * y[t - 1]) * y[t - 1] + 0.3 * y[t - 2]
  }
  cbind(x = x[-(1:100)], y = y[-(1:100)])
}

test_that("a Henon pair's links carry effective values; a target without sources has NA", {
  network <- te_network(henon_pair(), max_lag = 3, n_surrogates = 99, seed = 1)
  links <- network$links
  expect_identical(paste(links$source, links$target, links$lag), c("x y 1", "x y 2", "x y 3"))
  # The link at lag 3 is significant with a negative conditional estimate:
  # its surrogates, given the same values, lie lower still.
  expect_lt(links$te[[3]], 0)
  expect_true(all(links$p_value <= 0.01))
  expect_true(all(links$effective > 0 & links$effective > links$te))
  x <- network$targets[network$targets$target == "x", ]
  expect_identical(x$n_sources, 0L)
  expect_true(is.na(x$omnibus_te) && is.na(x$omnibus_p) && is.na(x$omnibus_p_adjusted))
  expect_false(x$significant)
  expect_gt(network$targets$omnibus_te[network$targets$target == "y"], 0.3)
  shown <- utils::capture.output(print(summary(network)))
  expect_match(shown[grepl("^ x ", shown)], "^ x +1, 2, 3 +NA +NA +NA +FALSE *$")
  skip_if_not_installed("igraph")
  expect_identical(igraph::E(as_igraph(network))$effective, links$effective)
})

test_that("na = \"omit_points\" leaves out, in every estimate, the points that touch a gap", {
  data <- var_network(n = 600)
  data[c(50, 51, 300), "a"] <- NA
  data[400, "d"] <- NaN
  network <- te_network(data, max_lag = 2, n_surrogates = 30, seed = 1, na = "omit_points")
  expect_identical(network$na, "omit_points")
  expect_true(all(c("a b", "a d") %in% paste(network$links$source, network$links$target)))
  for (i in seq_len(nrow(network$links))) {
    link <- network$links[i, ]
    given <- link_conditions(network, data, i)
    expected <- transfer_entropy(data[, link$source], data[, link$target], method = "KSG",
                                 lag = link$lag, condition = given$condition,
                                 condition_lag = given$condition_lag, na = "omit_points")
    expect_identical(link$te, expected$estimate, info = i)
  }
  expect_match(utils::capture.output(print(network))[[1]],
               "points touching a missing value left out\\)$")
})

test_that("counts without noise are refused as transfer_entropy() refuses them", {
  set.seed(3)
  x <- rpois(300, 2)
  d <- cbind(x = x, y = c(0, head(x, -1)) + rpois(300, 1))
  msg <- tryCatch(transfer_entropy(d[, "x"], d[, "y"], noise = 0), error = conditionMessage)
  expect_match(msg, "eps is 0", fixed = TRUE)
  expect_error(te_network(d, max_lag = 2, n_surrogates = 9, noise = 0, seed = 1),
               "eps is 0.*noise = 1e-8")
})

test_that("the lags of a pair read in increasing order", {
  links <- data.frame(source = c("a", "a", "b"), target = c("b", "b", "a"), lag = c(3L, 1L, 2L))
  lags <- Orvane:::lag_matrix(links, c("a", "b"))
  expect_identical(lags["a", "b"], "1, 3")
  expect_identical(lags["b", "a"], "2")
  expect_identical(lags["a", "a"], "")
})
