# Argument checks of the user functions. Each one stops with a message that
# names the argument and says what is wrong, before anything reaches the native
# code; the messages are pinned by snapshot tests.

abort <- function(...) stop(paste0(...), call. = FALSE)

# A short description of a value for messages: the value itself when it is one
# number, string or logical, its kind otherwise.
describe <- function(value) {
  if (is.null(value)) return("NULL")
  if (is.atomic(value) && length(value) == 1 && is.null(dim(value)) && !is.factor(value)) {
    if (is.character(value)) return(if (is.na(value)) "NA" else encodeString(value, quote = "\""))
    if (is.complex(value)) return(paste("the complex number", format(value)))
    if (is.raw(value)) return(paste("the raw byte", format(value)))
    return(format(value, digits = 15))
  }
  if (is.data.frame(value)) return("a data frame")
  if (is.matrix(value)) return(paste0("a ", typeof(value), " matrix"))
  if (!is.null(dim(value))) return(paste0("a ", typeof(value), " array"))
  if (is.factor(value)) return("a factor")
  if (is.function(value)) return("a function")
  if (is.list(value)) return(paste0("a list of length ", length(value)))
  if (is.atomic(value)) return(paste0("a ", typeof(value), " vector of length ", length(value)))
  paste0("an object of type ", typeof(value))
}

is_number <- function(value) {
  is.numeric(value) && length(value) == 1 && is.null(dim(value)) && !is.na(value)
}

# `least` 0 allows 0 too.
check_whole <- function(value, name, least = 1) {
  if (!is_number(value) || !is.finite(value) || value < least || value != round(value)) {
    abort("`", name, "` must be a ", if (least == 0) "non-negative" else "positive",
          " whole number, not ", describe(value), ".")
  }
  if (value > .Machine$integer.max) {
    abort("`", name, "` must be at most ", .Machine$integer.max, ", not ", describe(value), ".")
  }
  as.integer(value)
}

# One positive whole number, or several (one per condition).
check_wholes <- function(value, name) {
  ok <- is.numeric(value) && length(value) >= 1 && is.null(dim(value)) && !anyNA(value) &&
    all(is.finite(value)) && all(value >= 1) && all(value == round(value))
  if (!ok) {
    abort("`", name, "` must be a positive whole number, or one per condition, not ",
          describe(value), ".")
  }
  if (any(value > .Machine$integer.max)) {
    abort("`", name, "` must be at most ", .Machine$integer.max, ", not ",
          describe(value[value > .Machine$integer.max][[1]]), ".")
  }
  as.integer(value)
}

check_flag <- function(value, name) {
  if (!is.logical(value) || length(value) != 1 || is.na(value)) {
    abort("`", name, "` must be TRUE or FALSE, not ", describe(value), ".")
  }
  value
}

# The first of `choices` when `value` is the default vector itself, as
# match.arg() does, but with a message that names the argument. `aliases`
# maps further accepted spellings to their choice.
check_choice <- function(value, choices, name, aliases = character()) {
  if (identical(value, choices)) return(choices[[1]])
  accepted <- c(choices, names(aliases))
  if (is.character(value) && length(value) == 1 && !is.na(value) && value %in% accepted) {
    return(if (value %in% choices) value else aliases[[value]])
  }
  abort("`", name, "` must be one of ", paste0("\"", choices, "\"", collapse = ", "),
        "; not ", describe(value), ".")
}

# A seed: one whole number, or NULL where `null_ok`.
check_seed <- function(value, name = "seed", null_ok = TRUE) {
  if (null_ok && is.null(value)) return(NULL)
  if (!is_number(value) || !is.finite(value) || value != round(value) ||
      abs(value) > .Machine$integer.max) {
    abort("`", name, "` must be ", if (null_ok) "NULL or ", "one whole number, not ",
          describe(value), ".")
  }
  as.integer(value)
}

# The names of the arguments given through `...` ("" for an unnamed one),
# each of which must be one of `allowed`: `what` of transfer_entropy().
check_dots <- function(dots, allowed, what = "settings") {
  given <- names(dots)
  if (is.null(given)) given <- rep("", length(dots))
  bad <- given[!given %in% allowed]
  if (length(bad)) {
    shown <- if (any(bad == "")) "an unnamed argument" else paste0("`", bad[[1]], "`")
    abort("`...` takes the ", what, " of transfer_entropy() (",
          paste(allowed, collapse = ", "), "), not ", shown, ".")
  }
  given
}

