# Checkpoints of te_network() and te_pairwise(test = TRUE): a run killed
# part-way and resumed, a checkpoint of another run refused, a damaged target
# file computed again.

# Four series in a chain a -> b -> c -> d, short, for few quick targets.
checkpoint_chain <- function(n = 300, seed = 1) {
  set.seed(seed)
  x <- matrix(rnorm(4 * n), n, 4, dimnames = list(NULL, c("a", "b", "c", "d")))
  for (t in 2:n) x[t, -1] <- 0.7 * x[t - 1, -4] + 0.5 * x[t, -1]
  x
}

# The runs of each function, with settings given in `...` in place of the
# defaults here; `child` is the same run for a child process, `pause` the
# progress messages after which the child waits, so that it is killed with
# some parts written and others not; `unit`, what a file of the checkpoint
# holds.
checkpoint_runs <- list(
  te_network = list(
    run = function(dir = NULL, ...) {
      settings <- list(max_lag = 2, n_surrogates = 19, seed = 1, threads = 1)
      do.call(te_network, c(list(checkpoint_chain(), checkpoint = dir),
                            utils::modifyList(settings, list(...), keep.null = TRUE)))
    },
    child = function(data, dir) {
      Orvane::te_network(data, max_lag = 2, n_surrogates = 19, seed = 1, threads = 1,
                         checkpoint = dir)
    },
    pause = "^target ", unit = "target"),
  te_pairwise = list(
    run = function(dir = NULL, ...) {
      settings <- list(n_surrogates = 19, seed = 1, threads = 1)
      quiet_floor(do.call(te_pairwise, c(list(checkpoint_chain(), test = TRUE, checkpoint = dir),
                                         utils::modifyList(settings, list(...),
                                                           keep.null = TRUE))))
    },
    child = function(data, dir) {
      Orvane::te_pairwise(data, test = TRUE, n_surrogates = 19, seed = 1, threads = 1,
                          checkpoint = dir)
    },
    pause = "surrogate 19/19$", unit = "source")
)

part_files <- function(dir) sort(list.files(dir, pattern = "^(target|source)-[0-9]+[.]rds$"))

test_that("a run killed part-way and resumed gives the result of a run that never stopped", {
  skip_if_not_installed("callr")
  for (name in names(checkpoint_runs)) {
    case <- checkpoint_runs[[name]]
    full <- case$run()
    dir <- tempfile("checkpoint-")
    child <- callr::r_bg(function(run, data, dir, pause) {
      # Progress is signalled outside interactive sessions only when enabled.
      options(progressr.enable = TRUE)
      withCallingHandlers(run(data, dir), progression = function(p) {
        if (any(grepl(pause, p$message))) Sys.sleep(0.5)
      })
    }, list(case$child, checkpoint_chain(), dir, case$pause))
    deadline <- Sys.time() + 60
    while (length(part_files(dir)) < 2 && child$is_alive() && Sys.time() < deadline) {
      Sys.sleep(0.02)
    }
    child$kill()
    written <- part_files(dir)
    expect_identical(length(written), 2L, label = name)
    times <- file.mtime(file.path(dir, written))
    Sys.sleep(1.1)
    expect_identical(case$run(dir), full, label = name)
    # The parts that were there were read, not computed again; all are there now.
    expect_identical(file.mtime(file.path(dir, written)), times, label = name)
    expect_identical(part_files(dir), paste0(case$unit, "-", 1:4, ".rds"), label = name)
    expect_identical(case$run(dir), full, label = name)
    unlink(dir, recursive = TRUE)
  }
  # Other targets and fdr change no target's result; nor do p_adjust and
  # threads a pair's estimates.
  dir <- tempfile("checkpoint-")
  network <- checkpoint_runs$te_network$run
  network(dir)
  expect_identical(network(dir, targets = "c", fdr = FALSE), network(targets = "c", fdr = FALSE))
  pairwise <- checkpoint_runs$te_pairwise$run
  dir_pairwise <- tempfile("checkpoint-")
  pairwise(dir_pairwise)
  expect_identical(pairwise(dir_pairwise, p_adjust = "none", threads = 2),
                   pairwise(p_adjust = "none"))
  unlink(c(dir, dir_pairwise), recursive = TRUE)
})

