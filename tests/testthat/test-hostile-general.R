# Hostile input to the general routines Rcpp_EstimateTE and
# Rcpp_EstimateTESurrogates, run in a child R process whose address space is
# limited: every case must leave the child alive, within the time limit, and
# end in a result or an R error; where the rules fix the outcome, in that one.
# A setting that would size memory beyond the data must be refused before
# anything is allocated: without the limit such a case could take the machine
# down, so it runs only under it.

general_n <- 300
general_data <- local({
  set.seed(29)
  y <- rnorm(general_n)
  z <- rnorm(general_n)
  x <- c(0, 0.6 * y[-general_n]) + 0.4 * rnorm(general_n)
  list(x = x, y = y, z = z)
})

# The settings list of R's own calls, for `conditions` conditions.
general_settings <- function(method = "KSG", conditions = 1L) {
  list(method = method, k = 4L, radius = -1, safety_check = FALSE, embedding = 1L,
       target_delay = 1L, source_embedding = 1L, source_delay = 1L, lag = 1L,
       condition_embedding = rep(1L, conditions), condition_delay = rep(1L, conditions),
       condition_lag = rep(1L, conditions), theiler = 0L, local = FALSE, na_omit = FALSE,
       threads = 1L)
}

# The arguments of either routine on one trial of the data: the surrogates'
# routine gets the source and the source reversed.
general_args <- function(fun, settings, conditions = length(settings$condition_embedding)) {
  d <- general_data
  source <- list(d$y)
  list(list(d$x),
       if (fun == "Rcpp_EstimateTE") source else list(source, list(rev(d$y))),
       rep(list(list(d$z)), conditions), settings)
}

general_funs <- c("Rcpp_EstimateTE", "Rcpp_EstimateTESurrogates")
general_methods <- c("KSG", "MI_diff", "Correlation")

general_case <- function(label, fun, args, expect, canonical = NULL, canonical_fun = fun,
                         needs_limit = FALSE) {
  list(label = paste0(fun, ": ", label), fun = fun, args = args, warn = 0,
       expect = if (is.null(expect$kind)) expect else list(expect), canonical = canonical,
       canonical_fun = canonical_fun, needs_limit = needs_limit)
}

invalid_error <- function(message) cxx_error(invalid, message)

# The settings whose values reach back in the series, with the setting that
# takes the same value in a check of its least value.
reach_settings <- c("embedding", "target_delay", "source_embedding", "source_delay", "lag",
                    "condition_embedding", "condition_delay", "condition_lag")

# What one number (or NA) in one setting must give, where the rules say;
# sound() otherwise. The routine reads NA and NaN as the least int, cuts
# fractions towards 0, and values beyond the int range to its limits.
setting_outcome <- function(name, value, method) {
  v <- if (is.na(value) || value <= -.Machine$integer.max - 1) {
    -Inf
  } else if (value >= .Machine$integer.max) {
    .Machine$integer.max
  } else {
    trunc(value)
  }
  if (name == "radius") return(sound())
  if (name == "theiler") {
    if (v < 0) return(invalid_error("theiler must be at least 0"))
    if (v > 0 && method != "KSG") {
      return(invalid_error("A Theiler window applies to the method \"KSG\" only."))
    }
    return(sound())
  }
  if (name %in% c(reach_settings, "threads", "k") && v < 1) {
    return(invalid_error(paste(name, "must be at least 1")))
  }
  if (name == "k") return(sound())
  delays <- c("target_delay", "source_delay", "condition_delay")
  if (name %in% delays) return(general_result(same = TRUE))  # with a history of 1
  if (name == "threads") return(general_result(same = TRUE))
  if (name %in% reach_settings && v > general_n - 1) {
    limit <- switch(name,
      embedding = "with target_delay 1, embedding can be at most 299",
      source_embedding = "with source_delay 1, source_embedding can be at most 299",
      condition_embedding = "with condition_delay 1, condition_embedding can be at most 299",
      paste(name, "can be at most 299"))
    subject <- if (startsWith(name, "condition")) paste(name, "of condition 1") else name
    return(invalid_error(sprintf(
      "%s is %d, which leaves no point: the series have 300 values, and %s.", subject,
      as.integer(v), limit)))
  }
  sound()
}

