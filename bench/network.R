# te_network() against networks whose links are known, and what it costs. Run by
# `make bench` (BENCH_PARTS with "network"); by hand, with the package
# installed in ./lib:
#
#   R_LIBS=lib Rscript bench/network.R [--sections="truth null permutation speed"]
#       [--reps=20]
#       [--n=1000] [--max_lag=3] [--surrogates=200] [--null_reps=50]
#       [--null_phi="0.5 0.9"] [--null_theiler="0 20"] [--null_surrogate="permute"]
#       [--perm_surrogates=100]
#       [--speed_cases="10 100"] [--speed_workers="1 3"] [--speed_n=1000]
#       [--speed_surrogates=200] [--speed_max_lag=5] [--threads=] [--timeout=7200]
#       [--dir=build/bench] [--markdown=FILE]
#
# 1. truth: --reps realisations (seeds 1, 2, ...) of N = --n points of two
#    systems with known links: a linear VAR of five nodes (a -> b at lag 1,
#    b -> c at lag 2, a -> d at lag 1, d -> e at lag 1; memory on a, c and d),
#    which holds a chain (a -> b -> c, a -> d -> e) and a common driver (a of b
#    and d), and a chain of five coupled logistic maps (r = 4, x_i driven by
#    x_{i-1} at lag 1 with coupling 0.35, small dynamical noise). On each,
#    te_network(max_lag = --max_lag, n_surrogates = --surrogates, seed = the
#    realisation's) and, beside it, the bivariate te_pairwise(method = "KSG",
#    test = TRUE) at every lag from 1 to --max_lag (same surrogates and seed,
#    target embedding 1), a pair counted as found when any of its lags is
#    significant at 0.05 after Benjamini-Hochberg over all pairs and lags
#    together. Pairs (source, target) are scored against the true ones: mean
#    precision and recall over the realisations, and the false pairs per
#    realisation split by what lies behind them: a path of two or more links
#    from the source to the target (indirect), a node driving both and no path
#    between them either way (common driver), or neither (a link in reverse,
#    or none at all). For te_network also whether the true pairs found carry
#    the true lag. Every false pair of te_network is listed with its lags,
#    estimates and p-values.
# 2. null: --null_reps realisations of five independent AR(1) series of N =
#    --n points for each coefficient of --null_phi, each Theiler window of
#    --null_theiler and each surrogate kind of --null_surrogate: the share of
#    realisations with at least one link (every
#    link false; alpha 0.05, fdr = TRUE) and the mean number of false links.
#    Of a strongly autocorrelated series, the nearest neighbours of a point are
#    mostly its own neighbours in time, which a permuted copy of a candidate
#    does not have; a Theiler window of a few times the correlation time
#    leaves them out.
# 3. permutation: what the surrogates of one candidate miss, on --null_reps
#    fresh triples of independent AR(1) series (source, target, condition) for
#    each coefficient and Theiler window of the null section: the KSG estimate
#    of the source at lag 1 given the target's value and the condition,
#    against --perm_surrogates copies of the source permuted in time, as
#    te_network()'s surrogates are. The mean of observed less the mean of its
#    copies, and the share of triples with p <= 0.05 (0.05 for a fair test).
# 4. speed: te_network() on a sparse random VAR (each node 1 or 2 parents
#    among the others at lags 1 to 3, coefficients 0.3 to 0.5 of either sign,
#    memory 0.3, redrawn until stable), --speed_n points, --speed_surrogates
#    surrogates, max_lag = --speed_max_lag, on --threads threads (empty: the
#    package's default, all cores), in a child process killed after
#    --timeout seconds. A case of --speed_cases is a number of series, or
#    series:t to run the first t targets only; its time for all targets is
#    then that times series / t, marked as extrapolated. Each case runs once
#    for each number of --speed_workers: with more than 1, the targets run in
#    parallel under plan(multisession) with that many workers, which share the
#    threads (the plan's start inside the time). Beside the 100-series
#    case, the time documented for the Python network-inference toolkit on
#    100 series x 1000 points x 200 surrogates: 5.5 hours (19800 s).

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE)[[1]])), "common.R"))