check_alpha <- function(alpha) {
  if (!is_number(alpha) || !is.finite(alpha) || alpha <= 0 || alpha >= 1) {
    abort("`alpha` must be one number between 0 and 1, not ", describe(alpha), ".")
  }
  alpha
}

# The threads of the native routines: `threads` when given; otherwise the
# option Orvane.threads; otherwise the cores this R process may use, as
# parallelly::availableCores() counts them (mc.cores, cgroups,
# _R_CHECK_LIMIT_CORES_, and future's limit of 1 in its multisession and
# multicore workers), and 1 inside any other future, whose workers are many
# at once on the hosts of a plan, so that workers and threads never multiply.
check_threads <- function(threads) {
  if (!is.null(threads)) {
    return(whole_threads(threads, "`threads` must be NULL or a positive whole number"))
  }
  option <- getOption("Orvane.threads")
  if (!is.null(option)) {
    return(whole_threads(option, "The option Orvane.threads must be a positive whole number"))
  }
  if (in_future()) return(1L)
  max(1L, as.integer(parallelly::availableCores()))
}

whole_threads <- function(value, rule) {
  if (!is_number(value) || !is.finite(value) || value < 1 || value != round(value) ||
      value > .Machine$integer.max) {
    abort(rule, ", not ", describe(value), ".")
  }
  as.integer(value)
}

# Whether this code runs inside the evaluation of a future, in a worker or
# in this session: future sets the option future.startup.script to FALSE for
# as long as it evaluates one (so that futures nested in it start no startup
# script again), and puts the options back afterwards.
in_future <- function() isFALSE(getOption("future.startup.script"))

check_noise <- function(value) {
  if (!is_number(value) || !is.finite(value) || value < 0) {
    abort("`noise` must be a non-negative number (0 for none), not ", describe(value), ".")
  }
  as.double(value)
}

# Warnings for settings under which an estimate says little, given once per
# call. The thresholds: fewer than 10 * k embedded points (the k-th neighbour
# then reaches across a large part of the data, so bias and variance dominate;
# this also covers k close to the number of points); a series of fewer than 3
# distinct values (every embedded point is tied with many others, and the
# estimate rests on the noise that separates them); and for "MI_diff" with
# noise, a series of which more than 1 % of the values are tied (on the daily
# returns of EuStockMarkets, 3 to 5 % tied, drawing the noise again moves the
# estimate by up to a third of the surrogate standard deviation). "KSG" has
# its own rule on the embedded points (check_degenerate()). `series` is a
# named list of the checked series, named as in messages.
warn_settings <- function(series, settings, n_points) {
  if (symbolic_method(settings$method)) return(invisible())
  k <- settings$k
  if (n_points < 10 * k) {
    warning_once("Only ", n_points, " embedded points for k = ", k, "; with fewer than 10 * k (",
                 10 * k, ") the estimate is mostly bias and variance. Use a smaller `k` or ",
                 "longer series.")
  }
  series <- lapply(series, function(v) v[!is.na(v)])
  levels <- vapply(series, function(v) length(unique(v)), integer(1))
  few <- levels < 3
  if (any(few)) {
    warning_once(paste0(names(series)[few], " has only ", levels[few], " distinct values",
                        collapse = "; "),
                 "; nearest-neighbour estimates are made for continuous values, and on so few ",
                 "levels they rest on the noise that breaks the ties. Read the estimate with care.")
  }
  if (settings$method == "MI_diff" && settings$noise > 0) {
    tied <- vapply(series, tied_values, numeric(1))
    share <- tied / lengths(series)
    many <- !few & share > 0.01
    if (any(many)) {
      warning_once(paste0(names(series)[many], " has ", tied[many], " tied values (",
                          vapply(100 * share[many], format, "", digits = 2), " %)", collapse = "; "),
                   "; \"", settings$method, "\" on tied values rests on the noise that breaks ",
                   "the ties, so ",
                   "another `noise_seed` can move the estimate. \"Correlation\" counts ",
                   "neighbours within a radius and does not depend on it.")
    }
  }
}

# The number of values equal to another value of the series.
tied_values <- function(v) sum(duplicated(v) | duplicated(v, fromLast = TRUE))

warning_once <- function(...) warning(paste0(...), call. = FALSE)

