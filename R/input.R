# The series of an estimate as the native routine takes them: the source, the
# target and the conditions, each a list of trials (one vector per trial), and
# which of their points exist, with the checks and messages of each step.

# Source, target and conditions, checked. A single pair of series (two ts
# paired by time, anything else by position) is one trial; a list of source
# series with a list of target series is one trial per element. `condition` is
# NULL, or for one trial a numeric vector, a matrix or data frame (one
# condition per column) or a named list of series; for trials a list with one
# such value per trial. `condition_label` is the deparsed argument, which names
# a single condition series. With `na_ok` missing values are allowed (the points
# that touch them are left out).
check_input <- function(source, target, condition, labels, condition_label = "condition",
                        na_ok = FALSE) {
  trials <- is_trial_list(source) || is_trial_list(target)
  if (!trials) {
    if (stats::is.ts(source) && stats::is.ts(target) && stats::is.ts(condition)) {
      shared <- shared_window(list(source = source, target = target, condition = condition))
      source <- shared$source
      target <- shared$target
      condition <- shared$condition
    }
    pair <- check_pair(source, target, labels, na_ok = na_ok)
    conditions <- check_conditions(condition, length(pair$source), condition_label, na_ok,
                                   where = "")
    return(list(source = list(pair$source), target = list(pair$target),
                conditions = lapply(conditions, list), trials = FALSE))
  }
  for (side in c("source", "target")) {
    value <- list(source = source, target = target)[[side]]
    if (!is_trial_list(value)) {
      other <- setdiff(c("source", "target"), side)
      abort("`", other, "` is a list of trials, so `", side, "` must be one too (a list of ",
            "numeric vectors, one per trial), not ", describe(value), ".")
    }
  }
  if (length(source) != length(target)) {
    abort("`source` and `target` must have the same number of trials, not ", length(source),
          " and ", length(target), ".")
  }
  if (length(source) == 0) abort("`source` and `target` are lists of no trials.")
  n_trials <- length(source)
  s <- vector("list", n_trials)
  t <- vector("list", n_trials)
  for (r in seq_len(n_trials)) {
    s[[r]] <- check_numeric(source[[r]], paste0("source[[", r, "]]"))
    t[[r]] <- check_numeric(target[[r]], paste0("target[[", r, "]]"))
    if (length(s[[r]]) != length(t[[r]])) {
      abort("Trial ", r, " of `source` and `target` must have the same length, not ",
            length(s[[r]]), " and ", length(t[[r]]), ".")
    }
  }
  for (side in c("source", "target")) {
    pooled <- unlist(list(source = s, target = t)[[side]])
    check_values(pooled, series_name(side, labels[[side]]), na_ok = na_ok,
                 at = trial_positions(lengths(s)))
  }
  conditions <- list()
  if (!is.null(condition)) {
    if (!is.list(condition) || is.data.frame(condition) || length(condition) != n_trials) {
      abort("With trials, `condition` must be a list with one element per trial (",
            n_trials, "), each the conditions of that trial; not ", describe(condition), ".")
    }
    per_trial <- lapply(seq_len(n_trials), function(r) {
      check_conditions(condition[[r]], length(s[[r]]), "condition", na_ok = TRUE,
                       where = paste0("[[", r, "]]"))
    })
    names_1 <- names(per_trial[[1]])
    for (r in seq_len(n_trials)) {
      if (!identical(names(per_trial[[r]]), names_1)) {
        abort("Every trial must have the same conditions: trial 1 of `condition` has ",
              length(names_1), " (", paste(names_1, collapse = ", "), "), trial ", r, " has ",
              length(per_trial[[r]]), " (", paste(names(per_trial[[r]]), collapse = ", "), ").")
      }
    }
    conditions <- lapply(stats::setNames(seq_along(names_1), names_1), function(i) {
      lapply(per_trial, `[[`, i)
    })
    for (i in seq_along(conditions)) {
      check_values(unlist(conditions[[i]]), condition_name(names_1[[i]]), na_ok = na_ok,
                   at = trial_positions(lengths(s)))
    }
  }
  list(source = s, target = t, conditions = conditions, trials = TRUE)
}

