# Threads: the results do not depend on them, nor on how a pair's estimates
# are cut into native calls; a batched call gives each surrogate's estimate
# alone; the default number and the bad ones.

pair <- coupled_pair(n = 400)
set.seed(3)
z <- rnorm(400)
series <- cbind(x = pair$x, y = pair$y, z = z)

# The streams of a seed as the surrogates are drawn from them: from
# set.seed(seed) with R's default kinds, switched to L'Ecuyer-CMRG, estimate i
# (the observed one first) takes the first substream of stream i.
seed_streams <- function(seed, count) {
  old <- RNGkind()
  on.exit(RNGkind(old[[1]], old[[2]], old[[3]]))
  set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion", sample.kind = "Rejection")
  RNGkind("L'Ecuyer-CMRG")
  start <- .Random.seed
  lapply(seq_len(count), function(i) {
    stream <- parallel::nextRNGSubStream(start)
    start <<- parallel::nextRNGStream(start)
    stream
  })
}

test_that("one thread and two give the same estimates, tests and networks", {
  # Long enough for the passes over the points to be shared by the threads.
  long <- coupled_pair(n = 10000)
  cases <- list(list(method = "MI_diff"), list(method = "Correlation", embedding = 2),
                list(method = "KSG", theiler = 2, source_embedding = 2))
  run <- function(threads, s) {
    list(te = do.call(transfer_entropy, c(list(long$y, long$x, threads = threads), s)),
         test = do.call(te_test, c(list(long$y, long$x, n_surrogates = 3, seed = 1,
                                        threads = threads), s)),
         small = do.call(te_test, c(list(pair$y, pair$x, n_surrogates = 9, seed = 1,
                                         threads = threads), s)),
         network = quiet_floor(do.call(te_pairwise, c(list(series, test = TRUE,
                                                           n_surrogates = 4, seed = 2,
                                                           threads = threads), s))))
  }
  for (s in cases) expect_identical(run(2L, s), run(1L, s), info = deparse(s))
})

test_that("a batched test gives the estimate of every surrogate alone", {
  cases <- list(
    list(surrogate = "shift"),
    list(surrogate = "block", method = "KSG", condition = z, condition_embedding = 2),
    list(surrogate = "shuffle", method = "Correlation", lag = 2)
  )
  for (s in cases) {
    given <- s[setdiff(names(s), c("surrogate", "condition"))]
    tested <- do.call(te_test, c(list(pair$y, pair$x, n_surrogates = 6, seed = 5, threads = 2,
                                      surrogate = s$surrogate, condition = s$condition), given))
    prepared <- lapply(list(y = pair$y, x = pair$x, z = z), Orvane:::prepare_series,
                       Orvane:::te_settings())
    test <- Orvane:::test_settings(length(pair$y), 6, s$surrogate)
    streams <- seed_streams(5L, 7)
    alone <- vapply(2:7, function(i) {
      assign(".Random.seed", streams[[i]], envir = globalenv())
      drawn <- Orvane:::make_trial_surrogate(list(prepared$y), test, normalise = TRUE)[[1]]
      do.call(transfer_entropy, c(list(drawn, prepared$x, normalise = FALSE, noise = 0,
                                       condition = if (!is.null(s$condition)) prepared$z),
                                  given))$estimate
    }, numeric(1))
    RNGkind("default")
    expect_identical(tested$surrogates, alone, info = s$surrogate)
    expect_identical(tested[c("p_value", "effective", "z_score")],
                     Orvane:::surrogate_stats(tested$estimate, alone))
  }
})

test_that("the results do not depend on how a pair's estimates are cut into calls", {
  whole <- list(te_test(pair$y, pair$x, n_surrogates = 9, seed = 2, threads = 1),
                quiet_floor(te_pairwise(series, test = TRUE, n_surrogates = 5, seed = 2,
                                        threads = 1)))
  original <- Orvane:::source_values_limit
  on.exit(assignInNamespace("source_values_limit", original, "Orvane"))
  # Room for two sources of 400 values in a call: runs of two estimates.
  assignInNamespace("source_values_limit", 1000, "Orvane")
  expect_identical(list(te_test(pair$y, pair$x, n_surrogates = 9, seed = 2, threads = 2),
                        quiet_floor(te_pairwise(series, test = TRUE, n_surrogates = 5,
                                                seed = 2, threads = 2))), whole)
})

