# Threads and batched surrogates: how the estimates scale with threads, and what
# the tests of many surrogates cost. Run by `make bench` (BENCH_PARTS with
# "threads"); by hand, with the package installed in ./lib:
#
#   R_LIBS=lib Rscript bench/threads.R [--n="1e5 1e6"] [--threads="1 2 4 8 15"]
#       [--method="MI_diff KSG"] [--k=4] [--embedding=3] [--reps=2]
#       [--peer=../shared/peers/scipy_te.py] [--peer_ksg=../shared/peers/scipy_ksg.py]
#       [--baseline_lib=DIR] [--test_n=1e5] [--test_surrogates=199]
#       [--pairwise="10:2000:99 100:1000:sequential 100:1000:199"] [--timeout=3600] [--dir=build/bench]
#       [--markdown=FILE] [--sections="curve test pairwise"]
#
# 1. The speed-up curve: one estimate (embedding 3, the coupled AR(1) pair of
#    bench/estimators.R) on 1, 2, 4, 8 and 15 threads, each a fresh process
#    that reports the seconds of the native call and its peak memory per
#    point, the fastest of --reps runs; beside it the peers with all their
#    workers (cKDTree's own threads) on the same file.
# 2. te_test() at N = --test_n with --test_surrogates surrogates ("MI_diff"),
#    on all threads and on 2, against 20 single-threaded estimates of
#    surrogates one at a time, as they ran before the batch, times 200 / 20.
# 3. te_pairwise(test = TRUE) over the cases of --pairwise (series:points:
#    surrogates of AR(1) series in a chain; "sequential" for the default
#    test), with the estimates each ran and the pairs found: on all threads, and the package as
#    it was before threads (--baseline_lib, installed by make bench) under
#    plan(multisession, workers = 4), for the first case; the observed
#    estimates of both are compared (the surrogates are drawn from other
#    streams now).

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE)[[1]])), "common.R"))

option_list <- function(args) {
  opts <- list(n = "1e5 1e6", threads = "1 2 4 8 15", method = "MI_diff KSG", k = "4",
               embedding = "3", reps = "2", peer = "../shared/peers/scipy_te.py",
               peer_ksg = "../shared/peers/scipy_ksg.py", baseline_lib = "",
               test_n = "1e5", test_surrogates = "199", pairwise = "10:2000:99 100:1000:sequential 100:1000:199",
               timeout = "3600", dir = "build/bench", markdown = "",
               sections = "curve test pairwise")
  read_options(args, opts)
}

# One estimate on `threads` threads in a child process (bench/estimators.R's).
ours_threads <- function(file, method, k, embedding, threads, timeout) {
  r <- run_timed(file.path(R.home("bin"), "Rscript"),
                 c(shQuote(file.path(bench_dir, "estimators.R")), "--child", shQuote(file),
                   "general", method, k, embedding, 1, 0, threads), timeout)
  if (r$state != "ok") return(list(seconds = NA, bpp = NA, bits = NA, note = r$state))
  list(seconds = as.numeric(field(r$out, "seconds")),
       bpp = as.numeric(field(r$out, "bytes_per_point")),
       bits = field(r$out, "bits"), estimate = as.numeric(field(r$out, "estimate")))
}

peer_all_workers <- function(method, file, o, workers) {
  r <- if (method == "KSG") {
    run_timed("/usr/bin/python3",
              c(shQuote(o$peer_ksg), "--x", shQuote(file), "--y", shQuote(file),
                "--k", o$k, "--kh", o$embedding, "--kt", 1, "--sh", 1, "--st", 1, "--u", 1,
                "--impl", "ckdtree", "--workers", workers), as.numeric(o$timeout),
              env = peer_env)
  } else {
    run_timed("/usr/bin/python3",
              c(shQuote(o$peer), "--x", shQuote(file), "--y", shQuote(file),
                "--embedding", o$embedding, "--k", o$k, "--method", method,
                "--impl", "ckdtree", "--workers", workers), as.numeric(o$timeout),
              env = peer_env)
  }
  if (r$state != "ok") return(list(seconds = NA, estimate = NA, note = r$state))
  list(seconds = as.numeric(field(r$out, "seconds")),
       estimate = as.numeric(field(r$out, "estimate")), note = "")
}