# A plain list (not a data frame, nor a date-time list) stands for trials.
is_trial_list <- function(value) is.list(value) && !is.object(value)

# The conditions of one trial of n values: a named list of numeric vectors.
# `where` is "" or "[[r]]", the trial in messages.
check_conditions <- function(condition, n, label, na_ok, where) {
  if (is.null(condition)) return(list())
  argument <- paste0("`condition", where, "`")
  if (is.data.frame(condition)) {
    numeric <- vapply(condition, is.numeric, logical(1))
    if (!all(numeric)) {
      first <- which(!numeric)[[1]]
      abort(argument, " must have numeric columns only; column ", first, " (\"",
            names(condition)[[first]], "\") is ", describe_column(condition[[first]]), ".")
    }
    condition <- as.list(condition)
  } else if (is.matrix(condition)) {
    if (!is.numeric(condition)) {
      abort(argument, " must be numeric, not ", describe(condition), ".")
    }
    named <- colnames(condition)
    condition <- lapply(seq_len(ncol(condition)), function(j) condition[, j])
    names(condition) <- named
  }
  single <- !is_trial_list(condition)
  if (single) {
    condition <- list(condition)
    names(condition) <- label
  }
  if (length(condition) == 0) return(list())
  given <- names(condition)
  if (is.null(given)) given <- rep("", length(condition))
  unnamed <- is.na(given) | given == ""
  given[unnamed] <- paste0("condition ", seq_along(condition))[unnamed]
  given <- make.unique(given)
  out <- lapply(seq_along(condition), function(i) {
    what <- if (single) {
      if (nzchar(where)) argument else series_name("condition", label)
    } else {
      paste0("condition \"", given[[i]], "\" of ", argument)
    }
    values <- tryCatch(check_numeric(condition[[i]], "condition"), error = function(e) {
      abort(what, " must be a numeric series: ",
            sub("^`condition` ", "it ", conditionMessage(e)))
    })
    if (length(values) != n) {
      abort(what, " must have as many values as `target` (", n, "), not ", length(values), ".")
    }
    if (nzchar(where)) return(values)
    check_values(values, what, na_ok = na_ok)
    values
  })
  stats::setNames(out, given)
}

# A condition as messages name it; a single unnamed one of trials is the
# argument itself.
condition_name <- function(label) {
  if (identical(label, "condition")) "`condition`" else paste0("condition \"", label, "\"")
}

# Positions in pooled trials as "trial r, position i", for messages.
trial_positions <- function(trial_lengths) {
  function(at) {
    trial <- findInterval(at - 1, cumsum(c(0, trial_lengths))[-1]) + 1
    start <- cumsum(c(0, trial_lengths))[trial]
    shown <- paste(utils::head(paste0("trial ", trial, " position ", at - start), 5),
                   collapse = ", ")
    if (length(at) > 5) paste0(shown, ", ...") else shown
  }
}

# The settings of each condition: `condition_embedding`, `condition_delay`
# and `condition_lag` as given (a scalar, or one value per condition) made
# one per condition; empty without conditions.
resolve_conditions <- function(settings, conditions) {
  m <- length(conditions)
  for (name in c("condition_embedding", "condition_delay", "condition_lag")) {
    value <- settings[[name]]
    if (m == 0) {
      if (!all(value == 1L)) abort("`", name, "` applies only with a `condition`.")
      settings[[name]] <- integer(0)
    } else if (length(value) == 1) {
      settings[[name]] <- rep(value, m)
    } else if (length(value) != m) {
      abort("`", name, "` must have one value, or one per condition (", m, "), not ",
            length(value), ".")
    }
  }
  if (m > 0 && !conditions_allowed(settings$method)) {
    abort("`condition` works with methods \"KSG\", \"discrete\", \"ordinal\" and \"Gaussian\" ",
          "only (the conditional mutual information); \"", settings$method, "\" estimates the ",
          "transfer entropy of a pair. Give `method = \"KSG\"`.")
  }
  settings$conditions <- names(conditions)
  settings
}