test_that("a pair's estimates are cut into runs that fit the limit and occupy the workers", {
  limit <- Orvane:::source_values_limit
  cases <- list(
    # pairs, estimates per pair, source values, workers; runs per pair
    list(1, 100, 1e3, 1, 1), list(1, 100, 1e3, 4, 4), list(6, 100, 1e3, 4, 1),
    list(2, 10, 1e3, 15, 8), list(1, 3, 1e3, 15, 3), list(2, 100, limit / 8, 1, 13),
    list(1, 5, 2 * limit, 1, 5), list(3, 20, 1e3, Inf, 1)
  )
  for (case in cases) {
    tasks <- do.call(Orvane:::estimate_tasks, case[1:4])
    info <- deparse(case)
    pairs <- vapply(tasks, `[[`, integer(1), "pair")
    expect_identical(pairs, rep(seq_len(case[[1]]), each = case[[5]]), info = info)
    for (p in seq_len(case[[1]])) {
      runs <- lapply(tasks[pairs == p], `[[`, "replicates")
      expect_identical(unlist(runs), seq_len(case[[2]]) - 1L, info = info)
      expect_true(all(lengths(runs) == 1 | lengths(runs) * case[[3]] <= limit), info = info)
    }
  }
})

test_that("the default number of threads honours the option and the limits of R CMD check", {
  old <- options(Orvane.threads = NULL)
  on.exit(options(old), add = TRUE)
  limit <- Sys.getenv("_R_CHECK_LIMIT_CORES_", NA)
  on.exit(if (is.na(limit)) Sys.unsetenv("_R_CHECK_LIMIT_CORES_") else
    Sys.setenv("_R_CHECK_LIMIT_CORES_" = limit), add = TRUE)
  Sys.unsetenv("_R_CHECK_LIMIT_CORES_")
  cores <- as.integer(parallelly::availableCores())
  expect_identical(Orvane:::check_threads(NULL), cores)
  Sys.setenv("_R_CHECK_LIMIT_CORES_" = "TRUE")
  expect_identical(Orvane:::check_threads(NULL), min(2L, cores))
  options(Orvane.threads = 2)
  expect_identical(Orvane:::check_threads(NULL), 2L)
  expect_identical(Orvane:::check_threads(1), 1L)
  # A future, here one evaluated in this session, gets 1 unless asked.
  options(Orvane.threads = NULL)
  skip_if_not_installed("future")
  old_plan <- future::plan(future::sequential)
  on.exit(future::plan(old_plan), add = TRUE)
  expect_identical(future::value(future::future(Orvane:::check_threads(NULL))), 1L)
  expect_identical(future::value(future::future(Orvane:::check_threads(2))), 2L)
})

test_that("a bad number of threads names the argument or the option", {
  bad <- list(0, -1, 1.5, "2", NA, c(1, 2), Inf, 2^31, TRUE)
  calls <- list(function(t) transfer_entropy(pair$y, pair$x, threads = t),
                function(t) te_test(pair$y, pair$x, n_surrogates = 2, threads = t),
                function(t) te_pairwise(series, threads = t))
  for (value in bad) {
    rule <- paste0("`threads` must be NULL or a positive whole number, not ",
                   Orvane:::describe(value), ".")
    for (f in calls) expect_error(f(value), rule, fixed = TRUE, info = deparse(value))
  }
  old <- options(Orvane.threads = "4")
  on.exit(options(old))
  expect_error(transfer_entropy(pair$y, pair$x),
               "The option Orvane.threads must be a positive whole number, not \"4\".",
               fixed = TRUE)
})
