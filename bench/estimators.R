# End-to-end timing of both estimators, beside the vectorised Python peer on the
# same data. Run by `make bench`; by hand, with the package installed in ./lib:
#
#   R_LIBS=lib Rscript bench/estimators.R [--n="1e3 1e4 1e5"] [--embedding="1 3 5"]
#       [--method="MI_diff Correlation"] [--k=4] [--impls="ckdtree sklearn mixed"]
#       [--peer=../shared/peers/scipy_te.py] [--timeout=900] [--dir=build/bench]
#       [--seed=1] [--reps=3] [--markdown=FILE]
#
# Data: a coupled AR(1) pair made as the peer makes its own (y drives x with lag
# 1, 1000 values of burn-in dropped), written once per N to a CSV file with 17
# significant digits, which reads back to the same doubles (checked), so that
# both sides estimate on identical numbers.
#
# Each of our estimates runs in a fresh Rscript process (this file with
# --child): the seconds of the .Call alone, and the peak resident memory it
# adds, VmHWM after the call less VmHWM once the data are loaded (the peak is
# reset there through /proc/self/clear_refs, so that reading the CSV does not
# count), per embedded point. Each peer run is a process of its own too, one
# thread everywhere. A case that runs longer than --timeout seconds is killed
# and reported; a peer implementation that timed out is not run again at a
# larger N for the same embedding and method.
#
# For N up to 10^5 every estimate, ours and each peer implementation's, runs
# --reps times and the fastest run counts (the largest memory for ours): on a
# shared machine noise only ever adds time, and a single run of a fraction of
# a second can be off by a third. Ours also runs --reps times at N = 10^6, since
# the growth from 10^5 to 10^6 divides two of our times and a single run there
# can be off by a sixth; the peer's implementations run once there (minutes
# each), as does everything at larger N.

burn_in <- 1000
# Bytes per value of the longest series that one estimation may need at most
# (ours or the peer's), for the check that an N fits in the available memory.
bytes_per_point_bound <- 1500

# ---------------------------------------------------------------------------
# Child: one estimate, printed as one line.

proc_status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line))
}

run_child <- function(args) {
  data_file <- args[[1]]
  embedding <- as.integer(args[[2]])
  method <- args[[3]]
  k <- as.integer(args[[4]])
  suppressPackageStartupMessages(library(Orvane))
  d <- utils::read.csv(data_file, colClasses = "numeric")
  x <- d$x
  y <- d$y
  rm(d)
  invisible(gc(full = TRUE))
  # Resets VmHWM to the current resident size (Linux); without it the baseline
  # is the peak so far.
  reset <- tryCatch({
    cat("5", file = "/proc/self/clear_refs")
    TRUE
  }, error = function(e) FALSE, warning = function(w) FALSE)
  base_kb <- proc_status_kb("VmHWM")
  t0 <- proc.time()[["elapsed"]]
  res <- .Call("Rcpp_ComputeTE", x, y, embedding, k, method, -1, FALSE, PACKAGE = "Orvane")
  seconds <- proc.time()[["elapsed"]] - t0
  peak_kb <- proc_status_kb("VmHWM")
  n_points <- max(0, min(length(x) - embedding, length(y) - embedding + 1))
  cat(sprintf("RESULT estimate=%.17g seconds=%.4f bytes_per_point=%.1f points=%d reset=%s\n",
              res$TE, seconds, (peak_kb - base_kb) * 1024 / n_points, n_points, reset))
}

# ---------------------------------------------------------------------------
# Parent.