test_that("a checkpoint of other settings or data is refused, saying what differs", {
  network <- checkpoint_runs$te_network$run
  pairwise <- checkpoint_runs$te_pairwise$run
  dir <- tempfile("checkpoint-")
  network(dir, targets = "b")
  dir_pairwise <- tempfile("checkpoint-")
  pairwise(dir_pairwise)
  other_data <- checkpoint_chain()
  other_data[7, 2] <- other_data[7, 2] * (1 + 2^-52)
  refused <- function(code) conditionMessage(tryCatch(code, error = identity))
  cases <- list(
    list(run = function() network(dir, alpha = 0.1, k = 3),
         says = "is of a run with other settings: `alpha` was 0.05, now 0.1; `k` was 4, now 3."),
    list(run = function() network(dir, target_embedding = 2),
         says = "is of a run with other settings: `target_embedding` was \"auto\", now 2."),
    list(run = function() network(dir, seed = NULL),
         says = "is of a run with other settings: `seed` was 1, now NULL."),
    # The method and its null are settings like the others.
    list(run = function() network(dir, method = "Gaussian", null = "analytic"),
         says = paste0("`null` was \"surrogates\", now \"analytic\"; `method` was \"KSG\", ",
                       "now \"Gaussian\"; `noise` was 1e-08, now 0.")),
    list(run = function() {
      te_network(other_data, max_lag = 2, n_surrogates = 19, seed = 1, checkpoint = dir)
    }, says = "is of a run on other data: the data differ (their values, series names or trials)."),
    list(run = function() pairwise(dir, threads = 1),
         says = "is of te_network(), not of te_pairwise(). Give another directory."),
    list(run = function() pairwise(dir_pairwise, surrogate = "shuffle", embedding = 2),
         says = "is of a run with other settings: `embedding` was 1, now 2; `surrogate` was \"shift\", now \"shuffle\"."),
    list(run = function() {
      quiet_floor(te_pairwise(other_data, test = TRUE, n_surrogates = 19, seed = 1,
                              checkpoint = dir_pairwise))
    }, says = "is of a run on other data:")
  )
  for (case in cases) {
    message <- refused(case$run())
    expect_true(startsWith(message, "The checkpoint \"") &&
                  grepl(case$says, message, fixed = TRUE), info = message)
  }
  expect_identical(
    refused(network(dir, noise = 0)),
    paste0("The checkpoint \"", dir, "\" is of a run with other settings: `noise` was 1e-08, ",
           "now 0. Give the settings of that run to resume it, or another directory.")
  )
  arguments <- list(
    list(call = function() network(c(dir, dir)),
         says = "`checkpoint` must be NULL or the path of a directory, not a character vector of length 2."),
    list(call = function() network(file.path(dir, "run.rds")),
         says = paste0("`checkpoint` must be a directory, but \"", file.path(dir, "run.rds"),
                       "\" is a file.")),
    list(call = function() pairwise(tempfile(), n_surrogates = "sequential"),
         says = paste0("`checkpoint` works with `test = TRUE` and a number of surrogates (such ",
                       "as `n_surrogates = 999`), and with `embedding` and `lag` given as ",
                       "numbers: the sequential test and the \"auto\" settings decide over ",
                       "all pairs at once.")),
    list(call = function() te_pairwise(checkpoint_chain(), checkpoint = tempfile()),
         says = "`checkpoint` works with `test = TRUE` and a number of surrogates")
  )
  for (case in arguments) {
    expect_true(startsWith(refused(case$call()), case$says), info = case$says)
  }
  # A directory under a file cannot be made; a run whose own record is
  # damaged cannot be told from another run and is not resumed.
  under_file <- file.path(dir, "run.rds", "more")
  expect_identical(refused(network(under_file)),
                   paste0("The checkpoint directory \"", under_file, "\" could not be created."))
  run_file <- file.path(dir, "run.rds")
  writeBin(readBin(run_file, "raw", 40), run_file)
  expect_identical(refused(network(dir, targets = "b")),
                   paste0("The checkpoint \"", dir, "\" cannot be resumed: its file run.rds is ",
                          "damaged or of another version of Orvane. Give another directory, or ",
                          "delete this one."))
  unlink(c(dir, dir_pairwise), recursive = TRUE)
})

