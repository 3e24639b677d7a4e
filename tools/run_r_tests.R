# Runs the testthat suite against the installed package and prints one closing
# line "testthat: N passed, N failed"; exits non-zero when anything failed.
# Snapshot tests run as off CRAN. testthat writes a snapshot it has not seen
# yet and passes; under CI (CI set) a snapshot written or changed by the run
# counts as a failure, since it was not reviewed and committed.
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[[1]] else "tests/testthat"
if (!nzchar(Sys.getenv("NOT_CRAN"))) Sys.setenv(NOT_CRAN = "true")
snapshots <- function() {
  files <- list.files(file.path(dir, "_snaps"), recursive = TRUE, full.names = TRUE)
  tools::md5sum(files)
}
before <- snapshots()
library(testthat)
res <- as.data.frame(test_dir(dir, package = "Orvane", load_package = "installed",
                              reporter = "summary", stop_on_failure = FALSE))
failed <- sum(res$failed) + sum(res$error)
skipped <- sum(res$skipped)
passed <- sum(res$nb) - sum(res$failed) - skipped
after <- snapshots()
written <- union(setdiff(names(after), names(before)),
                 names(before)[names(before) %in% names(after) &
                                 before != after[names(before)]])
if (nzchar(Sys.getenv("CI")) && length(written)) {
  cat("Snapshots written by this run (review and commit them):",
      paste0("  ", written), sep = "\n")
  failed <- failed + length(written)
}
cat(sprintf("testthat: %d passed, %d failed, %d skipped\n", passed, failed, skipped))
quit(status = if (failed > 0) 1L else 0L)