parse_options <- function(args) {
  opts <- list(n = "1e3 1e4 1e5 1e6", embedding = "1 3 5", method = "MI_diff Correlation",
               k = "4", impls = "ckdtree sklearn mixed", peer = "../shared/peers/scipy_te.py",
               timeout = "900", dir = "build/bench", seed = "1", reps = "3", markdown = "")
  for (a in args) {
    m <- regmatches(a, regexec("^--([a-z]+)=(.*)$", a))[[1]]
    if (length(m) != 3 || !(m[2] %in% names(opts))) stop("unknown option: ", a)
    opts[[m[2]]] <- m[3]
  }
  words <- function(s) strsplit(trimws(s), "[[:space:],]+")[[1]]
  list(n = sort(as.numeric(words(opts$n))), embedding = as.integer(words(opts$embedding)),
       method = words(opts$method), k = as.integer(opts$k), impls = words(opts$impls),
       peer = opts$peer, timeout = as.numeric(opts$timeout), dir = opts$dir,
       seed = as.integer(opts$seed), reps = max(1L, as.integer(opts$reps)),
       markdown = opts$markdown)
}

# x_t = 0.6 x_{t-1} + 0.4 y_{t-1} + e2_t, y_t = 0.5 y_{t-1} + e1_t, from zero.
ar_pair <- function(n, seed) {
  set.seed(seed)
  e <- matrix(stats::rnorm(2 * (burn_in + n)), ncol = 2, byrow = TRUE)
  y <- as.numeric(stats::filter(e[, 1], 0.5, method = "recursive"))
  u <- e[, 2]
  u[-1] <- u[-1] + 0.4 * y[-length(y)]
  x <- as.numeric(stats::filter(u, 0.6, method = "recursive"))
  keep <- burn_in + seq_len(n)
  list(x = x[keep], y = y[keep])
}

write_data <- function(n, seed, dir) {
  file <- file.path(dir, sprintf("ar_n%.0f_seed%d.csv", n, seed))
  s <- ar_pair(n, seed)
  writeLines(c("x,y", sprintf("%.17g,%.17g", s$x, s$y)), file)
  back <- utils::read.csv(file, colClasses = "numeric")
  if (!identical(back$x, s$x) || !identical(back$y, s$y)) {
    stop("the CSV file does not read back to the same doubles: ", file)
  }
  file
}

mem_available_bytes <- function() {
  line <- grep("^MemAvailable:", readLines("/proc/meminfo"), value = TRUE)
  if (length(line) == 0) return(Inf)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line)) * 1024
}

# Runs a command under `timeout`: its output lines and a status, "ok",
# "timeout" or "failed: " and the last line it printed.
run_timed <- function(command, args, timeout, env = character()) {
  out <- suppressWarnings(system2("timeout", c(timeout, command, args), stdout = TRUE,
                                  stderr = TRUE, env = env))
  status <- attr(out, "status")
  state <- if (is.null(status) || status == 0) {
    "ok"
  } else if (status == 124) {
    "timeout"
  } else {
    paste("failed:", if (length(out)) out[[length(out)]] else paste("status", status))
  }
  list(out = out, state = state)
}

field <- function(lines, name) {
  line <- grep(paste0("(^| )", name, "="), lines, value = TRUE)
  if (length(line) == 0) stop("no ", name, "= in:\n", paste(lines, collapse = "\n"))
  sub(paste0("^.*(^| )", name, "=([^ ]+).*$"), "\\2", line[[length(line)]])
}

# The fastest of reps runs of f(), each a list with seconds (NA when it failed);
# the first failure is returned as it is. bpp, where there is one, is the
# largest of the runs.
fastest <- function(reps, f) {
  best <- NULL
  for (i in seq_len(reps)) {
    r <- f()
    if (is.null(r$seconds) || is.na(r$seconds)) return(r)
    if (is.null(best)) {
      best <- r
      next
    }
    bpp <- if (!is.null(r$bpp)) max(r$bpp, best$bpp) else NULL
    if (r$seconds < best$seconds) best <- r
    if (!is.null(bpp)) best$bpp <- bpp
  }
  best
}

ours <- function(file, embedding, method, k, timeout) {
  script <- normalizePath(script_path())
  r <- run_timed(file.path(R.home("bin"), "Rscript"),
                 c(shQuote(script), "--child", shQuote(file), embedding, method, k), timeout)
  if (r$state != "ok") return(list(estimate = NA, seconds = NA, bpp = NA, note = r$state))
  list(estimate = as.numeric(field(r$out, "estimate")),
       seconds = as.numeric(field(r$out, "seconds")),
       bpp = as.numeric(field(r$out, "bytes_per_point")),
       note = if (field(r$out, "reset") == "TRUE") "" else "peak not reset")
}

