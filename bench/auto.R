# embedding = "auto" and lag = "auto": how well they choose, whether the test
# of a chosen lag keeps its level, and what they cost. Run by `make bench`
# (BENCH_PARTS with "auto"); by hand, with the package installed in ./lib:
#
#   R_LIBS=lib Rscript bench/auto.R [--sections="accuracy calibration cost"]
#       [--reps=50] [--n=2000] [--calib_reps=200] [--calib_n=500]
#       [--calib_surrogates=99] [--calib_phi=0.5] [--cost_n=1e6] [--cost_test_n=1e5]
#       [--threads=]
#       [--dir=build/bench] [--markdown=FILE]
#
# 1. accuracy: --reps realisations (seeds 1, 2, ...) of --n values of three
#    processes whose own past is known: an AR(3) on lags 1 and 3 (x[t] = 0.4
#    x[t-1] + 0.4 x[t-3] + e), the x of a Henon map (x[t] = 1 - 1.4 x[t-1]^2 +
#    0.3 x[t-2], lags 1 and 2) and a logistic map (r = 4, lag 1), each with a
#    little dynamical noise. For each, the target past that
#    transfer_entropy(embedding = "auto") chooses with "KSG" (any lags) and
#    with "MI_diff" (lags 1 to e): the share of realisations with exactly the
#    true lags, with all of them (and perhaps more), and the mean number of
#    lags. Then lag = "auto" on a source acting at lag 3 (coupling 0.3 into an
#    AR(1) of coefficient 0.5): the share choosing 3.
# 2. calibration: --calib_reps pairs of independent AR(1) series (coefficient
#    --calib_phi) of --calib_n values; te_test(lag = "auto", max_lag = 5) with
#    --calib_surrogates shift surrogates (KSG, embedding 1): the share with p
#    <= 0.05 and its 95 % Clopper-Pearson interval. Beside it, from the same
#    surrogates, the naive test of the chosen lag against the surrogates at
#    that lag alone (what a hand scan followed by a test gives).
# 3. cost: one estimate at --cost_n values (AR(1) target driven at lag 1) on
#    --threads threads (empty: the package's default), for embedding 1,
#    embedding "auto", lag "auto" and both, for "MI_diff" and "KSG": seconds
#    and the ratio to embedding 1 of the same method; and te_test() with 19
#    surrogates at --cost_test_n values, at lag 1 and with lag "auto".

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE)[[1]])), "common.R"))

option_list <- function(args) {
  opts <- list(sections = "accuracy calibration cost", reps = "50", n = "2000",
               calib_reps = "200", calib_n = "500", calib_surrogates = "99",
               calib_phi = "0.5", cost_n = "1e6", cost_test_n = "1e5", threads = "", dir = "build/bench",
               markdown = "")
  read_options(args, opts)
}

burn_in <- 500

ar13 <- function(n, seed) {
  set.seed(seed)
  e <- stats::rnorm(n + burn_in)
  x <- numeric(n + burn_in)
  for (t in 4:length(x)) x[t] <- 0.4 * x[t - 1] + 0.4 * x[t - 3] + e[t]
  x[-seq_len(burn_in)]
}

henon <- function(n, seed, noise = 1e-3) {
  set.seed(seed)
  x <- numeric(n + burn_in)
  x[1:2] <- stats::runif(2, -0.1, 0.1)
  for (t in 3:length(x)) {
    x[t] <- 1 - 1.4 * x[t - 1]^2 + 0.3 * x[t - 2] + noise * stats::rnorm(1)
  }
  x[-seq_len(burn_in)]
}

logistic <- function(n, seed, noise = 1e-3) {
  set.seed(seed)
  x <- numeric(n + burn_in)
  x[1] <- stats::runif(1)
  for (t in 2:length(x)) {
    v <- abs(4 * x[t - 1] * (1 - x[t - 1]) + noise * stats::rnorm(1))
    x[t] <- if (v > 1) 2 - v else v
  }
  x[-seq_len(burn_in)]
}

ar1 <- function(n, phi, e = stats::rnorm(n + burn_in)) {
  x <- numeric(length(e))
  for (t in 2:length(x)) x[t] <- phi * x[t - 1] + e[t]
  x[-seq_len(burn_in)]
}

