# The same results on batchtools' job files as in one session: batchtools_local
# runs each future as a job of its own in a fresh R process, from the files a
# Slurm, SGE, PBS or LSF job would run, without a scheduler.
skip_if_not_installed("future.batchtools")
skip_on_cran()

test_that("te_test(), te_pairwise() and te_network() under batchtools_local equal sequential runs", {
  pair <- coupled_pair(n = 200)
  series <- cbind(x = pair$x, y = pair$y, z = rev(pair$x))
  run_all <- function() {
    list(test = te_test(pair$y, pair$x, n_surrogates = 19, seed = 7, threads = 2),
         pairwise = quiet_floor(te_pairwise(series, test = TRUE, n_surrogates = 19, seed = 7,
                                            threads = 2)),
         network = te_network(series, max_lag = 2, n_surrogates = 19, seed = 7, threads = 2))
  }
  # The jobs' registries go to a directory of the test's own.
  registries <- tempfile("batchtools-")
  old_options <- options(future.cache.path = registries)
  old <- future::plan(future::sequential)
  on.exit({
    future::plan(old)
    options(old_options)
    unlink(registries, recursive = TRUE)
  }, add = TRUE)
  sequential <- run_all()
  future::plan(future.batchtools::batchtools_local)
  # A job runs in another process.
  expect_false(future::value(future::future(Sys.getpid())) == Sys.getpid())
  jobs <- run_all()
  for (name in names(jobs)) expect_identical(jobs[[name]], sequential[[name]], label = name)
  # The jobs write the targets they compute to the checkpoint.
  checkpoint <- file.path(registries, "checkpoint")
  expect_identical(te_network(series, max_lag = 2, n_surrogates = 19, seed = 7, threads = 2,
                              checkpoint = checkpoint), sequential$network)
  expect_identical(sort(list.files(checkpoint)), c("run.rds", paste0("target-", 1:3, ".rds")))
  # A job takes the threads the main session gives it; one it is asked
  # for by a call made inside it, unless the option Orvane.threads says more.
  expect_identical(future::value(future::future(Orvane:::check_threads(NULL))), 1L)
  expect_identical(future::value(future::future({
    options(Orvane.threads = 3)
    Orvane:::check_threads(NULL)
  })), 3L)
})
