# embedding = "auto" and lag = "auto": the target's past chosen from the
# target alone, by the greedy selection te_network() makes for a target, and
# the source lag chosen as the one of largest transfer entropy (with
# surrogates that take the largest value over the same lags).

# The surrogates and level of each round of the target-past selection. A
# failing round stops after a quarter of its surrogates (see
# candidate_values()), so most of the cost is in the rounds that pass.
past_surrogates <- 49L
past_alpha <- 0.05

# The checked `embedding`, `lag`, `max_embedding` and `max_lag` of
# te_settings(); a maximum NULL is one not given, 5.
check_auto <- function(embedding, lag, max_embedding, max_lag, target_delay) {
  given <- c(max_embedding = !is.null(max_embedding), max_lag = !is.null(max_lag))
  if (is.null(max_embedding)) max_embedding <- 5L
  if (is.null(max_lag)) max_lag <- 5L
  auto <- function(value, name, what) {
    if (identical(value, "auto")) return(TRUE)
    if (is.character(value)) {
      abort("`", name, "` must be a positive whole number, not ", describe(value),
            " (or \"auto\", to choose ", what, ").")
    }
    FALSE
  }
  out <- list(embedding = embedding, lag = lag, max_embedding = NULL, max_lag = NULL)
  if (auto(embedding, "embedding", "the target's past")) {
    out$max_embedding <- check_whole(max_embedding, "max_embedding")
    if (!identical(target_delay, 1) && !identical(target_delay, 1L)) {
      abort("`target_delay` applies to a given `embedding`; with `embedding = \"auto\"` the ",
            "lags of the target's past are chosen from 1 to `max_embedding`.")
    }
  } else {
    if (given[["max_embedding"]]) {
      abort("`max_embedding` applies only with `embedding = \"auto\"`.")
    }
    out$embedding <- check_whole(embedding, "embedding")
  }
  if (auto(lag, "lag", "the lag")) {
    out$max_lag <- check_whole(max_lag, "max_lag")
  } else {
    if (given[["max_lag"]]) abort("`max_lag` applies only with `lag = \"auto\"`.")
    out$lag <- check_whole(lag, "lag")
  }
  out
}

is_auto <- function(value) identical(value, "auto")

# The settings of the checks made before the choice: every lag that may be
# chosen is within reach.
widest_settings <- function(settings) {
  if (is_auto(settings$embedding)) settings$embedding <- settings$max_embedding
  if (is_auto(settings$lag)) settings$lag <- settings$max_lag
  settings
}

# The lags of the target's past (a sorted integer vector starting at 1) chosen
# from the prepared target (a list of trials): lag 1, then greedily the lag
# from 2 to max_embedding with the largest conditional mutual information
# ("KSG") with the target's next value given the lags taken so far, while it
# passes the maximum-statistic test against permutations of the target. The
# permutations come from a stream of `noise_seed`, so the same call chooses
# the same lags, and the caller's random-number state is left as it was.
select_target_past <- function(target, settings, threads) {
  if (settings$max_embedding < 2) return(1L)
  # "Gaussian" chooses by its own (linear) estimate, on its series without noise.
  ksg <- te_settings(method = if (settings$method == "Gaussian") "Gaussian" else "KSG",
                     k = settings$k,
                     theiler = if (settings$method == "KSG") settings$theiler else 0,
                     na = settings$na)
  plan <- list(n_surrogates = past_surrogates, alpha = past_alpha,
               trial_lengths = lengths(target), surrogate = "permute", swap_trials = FALSE)
  stream <- with_seed(settings$noise_seed, estimate_streams(1L))[[1]]
  ctx <- list(series = list(target), settings = ksg, plan = plan, threads = threads,
              stream = new_stream(stream), step = function(what) NULL)
  z <- data.frame(series = integer(0), lag = integer(0), kind = character(0))
  z <- include_greedily(ctx, 1L, data.frame(series = 1L, lag = 2:settings$max_embedding), z,
                        "target", "target past")
  sort(c(1L, as.integer(z$lag)))
}

# The lags of a given target past: 1, 1 + kt, ...
given_past <- function(settings) {
  1L + (seq_len(settings$embedding) - 1L) * settings$target_delay
}