processes <- list(
  list(name = "AR(3) on lags 1, 3", make = ar13, truth = c(1L, 3L)),
  list(name = "Henon map (x)", make = henon, truth = c(1L, 2L)),
  list(name = "logistic map, r = 4", make = logistic, truth = 1L)
)

accuracy_section <- function(o, threads) {
  reps <- as.integer(o$reps)
  n <- as.integer(o$n)
  rows <- list()
  for (p in processes) {
    for (method in c("KSG", "MI_diff")) {
      truth <- if (method == "KSG") p$truth else seq_len(max(p$truth))
      started <- proc.time()[["elapsed"]]
      pasts <- lapply(seq_len(reps), function(r) {
        x <- p$make(n, r)
        set.seed(1000 + r)
        transfer_entropy(stats::rnorm(n), x, method = method, embedding = "auto",
                         threads = threads)$target_past
      })
      seconds <- (proc.time()[["elapsed"]] - started) / reps
      chosen <- table(vapply(pasts, paste, "", collapse = ","))
      rows[[length(rows) + 1]] <- data.frame(
        process = p$name, method = method, true_lags = paste(truth, collapse = ", "),
        exact = mean(vapply(pasts, identical, logical(1), truth)),
        contains = mean(vapply(pasts, function(v) all(truth %in% v), logical(1))),
        mean_lags = mean(lengths(pasts)),
        most_chosen = names(chosen)[[which.max(chosen)]],
        seconds_each = round(seconds, 3))
    }
  }
  past <- do.call(rbind, rows)
  lags <- vapply(seq_len(reps), function(r) {
    set.seed(r)
    y <- stats::rnorm(n + burn_in)
    e <- stats::rnorm(n + burn_in)
    x <- numeric(n + burn_in)
    for (t in 4:length(x)) x[t] <- 0.5 * x[t - 1] + 0.3 * y[t - 3] + e[t]
    keep <- -seq_len(burn_in)
    transfer_entropy(y[keep], x[keep], method = "KSG", lag = "auto", threads = threads)$lag
  }, integer(1))
  lag <- data.frame(case = "source at lag 3 into an AR(1), coupling 0.3", method = "KSG",
                    max_lag = 5L, chose_true_lag = mean(lags == 3L),
                    chosen = paste(names(table(lags)), table(lags), sep = ": ", collapse = "; "))
  list(past = past, lag = lag)
}

calibration_section <- function(o, threads) {
  reps <- as.integer(o$calib_reps)
  n <- as.integer(o$calib_n)
  surrogates <- as.integer(o$calib_surrogates)
  phi <- as.numeric(o$calib_phi)
  started <- proc.time()[["elapsed"]]
  runs <- lapply(seq_len(reps), function(r) {
    set.seed(r)
    y <- ar1(n, phi)
    x <- ar1(n, phi)
    auto <- te_test(y, x, method = "KSG", lag = "auto", max_lag = 5,
                    n_surrogates = surrogates, seed = r, threads = threads)
    # The naive test: the chosen lag against the surrogates at that lag only.
    at <- te_test(y, x, method = "KSG", lag = auto$te$lag, n_surrogates = surrogates,
                  seed = r, threads = threads)
    c(auto = auto$p_value, naive = at$p_value, lag1 = if (auto$te$lag == 1L) at$p_value else {
      te_test(y, x, method = "KSG", lag = 1, n_surrogates = surrogates, seed = r,
              threads = threads)$p_value
    })
  })
  seconds <- proc.time()[["elapsed"]] - started
  p <- do.call(rbind, runs)
  row <- function(test, values) {
    hits <- sum(values <= 0.05)
    ci <- stats::binom.test(hits, length(values))$conf.int
    data.frame(test = test, repetitions = length(values), rejections = hits,
               rate = round(hits / length(values), 3),
               ci_95 = sprintf("%.3f to %.3f", ci[[1]], ci[[2]]))
  }
  list(table = rbind(row("te_test(lag = \"auto\", max_lag = 5): max over lags", p[, "auto"]),
                     row("naive: chosen lag tested alone", p[, "naive"]),
                     row("lag = 1 fixed", p[, "lag1"])),
       seconds = seconds)
}