# One peer run; NULL estimate and seconds with a note when it did not finish.
peer <- function(path, file, embedding, method, k, impl, timeout) {
  r <- run_timed("/usr/bin/python3",
                 c(shQuote(path), "--x", shQuote(file), "--y", shQuote(file),
                   "--embedding", embedding, "--k", k, "--method", method,
                   "--impl", impl, "--workers", 1),
                 timeout, env = c("OMP_NUM_THREADS=1", "OPENBLAS_NUM_THREADS=1",
                                  "MKL_NUM_THREADS=1"))
  if (r$state != "ok") return(list(state = r$state, seconds = NA))
  list(state = "ok", estimate = as.numeric(field(r$out, "estimate")),
       seconds = as.numeric(field(r$out, "seconds")))
}

script_path <- function() {
  arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  sub("^--file=", "", arg[[1]])
}

machine_lines <- function() {
  cpu <- grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)
  cpu <- if (length(cpu)) sub("^model name[[:space:]]*:[[:space:]]*", "", cpu[[1]]) else "unknown"
  # nproc itself would answer OMP_NUM_THREADS.
  cores <- trimws(system("env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc", intern = TRUE))
  c(sprintf("date: %s", format(Sys.time(), "%Y-%m-%d %H:%M %Z")),
    sprintf("machine: %s cores (nproc), CPU %s, %.1f GiB available", cores, cpu,
            mem_available_bytes() / 2^30),
    sprintf("R %s; peer run with %s", getRversion(),
            trimws(system("/usr/bin/python3 --version 2>&1", intern = TRUE))))
}

size_label <- function(n) sub("e\\+0*", "e", sprintf("%.0e", n))

fmt <- function(v, digits) ifelse(is.na(v), "-", formatC(v, format = "f", digits = digits))