option_list <- function(args) {
  opts <- list(sections = "truth null permutation speed", perm_surrogates = "100", reps = "20", n = "1000", max_lag = "3",
               surrogates = "200", null_reps = "50", null_phi = "0.5 0.9", null_theiler = "0 20",
               null_surrogate = "permute",
               speed_cases = "10 100", speed_workers = "1", speed_n = "1000", speed_surrogates = "200",
               speed_max_lag = "5", threads = "", timeout = "7200", dir = "build/bench",
               markdown = "")
  read_options(args, opts)
}

burn_in <- 500

# The five-node VAR and its true links (lags of the source).
var5_links <- data.frame(source = c("a", "b", "a", "d"), target = c("b", "c", "d", "e"),
                         lag = c(1L, 2L, 1L, 1L))

var5 <- function(n, seed) {
  set.seed(seed)
  m <- matrix(0, n + burn_in, 5)
  e <- matrix(stats::rnorm(length(m)), nrow(m))
  for (t in 3:nrow(m)) {
    m[t, 1] <- 0.5 * m[t - 1, 1] + e[t, 1]
    m[t, 2] <- 0.6 * m[t - 1, 1] + e[t, 2]
    m[t, 3] <- 0.6 * m[t - 2, 2] + 0.4 * m[t - 1, 3] + e[t, 3]
    m[t, 4] <- 0.6 * m[t - 1, 1] + 0.3 * m[t - 1, 4] + e[t, 4]
    m[t, 5] <- 0.6 * m[t - 1, 4] + e[t, 5]
  }
  m <- m[-seq_len(burn_in), ]
  colnames(m) <- letters[1:5]
  m
}

logistic_links <- data.frame(source = paste0("x", 1:4), target = paste0("x", 2:5),
                             lag = 1L)

# x_i(t + 1) = (1 - c) f(x_i(t)) + c f(x_{i-1}(t)), f(x) = 4 x (1 - x), x_1 free.
# Below a coupling of 1/2 the maps do not synchronise. The noise, reflected
# back into [0, 1], keeps an orbit from settling on a fixed point of f in
# floating point (0, or 3/4).
logistic_chain <- function(n, seed, coupling = 0.35, noise = 1e-3) {
  set.seed(seed)
  m <- matrix(0, n + burn_in, 5)
  m[1, ] <- stats::runif(5)
  f <- function(x) 4 * x * (1 - x)
  for (t in 2:nrow(m)) {
    g <- f(m[t - 1, ])
    x <- c(g[[1]], (1 - coupling) * g[-1] + coupling * g[-5]) + noise * stats::rnorm(5)
    x <- abs(x)
    m[t, ] <- ifelse(x > 1, 2 - x, x)
  }
  m <- m[-seq_len(burn_in), ]
  colnames(m) <- paste0("x", 1:5)
  m
}

null_ar <- function(n, seed, phi) {
  set.seed(seed)
  m <- matrix(0, n + burn_in, 5)
  e <- matrix(stats::rnorm(length(m)), nrow(m))
  for (t in 2:nrow(m)) m[t, ] <- phi * m[t - 1, ] + e[t, ]
  m <- m[-seq_len(burn_in), ]
  colnames(m) <- paste0("s", 1:5)
  m
}

# Whether each node reaches each other by a path of the true links: a logical
# matrix, from in rows.
reach <- function(links, nodes) {
  r <- matrix(FALSE, length(nodes), length(nodes), dimnames = list(nodes, nodes))
  r[cbind(links$source, links$target)] <- TRUE
  for (k in nodes) r <- r | outer(r[, k], r[k, ], `&`)
  r
}

# What lies behind a false pair source -> target.
false_kind <- function(source, target, links, reached) {
  direct <- paste(links$source, links$target) == paste(source, target)
  if (any(direct)) return("true")
  if (reached[source, target]) return("indirect")
  if (reached[target, source]) return("other")
  others <- setdiff(rownames(reached), c(source, target))
  if (any(reached[others, source] & reached[others, target])) return("common")
  "other"
}