# The number of embedded points whose target history (the space of fewest
# coordinates, so every coincidence in another space shows here too) coincides
# with that of another point. `target` is a list of trials.
history_ties <- function(target, settings) {
  reach <- point_reach(settings)
  lags <- point_offsets(settings)$target[-1]
  history <- do.call(rbind, lapply(target, function(x) {
    times <- seq(reach, length(x) - 2) + 1
    matrix(vapply(lags, function(o) x[times + o], numeric(length(times))), length(times))
  }))
  sum(duplicated(history) | duplicated(history, fromLast = TRUE))
}

# "Correlation" leaves points at distance 0 out of its sums; without noise,
# tied data are biased by that. `targets` is a named list of target series.
warn_correlation_ties <- function(targets, settings, n_points) {
  if (settings$method != "Correlation" || settings$noise > 0) return(invisible())
  ties <- vapply(targets, history_ties, numeric(1), settings = settings)
  if (any(ties > 0)) {
    warning_once("method \"Correlation\" with `noise = 0`: embedded points coincide (",
                 paste0(ties[ties > 0], " of ", n_points, " in the history of ",
                        names(targets)[ties > 0], collapse = ", "),
                 "). Points at distance 0 are left out of the correlation sums, which biases ",
                 "the estimate; keep the default `noise = 1e-8` to break the ties.")
  }
}

# The native messages about coinciding points, with a sentence that names the
# series, their tied values and the fix; added only where no noise broke the
# ties. Other errors pass unchanged.
tie_messages <- c("^Points with same coordinates", "^There is a problem in the data",
                  "^Fewer than k neighbours at a positive distance")

explain_ties <- function(error, series) {
  if (!any(vapply(tie_messages, grepl, logical(1), x = conditionMessage(error)))) stop(error)
  tied <- vapply(series, tied_values, numeric(1))
  error$message <- paste0(conditionMessage(error), " ",
                          paste0(names(series), " has ", tied, " tied values",
                                 collapse = " and "),
                          "; add noise to break the ties (`noise = 1e-8`, the default) or use ",
                          "method \"Correlation\".")
  stop(error)
}

# The embedded points of checked input as the native routine forms them, in
# columns (the predicted value, the target history, the source past, the past
# of each condition), pooled over the trials, with the trial and the time t
# (counted from 0) of each; only the points that touch no missing value.
embedded_points <- function(input, settings) {
  reach <- point_reach(settings)
  offsets <- point_offsets(settings)
  usable <- usable_points(input, settings)
  parts <- lapply(seq_along(input$target), function(r) {
    n <- length(input$target[[r]])
    if (n - 2 < reach) return(NULL)
    t <- seq(reach, n - 2)[usable[[r]]]
    series <- c(list(input$target[[r]], input$source[[r]]), lapply(input$conditions, `[[`, r))
    columns <- unlist(lapply(seq_along(series), function(i) {
      lapply(offsets[[i]], function(o) series[[i]][t + o + 1])
    }), recursive = FALSE)
    list(columns = columns, trial = rep(r, length(t)), time = t)
  })
  parts <- parts[!vapply(parts, is.null, logical(1))]
  list(columns = lapply(seq_along(parts[[1]]$columns), function(j) {
    unlist(lapply(parts, function(p) p$columns[[j]]))
  }), trial = unlist(lapply(parts, `[[`, "trial")), time = unlist(lapply(parts, `[[`, "time")))
}

# For each embedded point, the number of other points equal to it in every
# coordinate (`copies`) and the number of those outside its Theiler window of
# `theiler` steps on each side within its trial (`outside`).
coinciding <- function(points, theiler) {
  columns <- unname(points$columns)
  n <- length(columns[[1]])
  o <- do.call(order, columns)
  same <- rep(TRUE, n - 1)
  for (column in columns) {
    sorted <- column[o]
    same <- same & sorted[-1] == sorted[-n]
  }
  group <- integer(n)
  group[o] <- cumsum(c(TRUE, !same))
  size <- tabulate(group)[group]
  outside <- size - 1
  if (theiler > 0 && any(size > 1)) {
    # Keys that order the points by group, trial and time, with a gap wider
    # than the window between two runs of one group and trial.
    by <- order(group, points$trial, points$time)
    run <- cumsum(c(TRUE, diff(group[by]) != 0 | diff(points$trial[by]) != 0))
    key <- run * (max(points$time) + as.double(theiler) + 2) + points$time[by]
    within <- findInterval(key + theiler, key) - findInterval(key - theiler - 1, key)
    outside[by] <- size[by] - within
  }
  list(copies = size - 1, outside = outside)
}

