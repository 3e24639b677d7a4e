# The Gaussian (linear) estimator: the calibration of its analytic null, its
# speed, and its agreement with least squares. Run by `make bench`
# (BENCH_PARTS with "analytic"); by hand, with the package installed in ./lib:
#
#   R_LIBS=lib Rscript bench/analytic.R
#       [--sections="calibration symbols speed agreement"]
#       [--reps=500] [--calib_n="50 500"] [--phi=0.5] [--speed_n="1e6 1e7"]
#       [--threads="1 15"] [--dir=build/bench] [--markdown=FILE]
#
# 1. calibration: --reps pairs of independent AR(1) series (coefficient --phi)
#    of each length in --calib_n (seeds 1, 2, ...); te_test(method =
#    "Gaussian", null = "analytic") at embedding 1 and at embedding 2 with
#    source_embedding 2: the share with p <= 0.05 and its 95 % Clopper-Pearson
#    interval.
# 1b. symbols: the same for the chi-squared null of "discrete" (independent
#    fair coins; independent AR(1) series in quantile bins 33/67) and of
#    "ordinal" (patterns of 3 values of independent AR(1) series), at the
#    lengths of --calib_n times 4 (these nulls have many more degrees of
#    freedom), embedding 1.
# 2. speed: one estimate of a coupled AR(1) pair of each length in --speed_n
#    on each number of --threads: the seconds of the native call (the fastest
#    of 3) and of transfer_entropy() as a whole (once).
# 3. agreement: the largest relative difference between the estimate and
#    1/2 log(RSS ratio) of lm.fit over a table of settings (histories,
#    delays, lags, a condition, trials, points left out at missing values).

library(Orvane)

option_list <- function(args) {
  opts <- list(sections = "calibration symbols speed agreement", reps = "500", calib_n = "50 500",
               phi = "0.5", speed_n = "1e6 1e7", threads = "1 15", dir = "build/bench",
               markdown = "")
  for (a in args) {
    kv <- regmatches(a, regexec("^--([a-z_]+)=(.*)$", a))[[1]]
    if (length(kv) == 3) opts[[kv[2]]] <- kv[3]
  }
  opts
}
opts <- option_list(commandArgs(trailingOnly = TRUE))
words <- function(s) strsplit(trimws(s), "[ ,]+")[[1]]
sections <- words(opts$sections)
out <- character()
say <- function(...) {
  line <- paste0(...)
  cat(line, "\n", sep = "")
  out <<- c(out, line)
}

ar1 <- function(n, phi) as.numeric(stats::filter(rnorm(n), phi, method = "recursive"))

if ("calibration" %in% sections) {
  reps <- as.integer(opts$reps)
  phi <- as.numeric(opts$phi)
  say("### False positives of te_test(method = \"Gaussian\", null = \"analytic\") on ",
      "independent AR(1) pairs (coefficient ", phi, ", ", reps, " repetitions, alpha 0.05)")
  say("")
  say("| N | embedding | source_embedding | df | rejected at 0.05 | 95 % interval |")
  say("|---|---|---|---|---|---|")
  for (n in as.integer(words(opts$calib_n))) {
    for (e in 1:2) {
      p <- vapply(seq_len(reps), function(i) {
        set.seed(i)
        x <- ar1(n, phi)
        y <- ar1(n, phi)
        te_test(y, x, method = "Gaussian", null = "analytic", embedding = e,
                source_embedding = e)$p_value
      }, numeric(1))
      k <- sum(p <= 0.05)
      ci <- stats::binom.test(k, reps)$conf.int
      say("| ", n, " | ", e, " | ", e, " | ", e, " | ", sprintf("%.3f", k / reps), " (", k,
          "/", reps, ") | ", sprintf("%.3f to %.3f", ci[1], ci[2]), " |")
    }
  }
  say("")
}

if ("symbols" %in% sections) {
  reps <- as.integer(opts$reps)
  phi <- as.numeric(opts$phi)
  say("### False positives of te_test(null = \"analytic\") of the symbolic methods on ",
      "independent pairs (", reps, " repetitions, alpha 0.05, embedding 1)")
  say("")
  say("| data | method | N | median df | rejected at 0.05 | 95 % interval |")
  say("|---|---|---|---|---|---|")
  kinds <- list(
    list(data = "fair coins", method = "discrete", draw = function(n) rbinom(n, 1, 0.5),
         args = list()),
    list(data = paste0("AR(1) ", phi, ", quantiles 33/67"), method = "discrete",
         draw = function(n) ar1(n, phi), args = list(quantiles = c(33, 67))),
    list(data = paste0("AR(1) ", phi, ", patterns of 3"), method = "ordinal",
         draw = function(n) ar1(n, phi), args = list(pattern = 3)))
  for (kind in kinds) {
    for (n in 4L * as.integer(words(opts$calib_n))) {
      runs <- lapply(seq_len(reps), function(i) {
        set.seed(i)
        x <- kind$draw(n)
        y <- kind$draw(n)
        test <- do.call(te_test, c(list(y, x, method = kind$method, null = "analytic"),
                                   kind$args))
        c(test$p_value, test$df)
      })
      p <- vapply(runs, `[[`, numeric(1), 1)
      df <- vapply(runs, `[[`, numeric(1), 2)
      k <- sum(p <= 0.05)
      ci <- stats::binom.test(k, reps)$conf.int
      say("| ", kind$data, " | ", kind$method, " | ", n, " | ", stats::median(df), " | ",
          sprintf("%.3f", k / reps), " (", k, "/", reps, ") | ",
          sprintf("%.3f to %.3f", ci[1], ci[2]), " |")
    }
  }
  say("")
}