# The embedding that holds lags 1..e of `past`, and the lags beyond it. The
# methods without conditions take lags 1 to the largest chosen, which hold
# them all; "KSG" takes the lags beyond the first gap as conditions on the
# target's own series.
split_past <- function(past, method) {
  if (method != "KSG") return(list(embedding = max(past), extra = integer(0)))
  e <- sum(past == seq_along(past))
  list(embedding = e, extra = past[-seq_len(e)])
}

# The target past of `settings` chosen (embedding "auto") or as given: a list
# of `settings` as the result shows them (embedding, target_past), `run`, the
# settings of the native calls (with the conditions of the extra lags), and
# `prepared` and `input` with the target's series as those conditions.
choose_target_past <- function(prepared, input, settings, target_label, threads) {
  if (!is_auto(settings$embedding)) {
    settings$target_past <- given_past(settings)
    return(list(settings = settings, run = settings, prepared = prepared, input = input))
  }
  past <- select_target_past(prepared$target, settings, threads)
  parts <- split_past(past, settings$method)
  settings$embedding <- parts$embedding
  settings$target_past <- if (settings$method == "KSG") past else seq_len(parts$embedding)
  run <- add_past_conditions(settings, parts$extra)
  if (length(parts$extra)) {
    extra <- rep(list(prepared$target), length(parts$extra))
    names(extra) <- paste0(target_label, " at lag ", parts$extra)
    prepared$conditions <- c(prepared$conditions, extra)
    prepared$names <- c(prepared$names, names(extra))
    input$conditions <- c(input$conditions,
                          stats::setNames(rep(list(input$target), length(extra)), names(extra)))
  }
  list(settings = settings, run = run, prepared = prepared, input = input)
}

# The native settings with one condition per lag of `extra` (the target's
# series, one value at that lag) after those given.
add_past_conditions <- function(settings, extra) {
  m <- length(extra)
  if (!m) return(settings)
  settings$condition_embedding <- c(settings$condition_embedding, rep(1L, m))
  settings$condition_delay <- c(settings$condition_delay, rep(1L, m))
  settings$condition_lag <- c(settings$condition_lag, as.integer(extra))
  settings
}

# The lags an estimate is made at.
scanned_lags <- function(settings) {
  if (is_auto(settings$lag)) seq_len(settings$max_lag) else settings$lag
}

# `estimate_at(u)` for every scanned lag, from one random-number state: with
# `same_draws`, each lag's surrogates are drawn from the state the first lag
# started from, and the state ends as after one lag.
over_lags <- function(lags, estimate_at, same_draws = FALSE) {
  env <- globalenv()
  if (same_draws && length(lags) > 1) {
    if (!exists(".Random.seed", envir = env, inherits = FALSE)) stats::runif(1)
    state <- get(".Random.seed", envir = env, inherits = FALSE)
  }
  lapply(seq_along(lags), function(i) {
    if (same_draws && i > 1) assign(".Random.seed", state, envir = env)
    estimate_at(lags[[i]])
  })
}

# The transfer entropy at every scanned lag, as a result keeps it.
new_lag_scan <- function(lags, estimates, n_points, unit) {
  structure(data.frame(lag = as.integer(lags), estimate = estimates,
                       n_points = as.integer(n_points)),
            unit = unit, class = c("orvane_lag_scan", "data.frame"))
}

# The lines of a result's print that say what was chosen.
format_chosen <- function(x) {
  c(if (!is.null(x$max_embedding)) {
    paste0("  target past chosen from lags 1 to ", x$max_embedding, ": ",
           paste(x$target_past, collapse = ", "))
  },
  if (!is.null(x$max_lag)) {
    paste0("  source lag chosen from 1 to ", x$max_lag, ": ", x$lag, " (largest estimate)")
  })
}