# The methods that condition on further series.
conditions_allowed <- function(method) method %in% c("KSG", "discrete", "ordinal", "Gaussian")

# How far back a point reaches from the value it predicts, less one: the point
# at t (counted from 0) needs values t - reach .. t + 1. In doubles, since
# products of settings near the integer limit overflow.
point_reach <- function(settings) {
  d <- function(v) as.double(v)
  reaches <- c((d(settings$embedding) - 1) * settings$target_delay,
               d(settings$lag) - 1 + (d(settings$source_embedding) - 1) * settings$source_delay,
               d(settings$condition_lag) - 1 +
                 (d(settings$condition_embedding) - 1) * settings$condition_delay)
  max(reaches) + pattern_reach(settings)
}

# The offsets from t of the values of each series that the point at t uses:
# target (the predicted value and the history), source and each condition.
point_offsets <- function(settings) {
  past <- function(lag, history, delay) 1 - lag - (seq_len(history) - 1) * delay
  window <- pattern_offsets(settings)
  offsets <- c(list(target = c(1, -(seq_len(settings$embedding) - 1) * settings$target_delay),
         source = past(settings$lag, settings$source_embedding, settings$source_delay)),
    lapply(seq_along(settings$condition_embedding), function(i) {
      past(settings$condition_lag[[i]], settings$condition_embedding[[i]],
           settings$condition_delay[[i]])
    }))
  # An ordinal pattern at a time uses the values of its window before it.
  lapply(offsets, function(o) unique(as.vector(outer(window, o, `+`))))
}

# For each trial, which of its points (t = reach .. n - 2, counted from 0)
# exist: all where no value is missing, and with `omit` only those that touch
# no missing value.
usable_points <- function(input, settings) {
  reach <- point_reach(settings)
  offsets <- point_offsets(settings)
  lapply(seq_along(input$target), function(r) {
    n <- length(input$target[[r]])
    if (n - 2 < reach) return(logical(0))
    t <- seq(reach, n - 2)
    ok <- rep(TRUE, length(t))
    series <- c(list(input$target[[r]], input$source[[r]]),
                lapply(input$conditions, `[[`, r))
    for (i in seq_along(series)) {
      missing <- is.na(series[[i]])
      if (!any(missing)) next
      for (o in offsets[[i]]) ok <- ok & !missing[t + o + 1]
    }
    ok
  })
}

# The settings that decide how far back a point reaches, as text: "embedding
# 3 and lag 2", with the others where they are not 1.
reach_text <- function(settings) {
  parts <- c(paste("embedding", settings$embedding),
             if (settings$target_delay != 1) paste("target delay", settings$target_delay),
             if (settings$source_embedding != 1) {
               paste("source embedding", settings$source_embedding)
             },
             if (settings$source_delay != 1) paste("source delay", settings$source_delay),
             paste("lag", settings$lag),
             if (length(settings$condition_embedding)) {
               paste0("condition embedding ", paste(settings$condition_embedding, collapse = "/"),
                      ", delay ", paste(settings$condition_delay, collapse = "/"),
                      ", lag ", paste(settings$condition_lag, collapse = "/"))
             },
             if (pattern_reach(settings) > 0) {
               paste0("pattern ", settings$pattern, if (settings$pattern_delay != 1) {
                 paste0(" (delay ", settings$pattern_delay, ")")
               })
             })
  if (length(parts) == 1) return(parts)
  paste(paste(utils::head(parts, -1), collapse = ", "), "and", utils::tail(parts, 1))
}