if ("speed" %in% sections) {
  say("### Speed of one \"Gaussian\" estimate (embedding 1, coupled AR(1) pair)")
  say("")
  say("| N | threads | native call (s, fastest of 3) | transfer_entropy() (s) | estimate |")
  say("|---|---|---|---|---|")
  for (n in as.numeric(words(opts$speed_n))) {
    set.seed(1)
    y <- ar1(n, 0.5)
    x <- as.numeric(stats::filter(0.3 * c(0, y[-n]) + rnorm(n), 0.5, method = "recursive"))
    for (threads in as.integer(words(opts$threads))) {
      settings <- Orvane:::native_settings(Orvane:::te_settings(method = "Gaussian"), threads)
      settings[c("condition_embedding", "condition_delay", "condition_lag")] <- list(integer(0))
      native <- min(vapply(1:3, function(i) {
        system.time(Orvane:::call_general(list(x), list(y), list(), settings))[["elapsed"]]
      }, numeric(1)))
      whole <- system.time(te <- transfer_entropy(y, x, method = "Gaussian",
                                                  threads = threads))[["elapsed"]]
      say("| ", format(n, scientific = TRUE), " | ", threads, " | ", sprintf("%.3f", native),
          " | ", sprintf("%.3f", whole), " | ", sprintf("%.6f", te$estimate), " |")
    }
  }
  say("")
}

if ("agreement" %in% sections) {
  set.seed(3)
  n <- 2000
  y <- ar1(n, 0.5)
  z <- rnorm(n)
  x <- as.numeric(stats::filter(0.2 * c(0, 0, y[-(n - 1):-n]) + 0.3 * c(0, z[-n]) + rnorm(n),
                                0.6, method = "recursive"))
  hole <- function(v, at) replace(v, at, NA)
  # The points by the formula, then the two fits.
  lm_te <- function(x, y, z, e = 1, kt = 1, l = 1, ks = 1, u = 1, ce = 0, cl = 1, trials = 1) {
    cut <- split(seq_along(x), rep(seq_len(trials), each = length(x) / trials))
    rows <- do.call(rbind, lapply(cut, function(idx) {
      xs <- x[idx]; ys <- y[idx]; zs <- z[idx]
      reach <- max((e - 1) * kt, u - 1 + (l - 1) * ks, if (ce > 0) cl - 1 + (ce - 1))
      t <- seq(reach + 1, length(xs) - 1)
      cols <- function(k, at) matrix(vapply(seq_len(k) - 1, at, numeric(length(t))), length(t))
      cbind(xs[t + 1], cols(e, function(m) xs[t - m * kt]),
            cols(ce, function(m) zs[t - (cl - 1) - m]),
            cols(l, function(m) ys[t - (u - 1) - m * ks]))
    }))
    rows <- rows[stats::complete.cases(rows), , drop = FALSE]
    pz <- 1 + e + ce
    rss <- function(cols) sum(lm.fit(cbind(1, rows[, cols, drop = FALSE]), rows[, 1])$residuals^2)
    0.5 * log(rss(2:pz) / rss(2:ncol(rows)))
  }
  cases <- list(
    list(label = "unit settings", te = list(), ref = list()),
    list(label = "embedding 3, target delay 2", te = list(embedding = 3, target_delay = 2),
         ref = list(e = 3, kt = 2)),
    list(label = "source embedding 3, delay 2, lag 2",
         te = list(source_embedding = 3, source_delay = 2, lag = 2),
         ref = list(l = 3, ks = 2, u = 2)),
    list(label = "condition, embedding 2, lag 1", te = list(condition = z, condition_embedding = 2),
         ref = list(ce = 2)),
    list(label = "condition at lag 3", te = list(condition = z, condition_lag = 3),
         ref = list(ce = 1, cl = 3)),
    list(label = "4 trials, embedding 2", te = list(embedding = 2, trials = 4),
         ref = list(e = 2, trials = 4)),
    list(label = "missing values, omit_points", te = list(na = "omit_points", holes = TRUE),
         ref = list(holes = TRUE))
  )
  say("### \"Gaussian\" against lm.fit (N = ", n, ")")
  say("")
  say("| case | estimate (nats) | lm.fit 1/2 log(RSS ratio) | relative difference |")
  say("|---|---|---|---|")
  worst <- 0
  for (case in cases) {
    xx <- x; yy <- y
    if (isTRUE(case$te$holes)) {
      xx <- hole(x, c(100, 900))
      yy <- hole(y, c(5, 6, 1500))
    }
    args <- case$te[setdiff(names(case$te), c("holes", "trials"))]
    ref_args <- case$ref[setdiff(names(case$ref), "holes")]
    if (!is.null(case$te$trials)) {
      cut <- function(v) unname(split(v, rep(seq_len(case$te$trials), each = n / case$te$trials)))
      te <- do.call(transfer_entropy, c(list(cut(yy), cut(xx), method = "Gaussian"), args))
    } else {
      te <- do.call(transfer_entropy, c(list(yy, xx, method = "Gaussian"), args))
    }
    ref <- do.call(lm_te, c(list(xx, yy, z), ref_args))
    rel <- abs(te$estimate - ref) / abs(ref)
    worst <- max(worst, rel)
    say("| ", case$label, " | ", sprintf("%.15g", te$estimate), " | ", sprintf("%.15g", ref),
        " | ", sprintf("%.1e", rel), " |")
  }
  say("")
  say("Largest relative difference: ", sprintf("%.1e", worst), ".")
  say("")
}

if (nzchar(opts$markdown)) writeLines(out, opts$markdown)