speedup_curve <- function(o) {
  threads <- as.integer(words(o$threads))
  rows <- list()
  for (method in words(o$method)) {
    for (n in as.numeric(words(o$n))) {
      file <- write_data(n, 1, o$dir)
      runs <- lapply(threads, function(t) {
        fastest(as.integer(o$reps),
                function() ours_threads(file, method, o$k, o$embedding, t, o$timeout))
      })
      one <- runs[[1]]$seconds
      same <- vapply(runs, function(r) identical(r$bits, runs[[1]]$bits), TRUE)
      p <- peer_all_workers(method, file, o, max(threads))
      for (i in seq_along(threads)) {
        rows[[length(rows) + 1]] <- data.frame(
          method = method, N = size_label(n), threads = threads[[i]],
          seconds = fmt(runs[[i]]$seconds, 3), speedup = fmt(one / runs[[i]]$seconds, 2),
          bytes_per_point = fmt(runs[[i]]$bpp, 0),
          same_bits_as_1_thread = if (same[[i]]) "yes" else "NO",
          peer_seconds = if (i == length(threads)) fmt(p$seconds, 3) else "",
          peer_over_ours = if (i == length(threads)) fmt(p$seconds / runs[[i]]$seconds, 1) else "",
          stringsAsFactors = FALSE)
        cat(sprintf("%s N=%s threads=%d: %.3f s (x%.2f), %.0f B/point\n", method, size_label(n),
                    threads[[i]], runs[[i]]$seconds, one / runs[[i]]$seconds, runs[[i]]$bpp))
      }
      cat(sprintf("  peer (cKDTree, %d workers): %.3f s, estimate %.17g vs ours %.17g\n",
                  max(threads), p$seconds, p$estimate, runs[[length(runs)]]$estimate))
    }
  }
  do.call(rbind, rows)
}

# An AR(1) chain: series i + 1 driven by series i.
chain <- function(n_series, n, seed) {
  set.seed(seed)
  m <- matrix(0, n + 200, n_series)
  e <- matrix(stats::rnorm(length(m)), nrow(m))
  for (t in 2:nrow(m)) {
    m[t, 1] <- 0.5 * m[t - 1, 1] + e[t, 1]
    if (n_series > 1) m[t, -1] <- 0.4 * m[t - 1, -1] + 0.5 * m[t - 1, -n_series] + e[t, -1]
  }
  m <- m[-(1:200), , drop = FALSE]
  colnames(m) <- paste0("s", seq_len(n_series))
  m
}

elapsed <- function(expr) {
  t0 <- proc.time()[["elapsed"]]
  value <- force(expr)
  list(value = value, seconds = proc.time()[["elapsed"]] - t0)
}

# te_test() in this process, on all threads and on 2; and the old way: every
# surrogate an estimate of its own, on one thread.
test_timing <- function(o, all_threads) {
  suppressPackageStartupMessages(library(Orvane))
  n <- as.numeric(o$test_n)
  n_surr <- as.integer(o$test_surrogates)
  d <- ar_pair(n, 1)
  rows <- list()
  first <- NULL
  for (t in unique(c(all_threads, 2L))) {
    r <- elapsed(te_test(d$y, d$x, embedding = 3, n_surrogates = n_surr, seed = 1, threads = t))
    if (is.null(first)) first <- r$value
    rows[[length(rows) + 1]] <- data.frame(
      what = sprintf("te_test(), %d surrogates, %d threads", n_surr, t),
      seconds = fmt(r$seconds, 2), same_as_all_threads = if (identical(
        r$value$surrogates, first$surrogates)) "yes" else "NO", stringsAsFactors = FALSE)
    cat(sprintf("te_test N=%s, %d surrogates, %d threads: %.2f s\n", size_label(n), n_surr, t,
                r$seconds))
  }
  # Twenty estimates one at a time on one thread, the source shuffled.
  single <- elapsed(for (i in 1:20) {
    transfer_entropy(sample(d$y), d$x, embedding = 3, threads = 1)
  })
  per <- single$seconds / 20
  rows[[length(rows) + 1]] <- data.frame(
    what = sprintf("%d separate single-threaded estimates (20 timed, times %g)", n_surr + 1,
                   (n_surr + 1) / 20),
    seconds = fmt(per * (n_surr + 1), 2), same_as_all_threads = "", stringsAsFactors = FALSE)
  cat(sprintf("separate single-threaded estimates: %.3f s each, %.1f s for %d\n", per,
              per * (n_surr + 1), n_surr + 1))
  do.call(rbind, rows)
}

# series:points:surrogates, the surrogates a number or "sequential".
pairwise_case <- function(w) {
  v <- strsplit(w, ":")[[1]]
  list(series = as.numeric(v[[1]]), n = as.numeric(v[[2]]),
       surrogates = if (v[[3]] == "sequential") v[[3]] else as.numeric(v[[3]]))
}