cost_section <- function(o, threads) {
  n <- as.integer(as.numeric(o$cost_n))
  set.seed(1)
  y <- stats::rnorm(n)
  x <- as.numeric(stats::filter(0.3 * c(0, y[-n]) + stats::rnorm(n), 0.5,
                                method = "recursive"))
  cases <- list(list(label = "embedding 1, lag 1", embedding = 1, lag = 1),
                list(label = "embedding \"auto\"", embedding = "auto", lag = 1),
                list(label = "lag \"auto\"", embedding = 1, lag = "auto"),
                list(label = "both \"auto\"", embedding = "auto", lag = "auto"))
  rows <- list()
  for (method in c("MI_diff", "KSG")) {
    base <- NA_real_
    for (case in cases) {
      started <- proc.time()[["elapsed"]]
      te <- transfer_entropy(y, x, method = method, embedding = case$embedding,
                             lag = case$lag, threads = threads)
      seconds <- proc.time()[["elapsed"]] - started
      if (is.na(base)) base <- seconds
      rows[[length(rows) + 1]] <- data.frame(
        method = method, settings = case$label,
        target_past = paste(te$target_past, collapse = ", "), lag = te$lag,
        seconds = round(seconds, 2), ratio = round(seconds / base, 1))
    }
  }
  # te_test(): the surrogates dominate, and with lag "auto" they are made at
  # every lag.
  m <- as.integer(as.numeric(o$cost_test_n))
  for (case in cases[c(1, 3)]) {
    started <- proc.time()[["elapsed"]]
    te <- te_test(y[seq_len(m)], x[seq_len(m)], method = "KSG", embedding = case$embedding,
                  lag = case$lag, n_surrogates = 19, seed = 1, threads = threads)
    seconds <- proc.time()[["elapsed"]] - started
    if (identical(case$lag, 1)) base <- seconds
    rows[[length(rows) + 1]] <- data.frame(
      method = "KSG", settings = paste0("te_test(), N = ", o$cost_test_n,
                                        ", 19 surrogates: ", case$label),
      target_past = paste(te$te$target_past, collapse = ", "), lag = te$te$lag,
      seconds = round(seconds, 2), ratio = round(seconds / base, 1))
  }
  do.call(rbind, rows)
}

run_auto_bench <- function(args) {
  o <- option_list(args)
  dir.create(o$dir, showWarnings = FALSE, recursive = TRUE)
  suppressPackageStartupMessages(library(Orvane))
  threads <- if (nzchar(o$threads)) as.integer(o$threads) else NULL
  used <- if (is.null(threads)) Orvane:::check_threads(NULL) else threads
  wanted <- words(o$sections)
  out <- c("## The chosen target past and source lag", "", paste0("- ", machine_lines()),
           sprintf("- on %d threads; %s", used, format(Sys.time(), "%Y-%m-%d %H:%M UTC",
                                                        tz = "UTC")))
  if ("accuracy" %in% wanted) {
    a <- accuracy_section(o, threads)
    out <- c(out, "", sprintf(paste0(
      "### The target past chosen by embedding = \"auto\" (%s realisations, N = %s, ",
      "max_embedding = 5)"), o$reps, o$n), "", markdown_table(a$past), "",
      paste0("exact: the share choosing exactly the true lags (for MI_diff, whose past has ",
             "no gaps, lags 1 to the largest true one); contains: all true lags and perhaps ",
             "more."), "", "### The lag chosen by lag = \"auto\"", "", markdown_table(a$lag))
  }
  if ("calibration" %in% wanted) {
    z <- calibration_section(o, threads)
    out <- c(out, "", sprintf(paste0(
      "### False positives of te_test(lag = \"auto\") on independent AR(1) series ",
      "(coefficient %s, N = %s, %s shift surrogates, alpha 0.05)"), o$calib_phi,
      o$calib_n, o$calib_surrogates), "", markdown_table(z$table), "",
      sprintf("%.0f s in all.", z$seconds))
  }
  if ("cost" %in% wanted) {
    out <- c(out, "", sprintf("### Cost of one estimate at N = %s", o$cost_n), "",
             markdown_table(cost_section(o, threads)))
  }
  writeLines(out)
  if (nzchar(o$markdown)) writeLines(out, o$markdown)
}

run_auto_bench(commandArgs(trailingOnly = TRUE))