# The found pairs (a logical matrix, source in rows) against the true links.
score_pairs <- function(found, links) {
  nodes <- rownames(found)
  truth <- matrix(FALSE, length(nodes), length(nodes), dimnames = list(nodes, nodes))
  truth[cbind(links$source, links$target)] <- TRUE
  diag(found) <- FALSE
  reached <- reach(links, nodes)
  hits <- which(found, arr.ind = TRUE)
  kinds <- if (nrow(hits)) {
    mapply(false_kind, nodes[hits[, 1]], nodes[hits[, 2]],
           MoreArgs = list(links = links, reached = reached))
  } else character(0)
  tp <- sum(found & truth)
  list(precision = if (sum(found)) tp / sum(found) else NA_real_, recall = tp / sum(truth),
       indirect = sum(kinds == "indirect"), common = sum(kinds == "common"),
       other = sum(kinds == "other"))
}

# The pairs found by the bivariate tests at lags 1 to max_lag: `any_lag`,
# significant at 0.05 at some lag after BH over all pairs and lags together,
# and `lag_1`, at lag 1 after BH over the pairs (te_pairwise()'s p_adjusted).
pairwise_found <- function(m, max_lag, surrogates, seed, threads) {
  tested <- lapply(seq_len(max_lag), function(u) {
    te_pairwise(m, method = "KSG", test = TRUE, n_surrogates = surrogates, seed = seed,
                lag = u, threads = threads)
  })
  p <- lapply(tested, `[[`, "p_value")
  off <- row(p[[1]]) != col(p[[1]])
  adjusted <- matrix(stats::p.adjust(unlist(lapply(p, function(x) x[off])), "BH"),
                     ncol = max_lag)
  found <- matrix(FALSE, nrow(p[[1]]), ncol(p[[1]]), dimnames = dimnames(p[[1]]))
  any_lag <- found
  any_lag[off] <- apply(adjusted <= 0.05, 1, any)
  lag_1 <- found
  lag_1[off] <- tested[[1]]$p_adjusted[off] <= 0.05
  list(any_lag = any_lag, lag_1 = lag_1)
}

elapsed <- function(expr) {
  t0 <- proc.time()[["elapsed"]]
  value <- force(expr)
  list(value = value, seconds = proc.time()[["elapsed"]] - t0)
}

# Listed links (data frames of rows of x$links and more) bound into one
# table for printing; NULL for none.
format_links <- function(parts) {
  if (!length(parts)) return(NULL)
  links <- do.call(rbind, parts)
  for (name in c("te", "p_value", "omnibus_p_adjusted")) links[[name]] <- fmt(links[[name]], 4)
  rownames(links) <- NULL
  links
}

mean_of <- function(rows, name) mean(vapply(rows, `[[`, numeric(1), name), na.rm = TRUE)

