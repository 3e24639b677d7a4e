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

# "position 4" or "positions 4, 17, 90, 91, 95, ...": the first five.
positions <- function(at) {
  shown <- paste(utils::head(at, 5), collapse = ", ")
  if (length(at) > 5) shown <- paste0(shown, ", ...")
  paste0(if (length(at) > 1) "positions " else "position ", shown)
}

# `what` is how the series is named in messages, such as "`source` (returns)".
# With `na_ok` missing values are allowed (the points that touch them are left
# out), but not a series of nothing else. `at` turns positions into text.
check_values <- function(value, what, na_ok = FALSE, at = positions) {
  missing <- which(is.na(value))
  if (length(missing) && !na_ok) {
    abort(what, " has ", length(missing), " missing value", if (length(missing) > 1) "s",
          " (NA or NaN), at ", at(missing), "; ",
          "use `na = \"omit_points\"` to leave out the points that touch them, ",
          "trim the series to a stretch without them (for example ",
          "with stats::na.omit() or stats::window()) or fill them in first.")
  }
  infinite <- which(is.infinite(value))
  if (length(infinite)) {
    abort(what, " has ", length(infinite), " infinite value", if (length(infinite) > 1) "s",
          ", at ", at(infinite), "; transfer entropy needs finite values.")
  }
  present <- if (length(missing)) value[-missing] else value
  if (length(value) && !length(present)) {
    abort(what, " has only missing values.")
  }
  if (length(present) > 1 && all(present == present[[1]])) {
    abort(what, " is constant; transfer entropy is not defined")
  }
}

# A series: a plain numeric vector (a univariate ts is one). Values that users
# often hand over by mistake get a message that says what to do instead.
check_numeric <- function(value, name) {
  if (is.data.frame(value) && ncol(value) == 1) {
    abort("`", name, "` is a data frame of one column; take the column itself with `[[`, as in ",
          "data[[\"", names(value), "\"]], not with `[`.")
  }
  kind <- if (inherits(value, "Date")) {
    "a Date vector"
  } else if (inherits(value, "POSIXt")) {
    "a date-time vector"
  } else if (is.factor(value)) {
    "a factor"
  } else if (is.character(value) && is.null(dim(value))) {
    "a character vector"
  }
  if (!is.null(kind)) {
    abort("`", name, "` is ", kind, ", not a numeric series; convert it first (as.numeric() ",
          "for numbers stored as text, as.numeric(as.character()) for a factor of numbers).")
  }
  if (!is.numeric(value) || !is.null(dim(value))) {
    abort("`", name, "` must be a numeric vector, not ", describe(value), ".")
  }
  as.double(value)
}

# Source and target, checked and paired. Two ts objects are paired by time on
# the window they share, as stats::ts.intersect() does; anything else is paired
# by position. `labels` are the deparsed arguments, for messages.
check_pair <- function(source, target, labels = c(source = "source", target = "target"),
                       na_ok = FALSE) {
  s <- check_numeric(source, "source")
  t <- check_numeric(target, "target")
  if (stats::is.ts(source) && stats::is.ts(target) && !identical(stats::tsp(source),
                                                                stats::tsp(target))) {
    fs <- stats::frequency(source)
    ft <- stats::frequency(target)
    if (!isTRUE(all.equal(fs, ft))) {
      abort("`source` and `target` are time series of different frequencies (", fs, " and ",
            ft, "); bring them to one frequency first, for example with stats::aggregate().")
    }
    both <- tryCatch(suppressWarnings(stats::ts.intersect(source, target)), error = function(e) {
      abort("`source` and `target` are time series whose times do not line up (",
            ts_span(source), " and ", ts_span(target), "); give them times on one grid first.")
    })
    if (is.null(both)) {
      abort("`source` and `target` are time series without a common time window (",
            ts_span(source), " and ", ts_span(target), ").")
    }
    s <- as.double(both[, 1])
    t <- as.double(both[, 2])
  }
  if (length(s) != length(t)) {
    abort("`source` and `target` must have the same length, not ", length(s), " and ",
          length(t), ".")
  }
  check_values(s, series_name("source", labels[["source"]]), na_ok = na_ok)
  check_values(t, series_name("target", labels[["target"]]), na_ok = na_ok)
  list(source = s, target = t)
}

# The label of an argument: the expression given for it, cut short when it is
# long (as when a function is called with the values themselves).
label_of <- function(expr) {
  text <- deparse(expr, width.cutoff = 60L, nlines = 2L)
  if (length(text) > 1 || nchar(text[[1]]) > 60) text <- paste0(substr(text[[1]], 1, 50), "...")
  text
}

# "2000(1) to 2009(12)": the times of a ts as R prints them, by period.
ts_span <- function(x) {
  at <- function(t) if (stats::frequency(x) == 1) format(t[[1]]) else paste0(t[[1]], "(", t[[2]], ")")
  paste(at(stats::start(x)), "to", at(stats::end(x)))
}

# "`source` (returns[, 1])": the argument, and what was given for it when that
# says more.
series_name <- function(argument, label) {
  named <- paste0("`", argument, "`")
  if (identical(label, argument) || !nzchar(label)) named else paste0(named, " (", label, ")")
}

check_data <- function(data, na_ok = FALSE) {
  if (is.data.frame(data)) {
    numeric <- vapply(data, is.numeric, logical(1))
    if (!all(numeric)) {
      first <- which(!numeric)[[1]]
      abort("`data` must have numeric columns only; column ", first, " (\"",
            names(data)[[first]], "\") is ", describe_column(data[[first]]), ".")
    }
    # as.matrix() of a data frame without columns is a logical matrix.
    data <- if (ncol(data)) as.matrix(data) else matrix(numeric(0), nrow(data), 0)
  }
  if (!is.matrix(data) || !is.numeric(data)) {
    abort("`data` must be a numeric matrix or a data frame of numeric columns, not ",
          describe(data), ".")
  }
  if (ncol(data) < 2) {
    abort("`data` must have at least two columns (series), not ", ncol(data), ".")
  }
  series <- colnames(data)
  if (is.null(series)) series <- rep("", ncol(data))
  unnamed <- is.na(series) | series == ""
  series[unnamed] <- paste0("V", seq_len(ncol(data)))[unnamed]
  series <- make.unique(series)
  out <- matrix(as.double(data), nrow(data), ncol(data), dimnames = list(NULL, series))
  for (j in seq_along(series)) {
    check_values(out[, j], paste0("column \"", series[[j]], "\" of `data`"), na_ok = na_ok)
  }
  out
}

describe_column <- function(value) {
  if (inherits(value, "Date")) return("a Date column")
  if (inherits(value, "POSIXt")) return("a date-time column")
  if (is.factor(value)) return("a factor")
  if (is.character(value)) return("a character column")
  describe(value)
}

# Warnings for settings under which an estimate says little, given once per
# call. The thresholds: fewer than 10 * k embedded points (the k-th neighbour
# then reaches across a large part of the data, so bias and variance dominate;
# this also covers k close to the number of points); a series of fewer than 3
# distinct values (every embedded point is tied with many others, and the
# estimate rests on the noise that separates them); and for "MI_diff" and
# "KSG" with noise, a series of which more than 1 % of the values are tied (on
# the daily
# returns of EuStockMarkets, 3 to 5 % tied, drawing the noise again moves the
# estimates by up to one surrogate standard deviation). `series` is a named
# list of the checked series, named as in messages.
warn_settings <- function(series, settings, n_points) {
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
  if (settings$method %in% c("MI_diff", "KSG") && settings$noise > 0) {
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