test_that("a damaged target file is reported and computed again, never read", {
  for (name in names(checkpoint_runs)) {
    run <- checkpoint_runs[[name]]$run
    unit <- checkpoint_runs[[name]]$unit
    full <- run()
    dir <- tempfile("checkpoint-")
    run(dir)
    path <- file.path(dir, paste0(unit, "-2.rds"))
    other <- file.path(dir, paste0(unit, "-3.rds"))
    bytes <- readBin(path, "raw", file.size(path))
    # Truncated; whole but of another target (a file copied over it); and
    # with a byte of its result changed.
    damage <- list(
      list(write = function() writeBin(bytes[seq_len(length(bytes) %/% 2)], path),
           why = "error reading from connection"),
      list(write = function() file.copy(other, path, overwrite = TRUE),
           why = paste("it is of another", unit)),
      list(write = function() {
        saved <- readRDS(other)
        saved$payload[length(saved$payload)] <- as.raw(0)
        saved$series <- "b"
        saveRDS(saved, path)
      }, why = "its checksum does not match")
    )
    for (case in damage) {
      case$write()
      expect_warning(again <- run(dir),
                     paste0("The checkpoint file \"", path, "\" is damaged (", case$why,
                            "); ", unit, " b is computed again."), fixed = TRUE)
      expect_identical(again, full, label = name)
      expect_identical(readBin(path, "raw", file.size(path)), bytes, label = name)
    }
    unlink(dir, recursive = TRUE)
  }
})

test_that("without a seed a resumed run draws from the streams of the first", {
  for (name in names(checkpoint_runs)) {
    run <- checkpoint_runs[[name]]$run
    dir <- tempfile("checkpoint-")
    set.seed(10)
    first <- run(dir, seed = NULL)
    unlink(file.path(dir, paste0(checkpoint_runs[[name]]$unit, c("-1.rds", "-3.rds"))))
    set.seed(11)
    expect_identical(run(dir, seed = NULL), first, label = name)
    unlink(dir, recursive = TRUE)
  }
})

test_that("every kind of R value as `checkpoint` is a directory or a clear error", {
  values <- hostile_values()
  data <- checkpoint_chain(n = 100)[, 1:2]
  # Paths such as "1" are made in the working directory.
  work <- tempfile("checkpoint-values-")
  dir.create(work)
  here <- setwd(work)
  plain <- te_network(data, max_lag = 1, n_surrogates = 4, seed = 1, threads = 1)
  for (name in names(values)) {
    got <- tryCatch(te_network(data, max_lag = 1, n_surrogates = 4, seed = 1, threads = 1,
                               checkpoint = values[[name]]), error = identity)
    value <- values[[name]]
    if (is.null(value) || (is.character(value) && length(value) == 1 && !is.na(value) &&
                           nzchar(value))) {
      expect_identical(got, plain, label = name)
      if (!is.null(value)) expect_true(file.exists(file.path(value, "run.rds")), label = name)
    } else {
      expect_identical(conditionMessage(got),
                       paste0("`checkpoint` must be NULL or the path of a directory, not ",
                              Orvane:::describe(value), "."), label = name)
    }
  }
  setwd(here)
  unlink(work, recursive = TRUE)
})