# "`source` (y) has 30 tied values and `target` (x) has 38 tied values": the
# tied series among the named list `series`.
tied_text <- function(series) {
  tied <- vapply(series, tied_values, numeric(1))
  paste0(names(series)[tied > 0], " has ", tied[tied > 0], " tied values", collapse = " and ")
}

percent <- function(share) paste0(format(100 * share, digits = 2), " %")

# The checks of settings under which an estimate is a constant of the method
# or rests on the noise, on the input of one estimate: `input` holds the
# series as checked, `prepared` as the native routine gets them (see
# prepare_input()), `series` the checked series pooled over trials and named
# as in messages.
# - "KSG" with `noise = 0`: a point with at least k copies outside its window
#   has eps 0 and adds psi(k) - psi(1) whatever the data: an error.
# - "KSG" with noise: more than 10 % of the points coincide with another
#   before the noise: a warning (see tie_share_limit).
# - "Correlation" at a given radius: one that takes in every pair, or one
#   within which fewer than half of the points have a neighbour: an error.
# - A Theiler window that leaves some point fewer than 10 * k candidates: a
#   warning.
check_degenerate <- function(input, prepared, series, settings, n_points) {
  if (symbolic_method(settings$method)) return(invisible())
  series <- lapply(series, function(v) v[!is.na(v)])
  if (settings$theiler > 0) warn_theiler(embedded_points(prepared, settings), settings)
  if (settings$method == "KSG") {
    if (settings$noise == 0) {
      if (all(vapply(series, tied_values, numeric(1)) > 0)) {
        check_zero_eps(embedded_points(prepared, settings), series, settings)
      }
    } else if (all(vapply(series, tied_values, numeric(1)) > tie_share_limit * n_points)) {
      warn_ksg_ties(embedded_points(input, settings), series, settings)
    }
  }
  if (settings$method == "Correlation" && !is.null(settings$radius)) {
    check_radius(embedded_points(prepared, settings), settings)
  }
  invisible()
}

# The share of embedded points that coincide with another point before the
# noise, above which "KSG" warns. Measured over 20 values of `noise_seed`
# against the standard deviation of shift surrogates (the sampling error):
# the noise moves the estimate by less than a third of the sampling error up
# to about 10 % of such points (the daily returns of EuStockMarkets have 0.4
# to 1 %, and move by a tenth), and by 0.4 of it or more beyond (Poisson
# counts of mean 10 or less, data rounded to a fifth of their standard
# deviation or coarser, binary series).
tie_share_limit <- 0.1

check_zero_eps <- function(points, series, settings) {
  zero <- coinciding(points, settings$theiler)$outside >= settings$k
  if (!any(zero)) return(invisible())
  k <- settings$k
  abort("method \"KSG\" with `noise = 0`: ", sum(zero), " of ", length(zero),
        " embedded points (", percent(mean(zero)), ") coincide with at least k = ", k,
        " other points", if (settings$theiler > 0) " outside the Theiler window",
        ", so their eps is 0 and each adds psi(k) - psi(1) = ",
        format(digamma(k) - digamma(1), digits = 4), " nats whatever the data. ",
        tied_text(series), "; keep the default `noise = 1e-8` to break the ties.")
}

warn_ksg_ties <- function(points, series, settings) {
  tied <- coinciding(points, 0)$copies > 0
  if (mean(tied) <= tie_share_limit) return(invisible())
  warning_once(sum(tied), " of ", length(tied), " embedded points (", percent(mean(tied)),
               ") coincide with another point before the noise breaks the ties (",
               tied_text(series), "); with more than ", percent(tie_share_limit),
               " so tied, another `noise_seed` can move the \"KSG\" estimate by 0.4 of its ",
               "sampling error or more. Read it with care, or average it over several ",
               "`noise_seed`.")
}

warn_theiler <- function(points, settings) {
  w <- as.double(settings$theiler)
  k <- settings$k
  n <- length(points$time)
  # The points of a point's own trial within w steps of it, itself included.
  within <- integer(n)
  for (r in unique(points$trial)) {
    at <- which(points$trial == r)
    t <- sort(points$time[at])
    within[at] <- findInterval(points$time[at] + w, t) -
      findInterval(points$time[at] - w - 1, t)
  }
  fewest <- n - max(within)
  if (fewest >= k && fewest < 10 * k) {
    warning_once("With `theiler = ", settings$theiler, "` some embedded points have only ", fewest,
                 " candidate neighbours outside their window for k = ", k, "; with fewer ",
                 "than 10 * k (", 10 * k, ") the estimate is mostly bias and variance. Use a ",
                 "smaller `theiler` or `k`, or longer series.")
  }
}