test_that("every kind of R value in every argument and in every trial", {
  values <- hostile_values()
  cases <- list()
  for (fun in general_funs) {
    base <- general_args(fun, general_settings())
    for (i in seq_along(base)) {
      for (v in names(values)) {
        args <- base
        args[i] <- list(values[[v]])
        cases[[length(cases) + 1]] <- general_case(paste0("argument ", i, " = ", v), fun, args,
                                                   sound())
        # In place of a series (or, for the surrogates, of a source).
        if (i <= 3) {
          args <- base
          if (i == 3) args[[3]][[1]][1] <- list(values[[v]]) else args[[i]][1] <- list(values[[v]])
          cases[[length(cases) + 1]] <- general_case(paste0("in argument ", i, ": ", v), fun,
                                                     args, sound())
        }
      }
    }
  }
  check_table(cases)
})

test_that("every value of every setting, a setting missing and one too many", {
  values <- hostile_values()
  specials <- list("NA" = NA, "NA_integer_" = NA_integer_, "NA_real_" = NA_real_, "NaN" = NaN,
                   "-int max" = -int_max, "-1" = -1L, "0" = 0L, "0.5" = 0.5, "1.5" = 1.5,
                   "299" = 299L, "300" = 300L, "1e5" = 1e5, "1e9" = 1e9, "int max" = int_max,
                   "2^31" = 2^31, "Inf" = Inf, "-Inf" = -Inf, "1e308" = 1e308)
  cases <- list()
  add <- function(...) cases[[length(cases) + 1]] <<- general_case(...)
  for (fun in general_funs) {
    for (method in general_methods) {
      conditions <- if (method == "KSG") 1L else 0L
      settings <- general_settings(method, conditions)
      base <- general_args(fun, settings)
      for (name in names(settings)) {
        per_condition <- startsWith(name, "condition_")
        if (per_condition && conditions == 0) next
        # Every kind of value, then the numbers at and beyond the limits.
        for (v in names(values)) {
          args <- base
          args[[4]][name] <- list(values[[v]])
          add(paste0(method, ", ", name, " = ", v), fun, args, sound(), needs_limit = TRUE)
        }
        if (!name %in% c("method", "safety_check", "local", "na_omit")) {
          for (v in names(specials)) {
            args <- base
            args[[4]][[name]] <- specials[[v]]
            expect <- setting_outcome(name, specials[[v]], method)
            add(paste0(method, ", ", name, " = ", v), fun, args, expect, canonical = base,
                needs_limit = TRUE)
          }
        }
        args <- base
        args[[4]][[name]] <- NULL
        expect <- if (name == "threads") {
          general_result(same = TRUE)
        } else {
          invalid_error(sprintf("settings has no element \"%s\"", name))
        }
        add(paste0(method, ", without ", name), fun, args, expect, canonical = base)
      }
      args <- base
      args[[4]]$extra <- 1e9
      args[[4]] <- rev(args[[4]])
      add(paste0(method, ", an extra setting, in reverse order"), fun, args,
          general_result(same = TRUE), canonical = base)
    }
  }
  check_table(cases)
})

