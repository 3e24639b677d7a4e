# Checkpoints of te_network(): a run killed part-way and resumed, a
# checkpoint of another run refused, a damaged target file computed again.

# Four series in a chain a -> b -> c -> d, short, for few quick targets.
checkpoint_chain <- function(n = 300, seed = 1) {
  set.seed(seed)
  x <- matrix(rnorm(4 * n), n, 4, dimnames = list(NULL, c("a", "b", "c", "d")))
  for (t in 2:n) x[t, -1] <- 0.7 * x[t - 1, -4] + 0.5 * x[t, -1]
  x
}

checkpoint_run <- function(dir = NULL, ...) {
  settings <- list(max_lag = 2, n_surrogates = 19, seed = 1, threads = 1)
  do.call(te_network, c(list(checkpoint_chain(), checkpoint = dir),
                        utils::modifyList(settings, list(...), keep.null = TRUE)))
}

target_files <- function(dir) sort(list.files(dir, pattern = "^target-[0-9]+[.]rds$"))

test_that("a run killed part-way and resumed gives the network of a run that never stopped", {
  skip_if_not_installed("callr")
  full <- checkpoint_run()
  dir <- tempfile("checkpoint-")
  # The child pauses after each target, so that it is killed between
  # targets with some of them written and others not.
  child <- callr::r_bg(function(data, dir) {
    library(Orvane)
    withCallingHandlers(
      te_network(data, max_lag = 2, n_surrogates = 19, seed = 1, threads = 1, checkpoint = dir),
      progression = function(p) if (grepl("^target ", p$message)) Sys.sleep(2)
    )
  }, list(checkpoint_chain(), dir))
  on.exit(child$kill(), add = TRUE)
  deadline <- Sys.time() + 60
  while (length(target_files(dir)) < 2 && child$is_alive() && Sys.time() < deadline) {
    Sys.sleep(0.05)
  }
  child$kill()
  written <- target_files(dir)
  expect_identical(length(written), 2L)
  times <- file.mtime(file.path(dir, written))
  Sys.sleep(1.1)
  expect_identical(checkpoint_run(dir), full)
  # The targets that were there were read, not computed again; all are there now.
  expect_identical(file.mtime(file.path(dir, written)), times)
  expect_identical(target_files(dir), paste0("target-", 1:4, ".rds"))
  # Read whole, with other targets and fdr (which change no target's result).
  expect_identical(checkpoint_run(dir), full)
  expect_identical(checkpoint_run(dir, targets = "c", fdr = FALSE),
                   checkpoint_run(targets = "c", fdr = FALSE))
  unlink(dir, recursive = TRUE)
})

test_that("a checkpoint of other settings or data is refused, saying what differs", {
  dir <- tempfile("checkpoint-")
  checkpoint_run(dir, targets = "b")
  refused <- function(code) conditionMessage(tryCatch(code, error = identity))
  cases <- list(
    list(run = function() checkpoint_run(dir, alpha = 0.1, k = 3),
         says = "is of a run with other settings: `k` was 4, now 3; `alpha` was 0.05, now 0.1."),
    list(run = function() checkpoint_run(dir, target_embedding = 2),
         says = "is of a run with other settings: `target_embedding` was \"auto\", now 2."),
    list(run = function() checkpoint_run(dir, seed = NULL),
         says = "is of a run with other settings: `seed` was 1, now NULL."),
    list(run = function() {
      data <- checkpoint_chain()
      data[7, 2] <- data[7, 2] * (1 + 2^-52)
      te_network(data, max_lag = 2, n_surrogates = 19, seed = 1, checkpoint = dir)
    }, says = "is of a run on other data: the data differ (their values, series names or trials).")
  )
  for (case in cases) {
    message <- refused(case$run())
    expect_true(startsWith(message, paste0("The checkpoint \"", dir, "\" ")), info = message)
    expect_true(grepl(case$says, message, fixed = TRUE), info = message)
  }
  expect_identical(
    refused(checkpoint_run(dir, noise = 0)),
    paste0("The checkpoint \"", dir, "\" is of a run with other settings: `noise` was 1e-08, ",
           "now 0. Give the settings of that run to resume it, or another directory.")
  )
  expect_identical(refused(checkpoint_run(c(dir, dir))),
                   "`checkpoint` must be NULL or the path of a directory, not a character vector of length 2.")
  expect_identical(refused(checkpoint_run(file.path(dir, "run.rds"))),
                   paste0("`checkpoint` must be a directory, but \"", file.path(dir, "run.rds"),
                          "\" is a file."))
  unlink(dir, recursive = TRUE)
})

test_that("a damaged target file is reported and computed again, never read", {
  full <- checkpoint_run()
  dir <- tempfile("checkpoint-")
  checkpoint_run(dir)
  path <- file.path(dir, "target-2.rds")
  bytes <- readBin(path, "raw", file.size(path))
  # Truncated; and whole but of another target (a file copied over it).
  damage <- list(
    list(write = function() writeBin(bytes[seq_len(length(bytes) %/% 2)], path),
         why = "error reading from connection"),
    list(write = function() file.copy(file.path(dir, "target-3.rds"), path, overwrite = TRUE),
         why = "it is of another target"),
    list(write = function() {
      saved <- readRDS(file.path(dir, "target-3.rds"))
      saved$payload[length(saved$payload)] <- as.raw(0)
      saved$target <- "b"
      saveRDS(saved, path)
    }, why = "its checksum does not match")
  )
  for (case in damage) {
    case$write()
    expect_warning(again <- checkpoint_run(dir),
                   paste0("The checkpoint file \"", path, "\" is damaged (", case$why,
                          "); target b is computed again."), fixed = TRUE)
    expect_identical(again, full)
    expect_identical(readBin(path, "raw", file.size(path)), bytes)
  }
  unlink(dir, recursive = TRUE)
})