truth_section <- function(o, threads) {
  systems <- list(
    list(name = "VAR, 5 nodes", make = var5, links = var5_links),
    list(name = "logistic chain, 5 maps", make = logistic_chain, links = logistic_links),
    list(name = "logistic chain, dynamical noise 0.05",
         make = function(n, seed) logistic_chain(n, seed, coupling = 0.3, noise = 0.05),
         links = logistic_links))
  reps <- as.integer(o$reps)
  n <- as.integer(o$n)
  max_lag <- as.integer(o$max_lag)
  surrogates <- as.integer(o$surrogates)
  rows <- list()
  false_links <- list()
  for (s in systems) {
    net <- list()
    pair <- list()
    pair_1 <- list()
    lag_has <- lag_only <- lag_of <- 0
    seconds <- c(network = 0, pairwise = 0)
    for (rep in seq_len(reps)) {
      m <- s$make(n, rep)
      r <- elapsed(te_network(m, max_lag = max_lag, n_surrogates = surrogates, seed = rep,
                              threads = threads))
      seconds[["network"]] <- seconds[["network"]] + r$seconds
      x <- r$value
      net[[rep]] <- score_pairs(x$adjacency, s$links)
      for (i in seq_len(nrow(s$links))) {
        l <- s$links[i, ]
        lags <- x$links$lag[x$links$source == l$source & x$links$target == l$target]
        if (!length(lags)) next
        lag_of <- lag_of + 1
        lag_has <- lag_has + (l$lag %in% lags)
        lag_only <- lag_only + identical(as.integer(lags), l$lag)
      }
      true_pair <- paste(x$links$source, x$links$target) %in%
        paste(s$links$source, s$links$target)
      if (any(!true_pair)) {
        bad <- x$links[!true_pair, ]
        reached <- reach(s$links, colnames(m))
        bad$kind <- mapply(false_kind, bad$source, bad$target,
                           MoreArgs = list(links = s$links, reached = reached))
        bad$omnibus_p_adjusted <- x$targets$omnibus_p_adjusted[match(bad$target,
                                                                       x$targets$target)]
        false_links[[length(false_links) + 1]] <- cbind(system = s$name, realisation = rep, bad)
      }
      p <- elapsed(pairwise_found(m, max_lag, surrogates, rep, threads))
      seconds[["pairwise"]] <- seconds[["pairwise"]] + p$seconds
      pair[[rep]] <- score_pairs(p$value$any_lag, s$links)
      pair_1[[rep]] <- score_pairs(p$value$lag_1, s$links)
      cat(sprintf(paste0("%s, realisation %d: network %d pairs (%.1f s), pairwise %d pairs ",
                         "at any lag, %d at lag 1 (%.1f s)\n"),
                  s$name, rep, sum(x$adjacency), r$seconds, sum(p$value$any_lag),
                  sum(p$value$lag_1), p$seconds))
    }
    scored <- list(net, pair, pair_1)
    methods <- c("te_network", sprintf("te_pairwise, lags 1-%d", max_lag),
                 "te_pairwise, lag 1")
    for (i in seq_along(methods)) {
      sc <- scored[[i]]
      rows[[length(rows) + 1]] <- data.frame(
        system = s$name, method = methods[[i]], precision = fmt(mean_of(sc, "precision"), 3),
        recall = fmt(mean_of(sc, "recall"), 3),
        false_indirect = fmt(mean_of(sc, "indirect"), 2),
        false_common_driver = fmt(mean_of(sc, "common"), 2),
        false_other = fmt(mean_of(sc, "other"), 2),
        true_lag_found = if (i == 1 && lag_of) {
          sprintf("%.3f (only it: %.3f)", lag_has / lag_of, lag_only / lag_of)
        } else "",
        seconds_each = if (i < 3) fmt(seconds[[i]] / reps, 1) else "",
        stringsAsFactors = FALSE)
    }
  }
  list(table = do.call(rbind, rows), falses = format_links(false_links))
}