test_that("the example of 1e9 values of embedding and memory beyond the machine", {
  s <- general_settings("KSG", 0L)
  s$embedding <- 1e9
  s$threads <- 2L
  set.seed(3)
  example <- list(list(rnorm(300)), list(rnorm(300)), list(), s)
  long <- list(list(seq_len(2e5) %% 7 + 0.5), list(seq_len(2e5) %% 5), list(),
               replace(general_settings("KSG", 0L), "embedding", list(1e5L)))
  memory <- paste0("^embedding is 100000: with it the points of the spaces would need ",
                   "[0-9.]+ GB, more than the [0-9.]+ GB of memory this process can have\\.$")
  cases <- list(
    general_case("the example", "Rcpp_EstimateTE", example, invalid_error(paste0(
      "embedding is 1000000000, which leaves no point: the series have 300 values, and with ",
      "target_delay 1, embedding can be at most 299.")), needs_limit = TRUE),
    general_case("points of some 600 GB", "Rcpp_EstimateTE", long,
                 cxx_matching(invalid, memory), needs_limit = TRUE),
    general_case("points of some 600 GB", "Rcpp_EstimateTESurrogates",
                 replace(long, 2, list(list(long[[2]], long[[2]]))),
                 cxx_matching(invalid, memory), needs_limit = TRUE),
    # 2000 sources of 300 values (the same series, which costs R nothing),
    # each in 1000 permuted versions: copies of some 4.5 GB.
    general_case("permuted copies of some 4.5 GB", "Rcpp_EstimateTEPermuted",
                 list(list(general_data$x), rep(list(list(general_data$y)), 2000), list(),
                      general_settings("KSG", 0L),
                      matrix(rep(seq_len(general_n), 1000), general_n), TRUE),
                 cxx_matching(invalid, paste0(
                   "^the permuted sources would need [0-9.]+ GB, more than the [0-9.]+ GB of ",
                   "memory this process can have$")), needs_limit = TRUE)
  )
  check_table(cases)
})

