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

test_that("the Slurm template asks for the cores and limits it is given", {
  skip_if_not_installed("brew")
  template <- system.file("templates", "slurm.tmpl", package = "Orvane")
  expect_true(nzchar(template))
  render <- function(resources) {
    env <- new.env()
    env$job.name <- "job-1"
    env$log.file <- "/shared/reg/logs/job-1.log"
    env$uri <- "/shared/reg/jobs/job-1.rds"
    env$resources <- resources
    out <- tempfile()
    on.exit(unlink(out))
    brew::brew(template, output = out, envir = env)
    readLines(out)
  }
  slurm <- function(lines) grep("^#SBATCH ", lines, value = TRUE)
  common <- c("#SBATCH --job-name=job-1", "#SBATCH --output=/shared/reg/logs/job-1.log",
              "#SBATCH --error=/shared/reg/logs/job-1.log", "#SBATCH --nodes=1",
              "#SBATCH --ntasks=1")
  plain <- render(list())
  expect_identical(slurm(plain), c(common, "#SBATCH --cpus-per-task=1"))
  full <- render(list(ncpus = 32, memory = "2G", walltime = 600, partition = "long",
                      modules = c("R/4.3", "gcc")))
  expect_identical(slurm(full), c(common, "#SBATCH --cpus-per-task=32",
                                  "#SBATCH --mem-per-cpu=2G", "#SBATCH --time=600",
                                  "#SBATCH --partition=long"))
  # Slurm reads #SBATCH lines only above the first command.
  first_command <- min(grep("^[^#]", full))
  expect_true(max(grep("^#SBATCH ", full)) < first_command)
  expect_identical(full[first_command], "module load R/4.3 gcc")
  expect_identical(tail(full, 1), "Rscript -e 'batchtools::doJobCollection(\"/shared/reg/jobs/job-1.rds\")'")
  # The script is valid bash.
  script <- tempfile(fileext = ".sh")
  writeLines(full, script)
  expect_identical(system2("bash", c("-n", script)), 0L)
  unlink(script)
})
