# The same results under a sequential plan and on two worker processes, local
# ones and those of a cluster plan on this host, which load the package from
# the library the tests run against.
skip_if_not_installed("future")
skip_on_cran()

pair <- coupled_pair(n = 200)
series <- cbind(x = pair$x, y = pair$y)
# Tied values make the native MI_diff estimator fail without noise.
ties <- cbind(a = rep(c(1, 2), 10), b = c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4))

run_all <- function() {
  list(test = te_test(pair$y, pair$x, n_surrogates = 19, surrogate = "shuffle", seed = 7,
                      threads = 2),
       network = quiet_floor(te_pairwise(series, test = TRUE, n_surrogates = 19, seed = 7,
                                         threads = 2)),
       # Each source here is paired with two targets: its surrogates are made
       # once for both, in the main process, and the tasks run in it under
       # the sequential plan and on the workers otherwise.
       shared = te_pairwise(cbind(series, z = rev(pair$x)), method = "KSG", test = TRUE,
                            seed = 7, threads = 2),
       inferred = te_network(series, max_lag = 2, n_surrogates = 19, seed = 7, threads = 2),
       failure = tryCatch(suppressWarnings(te_pairwise(ties, method = "MI_diff", k = 1,
                                                       noise = 0, threads = 2)),
                          error = identity))
}

test_that("sequential, multisession and cluster plans give identical results", {
  old <- future::plan(future::sequential)
  on.exit(future::plan(old), add = TRUE)
  sequential <- run_all()
  plans <- list(multisession = function() future::plan(future::multisession, workers = 2),
                cluster = function() {
                  future::plan(future::cluster, workers = c("localhost", "localhost"))
                })
  for (name in names(plans)) {
    plans[[name]]()
    expect_identical(as.integer(future::nbrOfWorkers()), 2L, label = name)
    expect_false(future::value(future::future(Sys.getpid())) == Sys.getpid())
    parallel <- run_all()
    expect_identical(parallel$test, sequential$test, label = name)
    expect_identical(parallel$network, sequential$network, label = name)
    expect_identical(parallel$shared, sequential$shared, label = name)
    expect_identical(parallel$inferred, sequential$inferred, label = name)
    for (failure in list(sequential$failure, parallel$failure)) {
      expect_s3_class(failure, "std::invalid_argument")
      expect_match(conditionMessage(failure),
                   "^There is a problem in the data. Please run the program with safety check. ")
    }
    # Inside a worker the default is one thread, unless asked for more.
    expect_identical(future::value(future::future(Orvane:::check_threads(NULL))), 1L,
                     label = name)
    expect_identical(future::value(future::future({
      options(Orvane.threads = 2)
      Orvane:::check_threads(NULL)
    })), 2L, label = name)
  }
})