run_parent <- function(args) {
  o <- parse_options(args)
  dir.create(o$dir, recursive = TRUE, showWarnings = FALSE)
  have_peer <- file.exists(o$peer)
  info <- machine_lines()
  writeLines(info)
  if (!have_peer) {
    message("Peer not found at ", o$peer, ": only our estimates are timed ",
            "(set PEER=... for make bench, or --peer=...).")
  }
  timed_out <- character()  # "impl embedding method" of peer runs that timed out
  rows <- list()
  for (n in o$n) {
    if (n * bytes_per_point_bound > 0.8 * mem_available_bytes()) {
      message(sprintf("N = %.0f skipped: needs about %.1f GiB, more than 80%% of what is available",
                      n, n * bytes_per_point_bound / 2^30))
      next
    }
    file <- write_data(n, o$seed, o$dir)
    reps <- if (n <= 1e5) o$reps else 1L
    our_reps <- if (n <= 1e6) o$reps else 1L
    for (e in o$embedding) {
      for (m in o$method) {
        us <- fastest(our_reps, function() ours(file, e, m, o$k, o$timeout))
        best <- list(impl = NA, seconds = NA, estimate = NA)
        notes <- if (nzchar(us$note)) us$note else character()
        peers <- list()
        for (impl in if (have_peer) o$impls else character()) {
          key <- paste(impl, e, m)
          if (key %in% timed_out) {
            notes <- c(notes, paste(impl, "skipped"))
            next
          }
          p <- fastest(reps, function() peer(o$peer, file, e, m, o$k, impl, o$timeout))
          if (p$state != "ok") {
            if (p$state == "timeout") timed_out <- c(timed_out, key)
            notes <- c(notes, paste(impl, p$state))
            next
          }
          peers[[impl]] <- p
          if (is.na(best$seconds) || p$seconds < best$seconds) {
            best <- list(impl = impl, seconds = p$seconds, estimate = p$estimate)
          }
        }
        # The peer implementations are all exact: report a disagreement among them.
        ests <- vapply(peers, function(p) p$estimate, 0)
        if (length(ests) > 1 && diff(range(ests)) > 1e-12) {
          notes <- c(notes, sprintf("peer impls differ by %.2g", diff(range(ests))))
        }
        if (!is.na(us$estimate) && length(ests) > 0) {
          gap <- ests - us$estimate
          closest <- gap[which.min(abs(gap))]
          if (abs(closest) > 1e-12) {
            notes <- c(notes, sprintf("closest peer estimate %+.2g from ours", closest))
          }
        }
        row <- data.frame(N = size_label(n), embedding = e, method = m,
                          our_s = us$seconds, our_B_per_pt = us$bpp, our_estimate = us$estimate,
                          peer_estimate = best$estimate, peer_best = best$impl,
                          peer_s = best$seconds, ratio = us$seconds / best$seconds,
                          note = paste(notes, collapse = "; "), stringsAsFactors = FALSE)
        rows[[length(rows) + 1]] <- row
        print_row(row)
      }
    }
  }
  if (length(rows) == 0) return(invisible())
  tab <- do.call(rbind, rows)
  shown <- data.frame(N = tab$N, embedding = tab$embedding, method = tab$method,
                      `our s` = fmt(tab$our_s, 3), `our B/pt` = fmt(tab$our_B_per_pt, 0),
                      `our estimate` = fmt(tab$our_estimate, 6),
                      `peer estimate` = fmt(tab$peer_estimate, 6),
                      `fastest peer` = ifelse(is.na(tab$peer_best), "-", tab$peer_best),
                      `peer s` = fmt(tab$peer_s, 3), `ours/peer` = fmt(tab$ratio, 2),
                      note = tab$note, check.names = FALSE, stringsAsFactors = FALSE)
  cat("\n")
  old <- options(width = 250)
  print(shown, row.names = FALSE, right = TRUE)
  options(old)
  growth <- growth_lines(tab, o$n)
  cat("\n", paste(growth, collapse = "\n"), "\n", sep = "")
  if (nzchar(o$markdown)) write_markdown(o$markdown, info, shown, growth)
}

print_row <- function(r) {
  cat(sprintf("N=%s embedding=%d %s: ours %s s (%s B/pt) %s, peer %s %s s %s%s\n", r$N,
              r$embedding, r$method, fmt(r$our_s, 3), fmt(r$our_B_per_pt, 0),
              fmt(r$our_estimate, 6), ifelse(is.na(r$peer_best), "-", r$peer_best),
              fmt(r$peer_s, 3), fmt(r$peer_estimate, 6),
              if (nzchar(r$note)) paste0(" [", r$note, "]") else ""))
  flush.console()
}

# time(N = 10^6) / time(N = 10^5) at embedding 3, for each method.
growth_lines <- function(tab, sizes) {
  vapply(unique(tab$method), function(m) {
    at <- function(n) tab$our_s[tab$N == size_label(n) & tab$embedding == 3 & tab$method == m]
    a <- at(1e5)
    b <- at(1e6)
    if (length(a) == 1 && length(b) == 1 && !is.na(a) && !is.na(b)) {
      sprintf("%s, embedding 3: time(N = 1e6) / time(N = 1e5) = %.2f", m, b / a)
    } else {
      sprintf("%s, embedding 3: time(N = 1e6) / time(N = 1e5) not measured (needs both N)", m)
    }
  }, "")
}

write_markdown <- function(path, info, shown, growth) {
  header <- paste0("| ", paste(names(shown), collapse = " | "), " |")
  rule <- paste0("|", paste(rep("---", ncol(shown)), collapse = "|"), "|")
  body <- apply(shown, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |"))
  writeLines(c(paste0("- ", info), "", header, rule, body, "", paste0("- ", growth)), path)
  cat("Markdown table written to", path, "\n")
}

args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1 && args[[1]] == "--child") {
  run_child(args[-1])
} else {
  run_parent(args)
}
