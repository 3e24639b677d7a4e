# Method "discrete" at scale: transfer_entropy(method = "discrete") with
# quantile binning (5/95, the binned R package's default) included, at
# --n values (AR(1) source at 0.3, target 0.4 of its own past plus 0.5 of the
# source's), histories 1 and 3 (embedding = source_embedding = h, as that
# package's lx = ly = h), on each of --threads. Run by `make bench`
# (BENCH_PARTS with "discrete"); by hand, with the package installed in ./lib:
#
#   R_LIBS=lib Rscript bench/discrete.R [--n="1e5 1e6"] [--histories="1 3"]
#       [--threads="1 15"] [--reps=5] [--dir=build/bench] [--markdown=FILE]
#
# Each figure is the fastest of --reps runs (elapsed seconds), with the CPU
# seconds of that run and the load average of the machine at the start. The
# binned package's calc_te could not be run here (no network to its
# registry); its figure beside ours is the stored one of the issue (about
# 0.4 s at 10^6 values, histories 3, 2026-12).

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE)[[1]])), "common.R"))

stored_calc_te <- 0.4  # seconds, 10^6 values, histories 3

run_discrete_bench <- function(args) {
  o <- read_options(args, list(n = "1e5 1e6", histories = "1 3", threads = "1 15", reps = "5",
                               dir = "build/bench", markdown = ""))
  suppressPackageStartupMessages(library(Orvane))
  rows <- list()
  load <- function() scan("/proc/loadavg", what = "", n = 1, quiet = TRUE)
  for (n in as.numeric(words(o$n))) {
    set.seed(1)
    source <- as.numeric(stats::arima.sim(list(ar = 0.3), n))
    target <- c(0, 0.5 * source[-n])
    target <- as.numeric(stats::filter(target + stats::rnorm(n), 0.4, method = "recursive"))
    for (h in as.integer(words(o$histories))) for (th in as.integer(words(o$threads))) {
      run <- function() {
        transfer_entropy(source, target, method = "discrete", quantiles = c(5, 95),
                         embedding = h, source_embedding = h, threads = th)
      }
      first <- run()
      at_start <- load()
      times <- lapply(seq_len(as.integer(o$reps)), function(r) system.time(run()))
      elapsed <- vapply(times, `[[`, numeric(1), "elapsed")
      best <- which.min(elapsed)
      cpu <- times[[best]][["user.self"]] + times[[best]][["sys.self"]]
      rows[[length(rows) + 1]] <- data.frame(
        N = size_label(n), history = h, threads = th,
        seconds = fmt(elapsed[[best]], 3), "cpu seconds" = fmt(cpu, 3),
        "calc_te (stored)" = if (n == 1e6 && h == 3) fmt(stored_calc_te, 1) else "-",
        ratio = if (n == 1e6 && h == 3) fmt(stored_calc_te / elapsed[[best]], 1) else "-",
        "load average" = at_start, bits = fmt_g(first$estimate, 6),
        check.names = FALSE, stringsAsFactors = FALSE)
      cat(sprintf("N %s history %d threads %d: %.3f s\n", size_label(n), h, th, elapsed[[best]]))
    }
  }
  table <- do.call(rbind, rows)
  out <- c("## Method \"discrete\" (quantile bins 5/95 included)", "",
           paste0("- ", machine_lines()), "",
           markdown_table(table), "",
           paste0("seconds: the fastest of ", o$reps, " runs, elapsed; cpu seconds: user and ",
                  "system of that run; ratio: the stored calc_te figure over ours."))
  writeLines(out)
  if (nzchar(o$markdown)) writeLines(out, o$markdown)
}

run_discrete_bench(commandArgs(trailingOnly = TRUE))
