# End-to-end timing of the estimators, beside the vectorised Python peers on the
# same data. Run by `make bench`; by hand, with the package installed in ./lib:
#
#   R_LIBS=lib Rscript bench/estimators.R [--n="1e3 1e4 1e5"] [--embedding="1 3 5"]
#       [--method="MI_diff Correlation KSG"] [--k=4] [--impls="ckdtree sklearn mixed"]
#       [--entries="compute general"] [--ksg="3:1:0 5:3:0 3:1:2"]
#       [--peer=../shared/peers/scipy_te.py] [--peer_ksg=../shared/peers/scipy_ksg.py]
#       [--timeout=900] [--dir=build/bench] [--seed=1] [--reps=3] [--rep_limit=60]
#       [--markdown=FILE]
#
# Data: a coupled AR(1) pair made as the peer makes its own (y drives x with lag
# 1, 1000 values of burn-in dropped), written once per N to a CSV file with 17
# significant digits, which reads back to the same doubles (checked), so that
# both sides estimate on identical numbers. The KSG cases with conditions read
# a second file of four series: z1 drives y, y drives x, z2 stands alone.
#
# "MI_diff" and "Correlation" run through Rcpp_ComputeTE, the table beside the
# peer, and (--entries with "general") through Rcpp_EstimateTE at unit
# settings as well, runs of the two entries taking turns, to show that the
# general entry costs nothing and gives identical estimates. "KSG" runs
# through Rcpp_EstimateTE only, beside the peer's cKDTree implementation, for
# each case of --ksg: embedding:source embedding:number of conditions (each
# condition one value, delay and lag 1).
#
# Each of our estimates runs in a fresh Rscript process (this file with
# --child): the seconds of the .Call alone, and the peak resident memory it
# adds, VmHWM after the call less VmHWM once the data are loaded (the peak is
# reset there through /proc/self/clear_refs, so that reading the CSV does not
# count), per embedded point. Each peer run is a process of its own too, one
# thread everywhere. A case that runs longer than --timeout seconds is killed
# and reported; a peer implementation that timed out is not run again at a
# larger N for the same case.
#
# For N up to 10^5 every estimate, ours and each peer implementation's, runs
# --reps times and the fastest run counts (the largest memory for ours): on a
# shared machine noise only ever adds time, and a single run of a fraction of
# a second can be off by a third. Ours also runs --reps times at N = 10^6, since
# the growth from 10^5 to 10^6 divides two of our times and a single run there
# can be off by a sixth; the peer's implementations run once there (minutes
# each), as does everything at larger N. A run that takes longer than
# --rep_limit seconds is not repeated (the KSG peer at embedding 5 and source
# embedding 3 takes about two minutes at N = 10^5): noise of a fraction of a
# second does not matter there.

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

# args: data file, entry ("compute": Rcpp_ComputeTE, "general": Rcpp_EstimateTE),
# method, k, embedding, source embedding, number of conditions (columns z1, z2,
# ... of the file), and optionally the threads of "general" (default 1).
run_child <- function(args) {
  data_file <- args[[1]]
  entry <- args[[2]]
  method <- args[[3]]
  k <- as.integer(args[[4]])
  embedding <- as.integer(args[[5]])
  source_embedding <- as.integer(args[[6]])
  n_cond <- as.integer(args[[7]])
  suppressPackageStartupMessages(library(Orvane))
  d <- utils::read.csv(data_file, colClasses = "numeric")
  x <- d$x
  y <- d$y
  conditions <- lapply(seq_len(n_cond), function(i) {
    z <- d[[paste0("z", i)]]
    if (is.null(z)) stop("no column z", i, " in ", data_file)
    list(z)
  })
  rm(d)
  ones <- rep(1L, n_cond)
  settings <- list(method = method, k = k, radius = -1, safety_check = FALSE,
                   embedding = embedding, target_delay = 1L,
                   source_embedding = source_embedding, source_delay = 1L, lag = 1L,
                   condition_embedding = ones, condition_delay = ones, condition_lag = ones,
                   theiler = 0L, local = FALSE, na_omit = FALSE,
                   threads = if (length(args) >= 8) as.integer(args[[8]]) else 1L)
  if (entry == "compute" && (source_embedding != 1 || n_cond != 0)) {
    stop("Rcpp_ComputeTE takes neither a source embedding nor conditions")
  }
  invisible(gc(full = TRUE))
  # Resets VmHWM to the current resident size (Linux); without it the baseline
  # is the peak so far.
  reset <- tryCatch({
    cat("5", file = "/proc/self/clear_refs")
    TRUE
  }, error = function(e) FALSE, warning = function(w) FALSE)
  base_kb <- proc_status_kb("VmHWM")
  t0 <- proc.time()[["elapsed"]]
  res <- switch(entry,
    compute = .Call("Rcpp_ComputeTE", x, y, embedding, k, method, -1, FALSE, PACKAGE = "Orvane"),
    general = .Call("Rcpp_EstimateTE", list(x), list(y), conditions, settings,
                    PACKAGE = "Orvane"),
    stop("unknown entry: ", entry))
  seconds <- proc.time()[["elapsed"]] - t0
  peak_kb <- proc_status_kb("VmHWM")
  n_points <- if (entry == "compute") {
    max(0, min(length(x) - embedding, length(y) - embedding + 1))
  } else {
    res$n_points
  }
  # %a: the estimate's exact bits, for the check that both entries agree.
  cat(sprintf("RESULT estimate=%.17g bits=%a seconds=%.4f bytes_per_point=%.1f points=%d reset=%s\n",
              res$TE, res$TE, seconds, (peak_kb - base_kb) * 1024 / n_points, n_points, reset))
}