# A radius of "Correlation" must leave pairs out and take pairs in: one at
# least the largest distance between two points makes every count n - 1 (an
# estimate of 0 whatever the data); one within which fewer than half of the
# points have a neighbour in the joint space leaves most points adding
# nothing. The share is counted on every point of up to 5000, otherwise on
# 2000 points evenly spread over them.
check_radius <- function(points, settings) {
  columns <- points$columns
  r <- settings$radius
  largest <- max(vapply(columns, function(v) diff(range(v)), numeric(1)))
  default <- "`radius = NULL` (the default, the mean distance to the k-th neighbour)"
  if (r >= largest) {
    abort("`radius` ", format(r, digits = 4), " is at least the largest distance between ",
          "two embedded points (", format(largest, digits = 3), "): every pair falls ",
          "within it, and the estimate is 0 whatever the data. Give a smaller radius, or ",
          default, ".")
  }
  n <- length(columns[[1]])
  queries <- if (n <= 5000) seq_len(n) else unique(round(seq(1, n, length.out = 2000)))
  share <- mean(neighbour_within(columns, r, queries))
  if (share < 0.5) {
    useful <- stats::median(nearest_distances(columns, queries))
    abort("`radius` ", format(r, digits = 4), " is too small: only ", percent(share),
          " of the embedded points have another point within it (in the space of the ",
          "predicted value, the target history and the source past), and the others add ",
          "nothing to the estimate. The smallest useful radius is about ",
          format(useful, digits = 3), ", within which half of the points have one; give ",
          "at least that, or ", default, ".")
  }
}

# Whether each point of `queries` has another point at a distance above 0 and
# at most `radius` (in the maximum norm), as the native radius counts take
# them; the points sorted by their first coordinate are walked outwards from
# each query as long as that coordinate alone stays within the radius.
neighbour_within <- function(columns, radius, queries) {
  is.finite(walk_neighbours(columns, queries, radius))
}

# The distance from each point of `queries` to its nearest other point at a
# distance above 0 (Inf where there is none).
nearest_distances <- function(columns, queries) walk_neighbours(columns, queries, Inf)

# The walk of neighbour_within() and nearest_distances(): for each query the
# distance to its nearest other point (above 0) if it is at most `radius`,
# Inf otherwise; with a finite radius a query stops at the first point within
# it, so the distance is then that of some point within the radius.
walk_neighbours <- function(columns, queries, radius) {
  o <- order(columns[[1]])
  sorted <- lapply(columns, function(v) v[o])
  inverse <- integer(length(o))
  inverse[o] <- seq_along(o)
  pos <- inverse[queries]
  n <- length(o)
  best <- rep(Inf, length(queries))
  for (side in c(-1L, 1L)) {
    active <- if (is.finite(radius)) which(is.infinite(best)) else seq_along(queries)
    m <- 1L
    while (length(active) > 0L) {
      at <- pos[active] + side * m
      gap <- abs(sorted[[1]][pmin(pmax(at, 1L), n)] - sorted[[1]][pos[active]])
      keep <- at >= 1L & at <= n & gap <= radius & gap < best[active]
      active <- active[keep]
      at <- at[keep]
      d <- gap[keep]
      for (v in sorted[-1]) d <- pmax(d, abs(v[at] - v[pos[active]]))
      closer <- d > 0 & d <= radius & d < best[active]
      best[active[closer]] <- d[closer]
      if (is.finite(radius)) active <- active[!closer]
      m <- m + 1L
    }
  }
  best
}

# The indices of the targets to analyse.
network_targets <- function(targets, series) {
  if (is.null(targets)) return(seq_along(series))
  if (is.character(targets) && length(targets) && !anyNA(targets)) {
    unknown <- setdiff(targets, series)
    if (length(unknown)) {
      abort("`targets` names a series that `data` does not have: \"", unknown[[1]],
            "\"; the series are ", paste0("\"", series, "\"", collapse = ", "), ".")
    }
    return(unique(match(targets, series)))
  }
  ok <- is.numeric(targets) && length(targets) && !anyNA(targets) &&
    all(targets == round(targets)) && all(targets >= 1) && all(targets <= length(series))
  if (!ok) {
    abort("`targets` must be NULL, names of columns of `data` or column numbers from 1 to ",
          length(series), ", not ", describe(targets), ".")
  }
  unique(as.integer(targets))
}