null_section <- function(o, threads) {
  reps <- as.integer(o$null_reps)
  n <- as.integer(o$n)
  rows <- list()
  falses <- list()
  cases <- expand.grid(phi = as.numeric(words(o$null_phi)),
                       theiler = as.integer(words(o$null_theiler)),
                       surrogate = words(o$null_surrogate), stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    phi <- cases$phi[[i]]
    theiler <- cases$theiler[[i]]
    surrogate <- cases$surrogate[[i]]
    counts <- integer(reps)
    targets_hit <- integer(reps)
    for (rep in seq_len(reps)) {
      x <- te_network(null_ar(n, rep, phi), max_lag = as.integer(o$max_lag),
                      n_surrogates = as.integer(o$surrogates), alpha = 0.05, fdr = TRUE,
                      theiler = theiler, surrogate = surrogate, seed = rep,
                      threads = threads)
      counts[[rep]] <- nrow(x$links)
      targets_hit[[rep]] <- length(unique(x$links$target))
      if (nrow(x$links)) {
        falses[[length(falses) + 1]] <- cbind(
          AR_coefficient = phi, theiler = theiler, surrogate = surrogate, realisation = rep,
          x$links,
          omnibus_p_adjusted = x$targets$omnibus_p_adjusted[match(x$links$target,
                                                                  x$targets$target)])
        cat(sprintf("null phi %g, theiler %d, %s, realisation %d: %s\n", phi, theiler,
                    surrogate, rep,
                    paste(sprintf("%s -> %s lag %d (p %.4f)", x$links$source, x$links$target,
                                  x$links$lag, x$links$p_value), collapse = "; ")))
      }
    }
    fwer <- mean(counts > 0)
    # The binomial standard error of the share, for reading it against 0.05.
    rows[[length(rows) + 1]] <- data.frame(
      AR_coefficient = phi, theiler = theiler, surrogate = surrogate, realisations = reps,
      with_a_false_link = sprintf("%.3f (+/- %.3f)", fwer, sqrt(fwer * (1 - fwer) / reps)),
      targets_with_a_false_link = fmt(sum(targets_hit) / (reps * ncol(null_ar(10, 1, phi))),
                                      3),
      false_links_mean = fmt(mean(counts), 3), stringsAsFactors = FALSE)
    cat(sprintf(paste0("null phi %g, theiler %d, %s: %d of %d realisations with a false link, ",
                       "%.3f false links each\n"), phi, theiler, surrogate, sum(counts > 0),
                reps, mean(counts)))
  }
  list(table = do.call(rbind, rows), falses = format_links(falses))
}

permutation_section <- function(o, threads) {
  reps <- as.integer(o$null_reps)
  n <- as.integer(o$n)
  surrogates <- as.integer(o$perm_surrogates)
  cases <- expand.grid(phi = as.numeric(words(o$null_phi)),
                       theiler = as.integer(words(o$null_theiler)))
  rows <- list()
  for (i in seq_len(nrow(cases))) {
    phi <- cases$phi[[i]]
    theiler <- cases$theiler[[i]]
    runs <- vapply(seq_len(reps), function(rep) {
      m <- null_ar(n, rep, phi)
      estimate <- function(source) {
        transfer_entropy(source, m[, 2], method = "KSG", lag = 1, condition = list(m[, 3]),
                         theiler = theiler, threads = threads)$estimate
      }
      observed <- estimate(m[, 1])
      set.seed(rep)
      copies <- vapply(seq_len(surrogates), function(j) estimate(sample(m[, 1])), numeric(1))
      c(observed - mean(copies), (1 + sum(copies >= observed)) / (1 + surrogates))
    }, numeric(2))
    rows[[length(rows) + 1]] <- data.frame(
      AR_coefficient = phi, theiler = theiler, triples = reps,
      observed_less_copies = fmt(mean(runs[1, ]), 4),
      sd = fmt(stats::sd(runs[1, ]), 4), share_p_at_most_0.05 = fmt(mean(runs[2, ] <= 0.05), 3),
      stringsAsFactors = FALSE)
    cat(sprintf("permutation phi %g, theiler %d: observed less copies %.4f, p <= 0.05 in %.3f\n",
                phi, theiler, mean(runs[1, ]), mean(runs[2, ] <= 0.05)))
  }
  do.call(rbind, rows)
}