# The number of embedded points, with its checks: every trial must give one
# point, and all together more than k (after leaving out points that touch a
# missing value). `usable` is usable_points(), NULL to count them all.
check_points <- function(lengths, settings, what = "`source` and `target`", usable = NULL) {
  reach <- point_reach(settings)
  needed <- reach + 2
  for (r in seq_along(lengths)) {
    if (lengths[[r]] < needed) {
      where <- if (length(lengths) > 1) paste0("trial ", r, " of ", what) else what
      abort("Too few values in ", where, " for one embedded point: ", lengths[[r]], " with ",
            reach_text(settings), "; at least ", format(needed, scientific = FALSE),
            " are needed.")
    }
  }
  n_points <- if (is.null(usable)) sum(lengths - needed + 1) else sum(vapply(usable, sum, 0))
  if (symbolic_method(settings$method)) {
    if (n_points < 1) {
      abort(what, " give no embedded point that touches no missing value (",
            reach_text(settings), ").")
    }
    return(as.integer(n_points))
  }
  if (n_points < settings$k + 1) {
    values <- if (length(lengths) > 1) {
      paste0(sum(lengths), " values in ", length(lengths), " trials")
    } else {
      paste0(lengths, " values")
    }
    missing <- if (!is.null(usable) && n_points < sum(lengths - needed + 1)) {
      ", after leaving out the points that touch a missing value"
    } else {
      ""
    }
    abort("`k` must be smaller than the number of embedded points: k is ", settings$k,
          " but ", what, " give ", n_points, " (", values, ", ", reach_text(settings),
          missing, ").")
  }
  as.integer(n_points)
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
  # One pass each for the missing values and the range, which also tells the
  # infinite and the constant series apart, without a vector of flags: these
  # checks are a large share of a fast method's time on long series.
  missing <- if (anyNA(value)) which(is.na(value)) else integer()
  if (length(missing) && !na_ok) {
    abort(what, " has ", length(missing), " missing value", if (length(missing) > 1) "s",
          " (NA or NaN), at ", at(missing), "; ",
          "use `na = \"omit_points\"` to leave out the points that touch them, ",
          "trim the series to a stretch without them (for example ",
          "with stats::na.omit() or stats::window()) or fill them in first.")
  }
  present <- if (length(missing)) value[-missing] else value
  span <- if (length(present)) c(min(present), max(present)) else c(0, 0)
  if (is.infinite(span[[1]]) || is.infinite(span[[2]])) {
    infinite <- which(is.infinite(value))
    abort(what, " has ", length(infinite), " infinite value", if (length(infinite) > 1) "s",
          ", at ", at(infinite), "; transfer entropy needs finite values.")
  }
  if (length(value) && !length(present)) {
    abort(what, " has only missing values.")
  }
  if (length(present) > 1 && span[[1]] == span[[2]]) {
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

# The number of embedded points of checked input, with its checks.
check_input_points <- function(input, settings, what = "`source` and `target`") {
  usable <- if (settings$na == "omit_points") usable_points(input, settings)
  check_points(lengths(input$target), settings, what, usable)
}

# Each column of `data` (trials of named columns, as network_data() gives
# them) over all trials together, named as messages name it.
data_columns <- function(trials, series) {
  stats::setNames(lapply(series, function(j) {
    unlist(lapply(trials, function(m) m[, j]), use.names = FALSE)
  }), paste0("column \"", series, "\""))
}

# The trials of `data` as numeric matrices with the same named columns; with
# `na_ok` they may hold missing values.
network_data <- function(data, na_ok = FALSE) {
  checked <- function(value) check_data(value, na_ok = na_ok)
  if (!is_trial_list(data)) return(list(checked(data)))
  if (length(data) == 0) abort("`data` is a list of no trials.")
  trials <- lapply(seq_along(data), function(r) {
    tryCatch(checked(data[[r]]), error = function(e) {
      abort("Trial ", r, " of `data`: ", sub("^`data` ", "it ", conditionMessage(e)))
    })
  })
  first <- colnames(trials[[1]])
  for (r in seq_along(trials)) {
    if (!identical(colnames(trials[[r]]), first)) {
      abort("Every trial of `data` must have the same columns: trial 1 has ",
            paste(first, collapse = ", "), ", trial ", r, " has ",
            paste(colnames(trials[[r]]), collapse = ", "), ".")
    }
  }
  trials
}
