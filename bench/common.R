# What the bench scripts built on estimators.R share, sourced first by each:
# `bench_dir`, the directory of the scripts, and the functions of
# estimators.R (which then runs nothing of its own).
bench_dir <- local({
  arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  dirname(normalizePath(sub("^--file=", "", arg[[1]])))
})
orvane_bench_functions_only <- TRUE
source(file.path(bench_dir, "estimators.R"))
rm(orvane_bench_functions_only)