# A sparse random VAR: each node 1 or 2 parents among the others at lags 1 to
# 3, coefficients 0.3 to 0.5 of random sign, memory 0.3 at lag 1; redrawn
# until its companion matrix has a spectral radius below 0.95.
sparse_var <- function(n_series, n, seed) {
  set.seed(seed)
  repeat {
    links <- do.call(rbind, lapply(seq_len(n_series), function(j) {
      parents <- sample(setdiff(seq_len(n_series), j), sample(1:2, 1))
      data.frame(source = parents, target = j, lag = sample(1:3, length(parents), TRUE),
                 coef = stats::runif(length(parents), 0.3, 0.5) *
                   sample(c(-1, 1), length(parents), TRUE))
    }))
    a <- array(0, c(n_series, n_series, 3))
    for (j in seq_len(n_series)) a[j, j, 1] <- 0.3
    a[cbind(links$target, links$source, links$lag)] <- links$coef
    companion <- matrix(0, 3 * n_series, 3 * n_series)
    companion[seq_len(n_series), ] <- cbind(a[, , 1], a[, , 2], a[, , 3])
    companion[n_series + seq_len(2 * n_series), seq_len(2 * n_series)] <- diag(2 * n_series)
    if (max(Mod(eigen(companion, only.values = TRUE)$values)) < 0.95) break
  }
  m <- matrix(0, n + burn_in, n_series)
  e <- matrix(stats::rnorm(length(m)), nrow(m))
  for (t in 4:nrow(m)) {
    m[t, ] <- a[, , 1] %*% m[t - 1, ] + a[, , 2] %*% m[t - 2, ] + a[, , 3] %*% m[t - 3, ] +
      e[t, ]
  }
  m <- m[-seq_len(burn_in), ]
  colnames(m) <- paste0("v", seq_len(n_series))
  links$source <- colnames(m)[links$source]
  links$target <- colnames(m)[links$target]
  list(data = m, links = links)
}

speed_case <- function(w) {
  v <- as.integer(strsplit(w, ":")[[1]])
  list(series = v[[1]], targets = if (length(v) > 1) v[[2]] else v[[1]])
}

# te_network() in a child process on the series saved in `data`; its seconds
# and result saved to `out`.
network_child <- function(data, lib, o, targets, threads, out, workers = 1L) {
  code <- sprintf(paste0(
    "suppressPackageStartupMessages(library(Orvane, lib.loc = %s)); m <- readRDS(%s); ",
    "t0 <- proc.time()[['elapsed']]; ",
    if (workers > 1) sprintf("future::plan(future::multisession, workers = %d); ", workers)
    else "",
    "r <- te_network(m, max_lag = %d, n_surrogates = %d, seed = 1, targets = %s%s); ",
    "s <- proc.time()[['elapsed']] - t0; saveRDS(list(seconds = s, result = r), %s)"),
    deparse(lib), deparse(data), as.integer(o$speed_max_lag), as.integer(o$speed_surrogates),
    deparse(targets), if (is.null(threads)) "" else sprintf(", threads = %d", threads),
    deparse(out))
  r <- run_timed(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)),
                 as.numeric(o$timeout), env = sprintf("R_LIBS=%s", lib))
  if (r$state != "ok") return(list(seconds = NA, result = NULL, note = r$state))
  c(readRDS(out), note = "")
}

speed_section <- function(o, threads, used_threads) {
  lib <- normalizePath(dirname(find.package("Orvane")))
  n <- as.integer(o$speed_n)
  rows <- list()
  cases <- expand.grid(case = words(o$speed_cases), workers = as.integer(words(o$speed_workers)),
                       stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    case <- speed_case(cases$case[[i]])
    workers <- cases$workers[[i]]
    v <- sparse_var(case$series, n, 1)
    data <- file.path(o$dir, sprintf("network_var_%d_%d.rds", case$series, n))
    saveRDS(v$data, data)
    targets <- seq_len(min(case$targets, case$series))
    r <- network_child(data, lib, o, targets, threads,
                       file.path(o$dir, sprintf("network_speed_%d.rds", case$series)), workers)
    partial <- length(targets) < case$series
    all_seconds <- r$seconds * case$series / length(targets)
    truth <- v$links[v$links$target %in% colnames(v$data)[targets], ]
    true_pairs <- unique(paste(truth$source, truth$target))
    found <- if (is.null(r$result)) character(0) else {
      unique(paste(r$result$links$source, r$result$links$target))
    }
    reference <- if (case$series == 100 && n == 1000 &&
                     as.integer(o$speed_surrogates) == 200) 19800 else NA
    rows[[length(rows) + 1]] <- data.frame(
      case = sprintf("%d series x %d points, %s surrogates", case$series, n, o$speed_surrogates),
      targets_run = length(targets), workers = workers, seconds = fmt(r$seconds, 1),
      all_targets_seconds = paste0(fmt(all_seconds, 0), if (partial) " (extrapolated)" else ""),
      pairs_found = length(found), true_pairs = length(true_pairs),
      true_found = sum(found %in% true_pairs),
      toolkit_seconds = if (is.na(reference)) "" else fmt(reference, 0),
      toolkit_over_ours = if (is.na(reference)) "" else fmt(reference / all_seconds, 1),
      note = r$note, stringsAsFactors = FALSE)
    cat(sprintf(paste0("speed %d series, %d of the targets, %d worker(s): %.1f s on %d ",
                       "threads (%s s for all); %d pairs found, %d true pairs, %d of them ",
                       "found%s\n"),
                case$series, length(targets), workers, r$seconds, used_threads,
                fmt(all_seconds, 0),
                length(found), length(true_pairs), sum(found %in% true_pairs),
                if (nzchar(r$note)) paste0(" (", r$note, ")") else ""))
  }
  do.call(rbind, rows)
}