test_that("mismatched trials and conditions, empty lists and series that are not numbers", {
  d <- general_data
  s <- general_settings("KSG", 1L)
  s0 <- general_settings("KSG", 0L)
  two <- list(d$x[1:150], d$x[151:300])
  two_y <- list(d$y[1:150], d$y[151:300])
  two_z <- list(list(d$z[1:150], d$z[151:300]))
  short <- function(v) list(v[1:150], v[151])
  set.seed(5)
  many <- list(x = rnorm(1e4), y = rnorm(1e4))
  # Each: the arguments of Rcpp_EstimateTE, and its outcome; the surrogates'
  # routine gets the source twice and must give the same outcome.
  table <- list(
    "target of two trials, source of one" = list(list(two, list(d$y), list(), s0),
      invalid_error("target and source must have the same number of trials")),
    "a condition of one trial in two" = list(list(two, two_y, list(list(d$z)), s),
      invalid_error("every condition must be a list with one series per trial")),
    "a condition that is a series, not a list of trials" = list(list(two, two_y, list(d$z), s),
      invalid_error("every condition must be a list with one series per trial")),
    "settings of two conditions for one" = list(
      list(list(d$x), list(d$y), list(list(d$z)), general_settings("KSG", 2L)),
      invalid_error("settings$condition_embedding must have one value per condition")),
    "settings of no condition for one" = list(list(list(d$x), list(d$y), list(list(d$z)), s0),
      invalid_error("settings$condition_embedding must have one value per condition")),
    "source shorter than the target" = list(list(list(d$x), list(d$y[-1]), list(), s0),
      invalid_error("the target and the source differ in length")),
    "a trial's source shorter" = list(list(two, list(d$y[1:150], d$y[152:300]), list(), s0),
      invalid_error("the target and the source of a trial differ in length")),
    "a condition shorter" = list(list(list(d$x), list(d$y), list(list(d$z[-1])), s),
      invalid_error("a condition differs in length from its target")),
    "trials of which one is too short" = list(list(short(d$x), short(d$y), list(), s0),
      general_result(n_points = 149L)),
    "every trial too short" = list(list(list(1, 2), list(3, 4), list(), s0), invalid_error(
      "The series are too short for one point: the longest trial has 1 value, and a point needs at least 2.")),
    "two thousand trials of five values" = list(
      list(unname(split(many$x, rep(1:2000, each = 5))),
           unname(split(many$y, rep(1:2000, each = 5))), list(), s0),
      general_result(n_points = 8000L)),
    "empty lists of trials" = list(list(list(), list(), list(), s0),
      invalid_error("There are no trials to estimate from.")),
    "empty series" = list(list(list(numeric(0)), list(numeric(0)), list(), s0), invalid_error(
      "The series are too short for one point: the series have 0 values, and a point needs at least 2.")),
    "an empty settings list" = list(list(list(d$x), list(d$y), list(), list()),
      invalid_error("settings has no element \"method\"")),
    "settings without names" = list(list(list(d$x), list(d$y), list(), unname(s0)),
      invalid_error("settings has no element \"method\"")),
    "settings as a vector" = list(list(list(d$x), list(d$y), list(), unlist(s0)),
      invalid_error("settings must be a named list")),
    "a character target" = list(list(list(as.character(d$x)), list(d$y), list(), s0),
      invalid_error("the target must be a numeric vector")),
    "a character target in trial 2" = list(list(list(two[[1]], "a"), two_y, list(), s0),
      invalid_error("the target of trial 2 must be a numeric vector")),
    "a complex source" = list(list(list(d$x), list(complex(real = d$y)), list(), s0),
      invalid_error("the source must be a numeric vector")),
    "a list as a condition's series" = list(list(list(d$x), list(d$y), list(list(as.list(d$z))), s),
      invalid_error("a condition must be a numeric vector")),
    "a logical and an integer series" = list(
      list(list(d$x > 0), list(as.integer(round(10 * d$y))), list(), s0), sound()),
    "trials as a vector" = list(list(d$x, d$y, list(), s0),
      invalid_error("target and source must be lists of numeric vectors, one per trial"))
  )
  cases <- list()
  for (label in names(table)) {
    t <- table[[label]]
    cases[[length(cases) + 1]] <- general_case(label, "Rcpp_EstimateTE", t[[1]], t[[2]])
    sur <- t[[1]]
    sur[2] <- list(list(sur[[2]], sur[[2]]))
    expect <- t[[2]]
    if (identical(expect$kind, "general") && !is.null(expect$n_points)) {
      expect$n_points <- rep(expect$n_points, 2)
    }
    cases[[length(cases) + 1]] <- general_case(label, "Rcpp_EstimateTESurrogates", sur, expect)
  }
  cases <- c(cases, list(
    general_case("no source", "Rcpp_EstimateTESurrogates", list(list(d$x), list(), list(), s0),
                 invalid_error("sources must be a list of one source or more")),
    general_case("a source of two trials among sources of one", "Rcpp_EstimateTESurrogates",
                 list(list(d$x), list(list(d$y), two_y), list(), s0),
                 invalid_error("target and source must have the same number of trials")),
    general_case("a source that is a series", "Rcpp_EstimateTESurrogates",
                 list(list(d$x), list(list(d$y), d$y), list(), s0),
                 invalid_error("target and source must be lists of numeric vectors, one per trial"))
  ))
  check_table(cases)
})

test_that("thousands of sources, and one of them bad", {
  d <- general_data
  sources <- lapply(seq_len(3000), function(j) list(d$y[(seq_len(general_n) + j) %% general_n + 1]))
  cases <- list()
  for (method in general_methods) {
    conditions <- if (method == "KSG") 1L else 0L
    s <- general_settings(method, conditions)
    s$threads <- 2L
    z <- rep(list(list(d$z)), conditions)
    one <- list(list(d$x), sources[[1]], z, s)
    cases[[length(cases) + 1]] <- general_case(
      paste(method, "on 3000 sources"), "Rcpp_EstimateTESurrogates",
      list(list(d$x), sources, z, s), general_result(first = TRUE, n_points = rep(299L, 3000)),
      canonical = one, canonical_fun = "Rcpp_EstimateTE")
    bad <- sources
    bad[[2000]] <- list(as.character(d$y))
    cases[[length(cases) + 1]] <- general_case(
      paste(method, "on 3000 sources, the 2000th of characters"), "Rcpp_EstimateTESurrogates",
      list(list(d$x), bad, z, s), invalid_error("the source must be a numeric vector"))
  }
  check_table(cases)
})