# te_pairwise(test = TRUE) in a child process (the package from `lib`, under
# `plan`) on the series saved in `data`, its seconds and result saved to `out`.
pairwise_child <- function(case, data, lib, plan, threads, out, timeout) {
  code <- sprintf(paste0(
    "suppressPackageStartupMessages(library(Orvane, lib.loc = %s)); m <- readRDS(%s); ",
    "future::plan(%s); t0 <- proc.time()[['elapsed']]; ",
    "r <- te_pairwise(m, test = TRUE, n_surrogates = %s, seed = 1%s); ",
    "s <- proc.time()[['elapsed']] - t0; future::plan('sequential'); ",
    "saveRDS(list(seconds = s, result = r), %s)"),
    deparse(lib), deparse(data), plan, deparse(case$surrogates),
    if (is.na(threads)) "" else sprintf(", threads = %d", threads), deparse(out))
  r <- run_timed(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), timeout,
                 env = sprintf("R_LIBS=%s", lib))
  if (r$state != "ok") return(list(seconds = NA, note = r$state))
  readRDS(out)
}

pairwise_timing <- function(o, all_threads) {
  rows <- list()
  lib <- normalizePath(dirname(find.package("Orvane")))
  for (w in words(o$pairwise)) {
    case <- pairwise_case(w)
    label <- sprintf("%d series x %d points, %s surrogates", case$series, case$n,
                     case$surrogates)
    data <- file.path(o$dir, sprintf("chain_%d_%d.rds", case$series, case$n))
    saveRDS(chain(case$series, case$n, 1), data)
    now <- pairwise_child(case, data, lib, "'sequential'", all_threads,
                          file.path(o$dir, "pairwise_now.rds"), o$timeout)
    used <- now$result$n_used
    estimates <- if (is.null(now$result)) NA else if (is.null(used)) {
      sum(!is.na(now$result$te)) * (1 + case$surrogates)
    } else {
      sum(!is.na(used)) + sum(used, na.rm = TRUE)
    }
    load <- tryCatch(readLines("/proc/loadavg", n = 1L), error = function(e) NA)
    rows[[length(rows) + 1]] <- data.frame(
      case = label, run = sprintf("now, %d threads, plan(sequential)", all_threads),
      seconds = fmt(now$seconds, 1), estimates = estimates,
      found = if (is.null(now$result)) NA else sum(now$result$p_adjusted <= 0.05, na.rm = TRUE),
      load_after = if (is.na(load)) NA else strsplit(load, " ")[[1]][[1]],
      stringsAsFactors = FALSE)
    cat(sprintf("te_pairwise %s: %.1f s on %d threads, %s estimates\n", label, now$seconds,
                all_threads, format(estimates)))
    if (w != words(o$pairwise)[[1]] || !nzchar(o$baseline_lib)) next
    old <- pairwise_child(case, data, normalizePath(o$baseline_lib),
                          "future::multisession, workers = 4",
                          NA, file.path(o$dir, "pairwise_before.rds"), o$timeout)
    same <- !is.null(old$result) && identical(old$result$te, now$result$te)
    rows[[length(rows) + 1]] <- data.frame(
      case = label, run = "before threads, plan(multisession, workers = 4)",
      seconds = fmt(old$seconds, 1), estimates = NA, found = NA, load_after = NA,
      stringsAsFactors = FALSE)
    cat(sprintf("  before threads, multisession 4: %.1f s (x%.1f); observed estimates %s\n",
                old$seconds, old$seconds / now$seconds, if (same) "agree" else "differ"))
  }
  do.call(rbind, rows)
}

run_threads_bench <- function(args) {
  o <- option_list(args)
  dir.create(o$dir, showWarnings = FALSE, recursive = TRUE)
  o$dir <- normalizePath(o$dir)
  all_threads <- max(as.integer(words(o$threads)))
  wanted <- words(o$sections)
  sections <- list()
  if ("curve" %in% wanted) {
    sections[[length(sections) + 1]] <- list(
      title = "One estimate on more threads (embedding 3, k = 4)", table = speedup_curve(o))
  }
  if ("test" %in% wanted) {
    sections[[length(sections) + 1]] <- list(title = "te_test()",
                                             table = test_timing(o, all_threads))
  }
  if ("pairwise" %in% wanted) {
    sections[[length(sections) + 1]] <- list(title = "te_pairwise(test = TRUE)",
                                             table = pairwise_timing(o, all_threads))
  }
  out <- c("## Threads and surrogates", "", paste0("- ", machine_lines()))
  for (s in sections) {
    out <- c(out, "", paste("###", s$title), "", markdown_table(s$table))
  }
  writeLines(out)
  if (nzchar(o$markdown)) writeLines(out, o$markdown)
}

run_threads_bench(commandArgs(trailingOnly = TRUE))