run_network_bench <- function(args) {
  o <- option_list(args)
  dir.create(o$dir, showWarnings = FALSE, recursive = TRUE)
  o$dir <- normalizePath(o$dir)
  suppressPackageStartupMessages(library(Orvane))
  threads <- if (nzchar(o$threads)) as.integer(o$threads) else NULL
  used_threads <- if (is.null(threads)) Orvane:::check_threads(NULL) else threads
  wanted <- words(o$sections)
  out <- c("## Network inference", "", paste0("- ", machine_lines()),
           sprintf("- te_network() and te_pairwise() on %d threads", used_threads))
  if ("truth" %in% wanted) {
    t <- truth_section(o, threads)
    out <- c(out, "", sprintf(paste0(
      "### Known networks (%s realisations, N = %s, max_lag = %s, %s surrogates)"),
      o$reps, o$n, o$max_lag, o$surrogates), "", markdown_table(t$table), "",
      paste0("Mean over the realisations (precision over those with a pair found); false ",
             "links are pairs per realisation. te_pairwise: KSG, target embedding 1, at ",
             "lags 1 to ", o$max_lag, ", a pair found when any lag has a BH-adjusted ",
             "p-value <= 0.05 (BH over all pairs and lags; its seconds are for all lags), ",
             "or at lag 1 alone (BH over the pairs). true_lag_found: the share of the true ",
             "pairs found whose lags include the true one (and are only it)."))
    if (!is.null(t$falses)) {
      out <- c(out, "", "False links of te_network():", "", markdown_table(t$falses))
    }
  }
  if ("null" %in% wanted) {
    z <- null_section(o, threads)
    out <- c(out, "", sprintf(paste0(
      "### No links: five independent AR(1) series (N = %s, max_lag = %s, %s surrogates, ",
      "alpha = 0.05, fdr = TRUE)"), o$n, o$max_lag, o$surrogates), "",
      markdown_table(z$table))
    if (!is.null(z$falses)) out <- c(out, "", "The links found:", "", markdown_table(z$falses))
  }
  if ("permutation" %in% wanted) {
    out <- c(out, "", sprintf(paste0(
      "### One candidate against its permuted copies: independent AR(1) triples ",
      "(N = %s, %s permutations)"), o$n, o$perm_surrogates), "",
      markdown_table(permutation_section(o, threads)))
  }
  if ("speed" %in% wanted) {
    out <- c(out, "", sprintf(paste0(
      "### Speed: sparse random VAR, max_lag = %s, %s threads"), o$speed_max_lag,
      used_threads), "", markdown_table(speed_section(o, threads, used_threads)))
  }
  writeLines(out)
  if (nzchar(o$markdown)) writeLines(out, o$markdown)
}

run_network_bench(commandArgs(trailingOnly = TRUE))