#' Plot the transfer entropy at every lag scanned
#'
#' For the `lag_scan` of a result of [transfer_entropy()] or [te_test()] with
#' `lag = "auto"`: the estimate at each lag scanned, with the chosen lag (the
#' largest estimate) marked.
#'
#' @param x The `lag_scan` of a result, an `"orvane_lag_scan"` data frame.
#' @param main,xlab,ylab The title and the axis labels; `NULL` chooses them.
#' @param ... Passed on to [graphics::plot.default()].
#' @return `x`, invisibly.
#' @examples
#' set.seed(1)
#' cause <- rnorm(1000)
#' effect <- c(0, 0, 0, 0.8 * cause[1:997]) + rnorm(1000, sd = 0.5)
#' te <- transfer_entropy(cause, effect, method = "KSG", lag = "auto")
#' plot(te$lag_scan)
#' @export
plot.orvane_lag_scan <- function(x, main = NULL, xlab = NULL, ylab = NULL, ...) {
  best <- which.max(x$estimate)
  if (is.null(main)) main <- paste0("Transfer entropy by source lag (chosen: ", x$lag[[best]], ")")
  if (is.null(xlab)) xlab <- "source lag"
  if (is.null(ylab)) ylab <- paste0("estimate (", attr(x, "unit"), ")")
  args <- utils::modifyList(list(x = x$lag, y = x$estimate, type = "b", pch = 16,
                                 main = main, xlab = xlab, ylab = ylab, xaxt = "n"),
                            list(...))
  do.call(graphics::plot, args)
  graphics::axis(1, at = x$lag)
  graphics::abline(h = 0, col = "grey70")
  graphics::points(x$lag[[best]], x$estimate[[best]], pch = 1, cex = 2.2, col = "firebrick",
                   lwd = 2)
  invisible(x)
}

# te_pairwise() with embedding or lag "auto": each target's past chosen once
# (from that target alone), and each pair estimated at every scanned lag in a
# call of its own, so that a pair's surrogates are those of te_test() with the
# same seed. Returns the values of run_estimates() (the largest over the lags,
# observed and of each surrogate), and the chosen target pasts, lags and scan.
pairwise_auto <- function(prepared, pairs, conditions, settings, test, names, threads) {
  m <- length(prepared)
  series <- names(prepared)
  pasts <- lapply(prepared, function(target) {
    if (is_auto(settings$embedding)) select_target_past(target, settings, threads) else {
      given_past(settings)
    }
  })
  lags <- scanned_lags(settings)
  scan <- array(NA_real_, c(m, m, length(lags)),
                dimnames = list(source = series, target = series, lag = lags))
  chosen <- matrix(NA_integer_, m, m, dimnames = list(source = series, target = series))
  values <- vector("list", nrow(pairs))
  for (p in seq_len(nrow(pairs))) {
    j <- pairs[p, 2]
    run <- settings
    extra <- integer(0)
    if (is_auto(settings$embedding)) {
      parts <- split_past(pasts[[j]], settings$method)
      run$embedding <- parts$embedding
      extra <- parts$extra
      run <- add_past_conditions(run, extra)
    }
    given <- c(conditions[[p]], rep(j, length(extra)))
    by_lag <- do.call(rbind, over_lags(lags, function(u) {
      run$lag <- u
      run_estimates(prepared, pairs[p, , drop = FALSE], list(given), run, test, names,
                    threads)[[1]]
    }, same_draws = !is.null(test) && is.null(test$seed)))
    scan[pairs[p, 1], j, ] <- by_lag[, 1]
    best <- which.max(by_lag[, 1])
    chosen[pairs[p, 1], j] <- if (length(best)) lags[[best]] else NA_integer_
    values[[p]] <- if (any(!is.finite(by_lag))) {
      by_lag[cbind(pmax(1L, apply(!is.finite(by_lag), 2, which.max)), seq_len(ncol(by_lag)))]
    } else {
      apply(by_lag, 2, max)
    }
  }
  if (!is_auto(settings$embedding)) pasts <- NULL
  list(values = values, target_past = pasts, lag = if (is_auto(settings$lag)) chosen,
       lag_scan = if (is_auto(settings$lag)) scan)
}

# The pairwise result with what "auto" chose.
add_pairwise_auto <- function(out, auto) {
  if (!is.null(auto$target_past)) {
    out$target_past <- auto$target_past
    out$embedding <- "auto"
  }
  if (!is.null(auto$lag)) {
    out$lag <- auto$lag
    out$lag_scan <- auto$lag_scan
  }
  out
}

# The lines of a pairwise print that say what was chosen.
format_pairwise_chosen <- function(x) {
  c(if (!is.null(x$target_past)) {
    paste0("target past chosen from lags 1 to ", x$max_embedding, ": ",
           paste0(names(x$target_past), " ",
                  vapply(x$target_past, paste, "", collapse = ", "), collapse = "; "))
  },
  if (is.matrix(x$lag)) {
    c(paste0("source lags chosen from 1 to ", x$max_lag, " (largest estimate)"),
      format_square(x$lag, 1, ifelse(is.na(x$lag), "NA", as.character(x$lag))))
  })
}