# ---------------------------------------------------------------------------
# Parent.

# The options --name=value of `args`, over the defaults `opts` (a named list
# of strings); an unknown name stops.
read_options <- function(args, opts) {
  for (a in args) {
    m <- regmatches(a, regexec("^--([a-z_]+)=(.*)$", a))[[1]]
    if (length(m) != 3 || !(m[2] %in% names(opts))) stop("unknown option: ", a)
    opts[[m[2]]] <- m[3]
  }
  opts
}

# The words of an option: "1e3 1e4" or "1e3,1e4".
words <- function(s) strsplit(trimws(s), "[[:space:],]+")[[1]]

parse_options <- function(args) {
  opts <- list(n = "1e3 1e4 1e5 1e6", embedding = "1 3 5", method = "MI_diff Correlation KSG",
               k = "4", impls = "ckdtree sklearn mixed", entries = "compute general",
               ksg = "3:1:0 5:3:0 3:1:2", peer = "../shared/peers/scipy_te.py",
               peer_ksg = "../shared/peers/scipy_ksg.py", timeout = "900", dir = "build/bench",
               seed = "1", reps = "3", rep_limit = "60", markdown = "")
  opts <- read_options(args, opts)
  entries <- words(opts$entries)
  if (!("compute" %in% entries) || !all(entries %in% c("compute", "general"))) {
    stop("--entries: \"compute\", optionally with \"general\"")
  }
  ksg <- lapply(words(opts$ksg), function(w) {
    v <- suppressWarnings(as.integer(strsplit(w, ":", fixed = TRUE)[[1]]))
    if (length(v) != 3 || anyNA(v) || v[1] < 1 || v[2] < 1 || v[3] < 0) {
      stop("--ksg: cases embedding:source_embedding:conditions, as 3:1:0, not ", w)
    }
    list(embedding = v[1], source_embedding = v[2], conditions = v[3])
  })
  method <- words(opts$method)
  unknown <- setdiff(method, c("MI_diff", "Correlation", "KSG"))
  if (length(unknown)) stop("--method: unknown ", paste(unknown, collapse = ", "))
  list(n = sort(as.numeric(words(opts$n))), embedding = as.integer(words(opts$embedding)),
       method = method, k = as.integer(opts$k), impls = words(opts$impls),
       general = "general" %in% entries, ksg = ksg, peer = opts$peer,
       peer_ksg = opts$peer_ksg, timeout = as.numeric(opts$timeout), dir = opts$dir,
       seed = as.integer(opts$seed), reps = max(1L, as.integer(opts$reps)),
       rep_limit = as.numeric(opts$rep_limit), markdown = opts$markdown)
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

# The pair's equations with y also driven by z1: y_t = 0.5 y_{t-1} + 0.4 z1_{t-1}
# + e1_t; z1 and z2 are AR(1) series of coefficient 0.5, z2 drives nothing.
ar_conditioned <- function(n, seed) {
  set.seed(seed)
  e <- matrix(stats::rnorm(4 * (burn_in + n)), ncol = 4, byrow = TRUE)
  lagged <- function(v) c(0, v[-length(v)])
  z1 <- as.numeric(stats::filter(e[, 3], 0.5, method = "recursive"))
  z2 <- as.numeric(stats::filter(e[, 4], 0.5, method = "recursive"))
  y <- as.numeric(stats::filter(e[, 1] + 0.4 * lagged(z1), 0.5, method = "recursive"))
  x <- as.numeric(stats::filter(e[, 2] + 0.4 * lagged(y), 0.6, method = "recursive"))
  keep <- burn_in + seq_len(n)
  list(x = x[keep], y = y[keep], z1 = z1[keep], z2 = z2[keep])
}

# Writes the series of s (a named list) as CSV columns and checks that they
# read back to the same doubles.
write_series <- function(s, file) {
  lines <- do.call(sprintf, c(list(paste(rep("%.17g", length(s)), collapse = ",")), unname(s)))
  writeLines(c(paste(names(s), collapse = ","), lines), file)
  back <- utils::read.csv(file, colClasses = "numeric")
  for (name in names(s)) {
    if (!identical(back[[name]], s[[name]])) {
      stop("the CSV file does not read back to the same doubles: ", file)
    }
  }
  file
}

write_data <- function(n, seed, dir) {
  write_series(ar_pair(n, seed), file.path(dir, sprintf("ar_n%.0f_seed%d.csv", n, seed)))
}

write_conditioned_data <- function(n, seed, dir) {
  write_series(ar_conditioned(n, seed),
               file.path(dir, sprintf("ar4_n%.0f_seed%d.csv", n, seed)))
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

# The fastest of reps runs of each function of fs (a named list), the runs
# taking turns (a, b, a, b, ...) so that a slow spell of the machine falls on
# all of them alike. Each run returns a list with seconds (NA when it failed);
# a function's first failure is its result, and it is not run again, nor after
# a run longer than limit seconds. bpp, where there is one, is the largest of
# the runs.
fastest_each <- function(reps, fs, limit = Inf) {
  best <- vector("list", length(fs))
  names(best) <- names(fs)
  failed <- rep(FALSE, length(fs))
  for (i in seq_len(reps)) {
    for (j in seq_along(fs)) {
      if (failed[j]) next
      r <- fs[[j]]()
      if (is.null(r$seconds) || is.na(r$seconds)) {
        best[[j]] <- r
        failed[j] <- TRUE
        next
      }
      if (r$seconds > limit) failed[j] <- TRUE
      b <- best[[j]]
      if (is.null(b)) {
        best[[j]] <- r
        next
      }
      bpp <- if (!is.null(r$bpp)) max(r$bpp, b$bpp) else NULL
      if (r$seconds < b$seconds) b <- r
      if (!is.null(bpp)) b$bpp <- bpp
      best[[j]] <- b
    }
  }
  best
}

fastest <- function(reps, f, limit = Inf) fastest_each(reps, list(f), limit)[[1]]

# One of our estimates in a child process; case: embedding, source_embedding
# and conditions (their number).
ours <- function(file, entry, method, k, case, timeout) {
  script <- normalizePath(script_path())
  r <- run_timed(file.path(R.home("bin"), "Rscript"),
                 c(shQuote(script), "--child", shQuote(file), entry, method, k,
                   case$embedding, case$source_embedding, case$conditions), timeout)
  if (r$state != "ok") {
    return(list(estimate = NA, bits = NA, seconds = NA, bpp = NA, points = NA, note = r$state))
  }
  list(estimate = as.numeric(field(r$out, "estimate")),
       bits = as.numeric(field(r$out, "bits")),
       seconds = as.numeric(field(r$out, "seconds")),
       bpp = as.numeric(field(r$out, "bytes_per_point")),
       points = as.numeric(field(r$out, "points")),
       note = if (field(r$out, "reset") == "TRUE") "" else "peak not reset")
}

peer_env <- c("OMP_NUM_THREADS=1", "OPENBLAS_NUM_THREADS=1", "MKL_NUM_THREADS=1")

# One peer run; NULL estimate and seconds with a note when it did not finish.
peer <- function(path, file, embedding, method, k, impl, timeout) {
  r <- run_timed("/usr/bin/python3",
                 c(shQuote(path), "--x", shQuote(file), "--y", shQuote(file),
                   "--embedding", embedding, "--k", k, "--method", method,
                   "--impl", impl, "--workers", 1),
                 timeout, env = peer_env)
  if (r$state != "ok") return(list(state = r$state, seconds = NA))
  list(state = "ok", estimate = as.numeric(field(r$out, "estimate")),
       seconds = as.numeric(field(r$out, "seconds")))
}

# One run of the KSG peer's cKDTree implementation on the same file and case,
# its conditions the columns z1, z2, ... with history, delay and lag 1.
peer_ksg <- function(path, file, case, k, timeout) {
  conds <- unlist(lapply(seq_len(case$conditions), function(i) {
    c("--cond", shQuote(sprintf("%s:z%d:1:1:1", file, i)))
  }))
  r <- run_timed("/usr/bin/python3",
                 c(shQuote(path), "--x", shQuote(file), "--y", shQuote(file), "--k", k,
                   "--kh", case$embedding, "--sh", case$source_embedding, conds,
                   "--impl", "ckdtree", "--workers", 1),
                 timeout, env = peer_env)
  if (r$state != "ok") return(list(state = r$state, seconds = NA))
  list(state = "ok", estimate = as.numeric(field(r$out, "estimate")),
       seconds = as.numeric(field(r$out, "seconds")),
       points = as.numeric(field(r$out, "n_points")))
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

fmt_g <- function(v, digits) ifelse(is.na(v), "-", formatC(v, format = "g", digits = digits))

case_label <- function(case) {
  sprintf("%d / %d / %d", case$embedding, case$source_embedding, case$conditions)
}

run_parent <- function(args) {
  o <- parse_options(args)
  dir.create(o$dir, recursive = TRUE, showWarnings = FALSE)
  classic <- intersect(o$method, c("MI_diff", "Correlation"))
  run_ksg <- "KSG" %in% o$method && length(o$ksg) > 0
  have_peer <- file.exists(o$peer)
  have_peer_ksg <- file.exists(o$peer_ksg)
  info <- machine_lines()
  writeLines(info)
  if (length(classic) && !have_peer) {
    message("Peer not found at ", o$peer, ": only our estimates are timed ",
            "(set PEER=... for make bench, or --peer=...).")
  }
  if (run_ksg && !have_peer_ksg) {
    message("KSG peer not found at ", o$peer_ksg, ": only our KSG estimates are timed ",
            "(set PEER_KSG=... for make bench, or --peer_ksg=...).")
  }
  unit <- list(source_embedding = 1L, conditions = 0L)
  timed_out <- character()  # "impl embedding method" of peer runs that timed out
  rows <- list()
  entry_rows <- list()
  ksg_rows <- list()
  for (n in o$n) {
    if (n * bytes_per_point_bound > 0.8 * mem_available_bytes()) {
      message(sprintf("N = %.0f skipped: needs about %.1f GiB, more than 80%% of what is available",
                      n, n * bytes_per_point_bound / 2^30))
      next
    }
    file <- write_data(n, o$seed, o$dir)
    reps <- if (n <= 1e5) o$reps else 1L
    our_reps <- if (n <= 1e6) o$reps else 1L
    for (e in if (length(classic)) o$embedding else integer()) {
      case <- c(list(embedding = e), unit)
      for (m in classic) {
        runs <- list(compute = function() ours(file, "compute", m, o$k, case, o$timeout))
        if (o$general) {
          runs$general <- function() ours(file, "general", m, o$k, case, o$timeout)
        }
        both <- fastest_each(our_reps, runs, o$rep_limit)
        us <- both$compute
        best <- list(impl = NA, seconds = NA, estimate = NA)
        notes <- if (nzchar(us$note)) us$note else character()
        peers <- list()
        for (impl in if (have_peer) o$impls else character()) {
          key <- paste(impl, e, m)
          if (key %in% timed_out) {
            notes <- c(notes, paste(impl, "skipped"))
            next
          }
          p <- fastest(reps, function() peer(o$peer, file, e, m, o$k, impl, o$timeout),
                       o$rep_limit)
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
        if (o$general) {
          entry_rows[[length(entry_rows) + 1]] <- entry_row(n, e, m, us, both$general)
          print_entry_row(entry_rows[[length(entry_rows)]])
        }
      }
    }
    if (run_ksg) {
      conditioned <- if (any(vapply(o$ksg, function(c) c$conditions > 0, TRUE))) {
        write_conditioned_data(n, o$seed, o$dir)
      }
      for (case in o$ksg) {
        f <- if (case$conditions > 0) conditioned else file
        us <- fastest(our_reps, function() ours(f, "general", "KSG", o$k, case, o$timeout),
                      o$rep_limit)
        key <- paste("ksg", case_label(case))
        notes <- if (nzchar(us$note)) us$note else character()
        p <- list(state = "not run", seconds = NA, estimate = NA, points = NA)
        if (!have_peer_ksg) {
          notes <- c(notes, "no peer")
        } else if (key %in% timed_out) {
          notes <- c(notes, "peer skipped")
        } else {
          p <- fastest(reps, function() peer_ksg(o$peer_ksg, f, case, o$k, o$timeout),
                       o$rep_limit)
          if (p$state != "ok") {
            if (p$state == "timeout") timed_out <- c(timed_out, key)
            notes <- c(notes, paste("peer", p$state))
            p$estimate <- NA
            p$points <- NA
          }
        }
        if (!is.na(us$points) && !is.na(p$points) && us$points != p$points) {
          notes <- c(notes, sprintf("points: ours %.0f, peer %.0f", us$points, p$points))
        }
        rel <- (us$estimate - p$estimate) / abs(p$estimate)
        if (!is.na(rel) && abs(rel) > 1e-9) notes <- c(notes, "estimates differ beyond 1e-9")
        row <- data.frame(N = size_label(n), case = case_label(case),
                          embedding = case$embedding, our_s = us$seconds,
                          our_B_per_pt = us$bpp, our_estimate = us$estimate,
                          peer_estimate = p$estimate, rel_diff = rel, peer_s = p$seconds,
                          speedup = p$seconds / us$seconds,
                          note = paste(notes, collapse = "; "), stringsAsFactors = FALSE)
        ksg_rows[[length(ksg_rows) + 1]] <- row
        print_ksg_row(row)
      }
    }
  }
  sections <- list()
  if (length(rows)) {
    tab <- do.call(rbind, rows)
    shown <- data.frame(N = tab$N, embedding = tab$embedding, method = tab$method,
                        `our s` = fmt(tab$our_s, 3), `our B/pt` = fmt(tab$our_B_per_pt, 0),
                        `our estimate` = fmt(tab$our_estimate, 6),
                        `peer estimate` = fmt(tab$peer_estimate, 6),
                        `fastest peer` = ifelse(is.na(tab$peer_best), "-", tab$peer_best),
                        `peer s` = fmt(tab$peer_s, 3), `ours/peer` = fmt(tab$ratio, 2),
                        note = tab$note, check.names = FALSE, stringsAsFactors = FALSE)
    growth <- growth_lines(tab$our_s, tab$N, tab$embedding == 3, tab$method,
                           paste0(tab$method, ", embedding 3"))
    sections[[length(sections) + 1]] <- list(title = NULL, shown = shown, lines = growth)
  }
  if (length(entry_rows)) {
    tab <- do.call(rbind, entry_rows)
    shown <- data.frame(N = tab$N, embedding = tab$embedding, method = tab$method,
                        `Rcpp_ComputeTE s` = fmt(tab$compute_s, 3),
                        `Rcpp_EstimateTE s` = fmt(tab$general_s, 3),
                        `EstimateTE/ComputeTE` = fmt(tab$general_s / tab$compute_s, 2),
                        `ComputeTE B/pt` = fmt(tab$compute_bpp, 0),
                        `EstimateTE B/pt` = fmt(tab$general_bpp, 0),
                        `identical estimates` = tab$identical,
                        check.names = FALSE, stringsAsFactors = FALSE)
    sections[[length(sections) + 1]] <- list(
      title = "MI_diff and Correlation through both native entries (unit settings)",
      shown = shown, lines = character())
  }
  if (length(ksg_rows)) {
    tab <- do.call(rbind, ksg_rows)
    shown <- data.frame(N = tab$N, `embedding / source / conditions` = tab$case,
                        `our s` = fmt(tab$our_s, 3), `our B/pt` = fmt(tab$our_B_per_pt, 0),
                        `our estimate` = fmt(tab$our_estimate, 12),
                        `peer estimate` = fmt(tab$peer_estimate, 12),
                        `relative difference` = fmt_g(tab$rel_diff, 2),
                        `peer s` = fmt(tab$peer_s, 3), `peer/ours` = fmt(tab$speedup, 2),
                        note = tab$note, check.names = FALSE, stringsAsFactors = FALSE)
    growth <- growth_lines(tab$our_s, tab$N, rep(TRUE, nrow(tab)), tab$case,
                           paste0("KSG, embedding / source / conditions ", tab$case))
    sections[[length(sections) + 1]] <- list(
      title = sprintf("KSG beside the peer's cKDTree implementation (k = %d, one thread)", o$k),
      shown = shown, lines = growth)
  }
  if (length(sections) == 0) return(invisible())
  old <- options(width = 250)
  for (s in sections) {
    cat("\n")
    if (!is.null(s$title)) cat(s$title, "\n\n", sep = "")
    print(s$shown, row.names = FALSE, right = TRUE)
    if (length(s$lines)) cat("\n", paste(s$lines, collapse = "\n"), "\n", sep = "")
  }
  options(old)
  if (nzchar(o$markdown)) write_markdown(o$markdown, info, sections)
}

# Both entries' runs of one case; the estimates compared bit for bit.
entry_row <- function(n, e, m, compute, general) {
  same <- if (is.na(compute$bits) || is.na(general$bits)) {
    "-"
  } else if (identical(compute$bits, general$bits)) {
    "yes"
  } else {
    sprintf("NO (%+.2g)", general$bits - compute$bits)
  }
  data.frame(N = size_label(n), embedding = e, method = m, compute_s = compute$seconds,
             general_s = general$seconds, compute_bpp = compute$bpp, general_bpp = general$bpp,
             identical = same, stringsAsFactors = FALSE)
}

print_row <- function(r) {
  cat(sprintf("N=%s embedding=%d %s: ours %s s (%s B/pt) %s, peer %s %s s %s%s\n", r$N,
              r$embedding, r$method, fmt(r$our_s, 3), fmt(r$our_B_per_pt, 0),
              fmt(r$our_estimate, 6), ifelse(is.na(r$peer_best), "-", r$peer_best),
              fmt(r$peer_s, 3), fmt(r$peer_estimate, 6),
              if (nzchar(r$note)) paste0(" [", r$note, "]") else ""))
  flush.console()
}

print_entry_row <- function(r) {
  cat(sprintf("N=%s embedding=%d %s: Rcpp_ComputeTE %s s, Rcpp_EstimateTE %s s, identical: %s\n",
              r$N, r$embedding, r$method, fmt(r$compute_s, 3), fmt(r$general_s, 3),
              r$identical))
  flush.console()
}

print_ksg_row <- function(r) {
  cat(sprintf("N=%s KSG %s: ours %s s (%s B/pt) %s, peer %s s %s, relative difference %s%s\n",
              r$N, r$case, fmt(r$our_s, 3), fmt(r$our_B_per_pt, 0), fmt(r$our_estimate, 12),
              fmt(r$peer_s, 3), fmt(r$peer_estimate, 12), fmt_g(r$rel_diff, 2),
              if (nzchar(r$note)) paste0(" [", r$note, "]") else ""))
  flush.console()
}

# time(N = 10^6) / time(N = 10^5) of each group among the selected rows,
# labelled by the label of the group's first row.
growth_lines <- function(seconds, sizes, selected, group, label) {
  groups <- unique(group[selected])
  vapply(groups, function(g) {
    at <- function(n) seconds[selected & group == g & sizes == size_label(n)]
    a <- at(1e5)
    b <- at(1e6)
    what <- label[selected & group == g][[1]]
    if (length(a) == 1 && length(b) == 1 && !is.na(a) && !is.na(b)) {
      sprintf("%s: time(N = 1e6) / time(N = 1e5) = %.2f", what, b / a)
    } else {
      sprintf("%s: time(N = 1e6) / time(N = 1e5) not measured (needs both N)", what)
    }
  }, "", USE.NAMES = FALSE)
}

markdown_table <- function(shown) {
  header <- paste0("| ", paste(names(shown), collapse = " | "), " |")
  rule <- paste0("|", paste(rep("---", ncol(shown)), collapse = "|"), "|")
  body <- apply(shown, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |"))
  c(header, rule, body)
}

write_markdown <- function(path, info, sections) {
  out <- paste0("- ", info)
  for (s in sections) {
    out <- c(out, "")
    if (!is.null(s$title)) out <- c(out, paste("###", s$title), "")
    out <- c(out, markdown_table(s$shown))
    if (length(s$lines)) out <- c(out, "", paste0("- ", s$lines))
  }
  writeLines(out, path)
  cat("Markdown table written to", path, "\n")
}

# bench/threads.R reads the functions above and runs nothing here.
if (!exists("orvane_bench_functions_only")) {
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) >= 1 && args[[1]] == "--child") {
    run_child(args[-1])
  } else {
    run_parent(args)
  }
}
