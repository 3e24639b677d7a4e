# Memory, measured in a child R process: many failing and successful estimates
# leave its memory flat, and an allocation that fails ends the estimate with a
# std::bad_alloc R error after which the same process estimates as before.

skip_if_no_proc <- function() {
  skip_if_not(file.exists("/proc/self/status"), "no /proc/self/status to read the memory from")
}

# For the child: its VmSize, VmRSS or VmHWM in bytes. It runs in the child's
# global environment, so it carries nothing of this file with it.
child_memory <- local(function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  1024 * as.numeric(gsub("[^0-9]", "", line))
}, globalenv())

test_that("a thousand failing and a thousand successful estimates leave the memory flat", {
  skip_if_no_proc()
  child <- child_start()
  on.exit(child_stop(child))
  got <- child_call(child, function(memory) {
    # Every series is made here, once: the loops below then leave next to no
    # garbage in R's own heap, whose growth would blur what the engine holds.
    set.seed(1)
    x <- rnorm(20000)
    y <- rnorm(20000)
    steps <- rep(c(1, 2), 10000)
    steps1000 <- steps[1:1000]
    y1000 <- y[1:1000]
    x1000 <- x[1:1000]
    te <- function(X = x, Y = y, embedding = 2, ...) native_call(X, Y, embedding, ...)
    # The general routine, on one trial or on trials (lists).
    general <- function(X = x, Y = y, Z = list(), ...) {
      s <- list(method = "KSG", k = 4L, radius = -1, safety_check = FALSE, embedding = 2L,
                target_delay = 1L, source_embedding = 1L, source_delay = 1L, lag = 1L,
                condition_embedding = rep(1L, length(Z)), condition_delay = rep(1L, length(Z)),
                condition_lag = rep(1L, length(Z)), theiler = 0L, local = FALSE,
                na_omit = FALSE)
      given <- list(...)
      s[names(given)] <- given
      if (!is.list(X)) {
        X <- list(X)
        Y <- list(Y)
        Z <- lapply(Z, list)
      }
      .Call("Rcpp_EstimateTE", X, Y, Z, s, PACKAGE = "Orvane")
    }
    fails <- function(expr) inherits(tryCatch(expr, error = identity), "error")
    # Each fails after the engine has allocated something (on 20000 values, so
    # that even a leak of the series' copies alone would be 64 MB): the copies,
    # the point arrays, the structures of the searches, or part of the arrays.
    failing <- list(
      function() fails(te(method = "bogus")),
      function() fails(te(steps, steps, check = TRUE)),
      function() fails(te(k = 1e5)),
      function() fails(te(steps1000, y1000)),
      function() fails(te(embedding = .Machine$integer.max - 2L)),
      # The general routine: after its point arrays (KSG), its trees (a window
      # that leaves too few points), its safety check, a condition of another length.
      function() fails(general(k = 30000L)),
      function() fails(general(theiler = 9999L, k = 4L)),
      function() fails(general(steps, steps, method = "MI_diff", safety_check = TRUE)),
      function() fails(general(Z = list(y1000)))
    )
    succeeding <- list(
      function() te(x1000, y1000),
      function() te(x1000, y1000, method = "Correlation"),
      function() te(x1000, y1000, method = "Correlation", eps = 0.5, check = TRUE),
      function() te(x1000, y1000, embedding = 1, k = 1),
      function() general(x1000, y1000, Z = list(steps1000), local = TRUE, theiler = 2L),
      function() general(x1000, y1000, method = "MI_diff", local = TRUE, source_embedding = 2L),
      function() general(list(x1000, y1000), list(y1000, x1000), method = "Correlation")
    )
    run <- function(calls, times) {
      for (i in seq_len(times)) for (f in calls) f()
    }
    stopifnot(all(vapply(failing, function(f) f(), logical(1))))
    run(failing, 20)
    run(succeeding, 20)
    invisible(gc())
    before <- memory("VmRSS")
    run(failing, 1000 / length(failing))
    run(succeeding, 1000 / length(succeeding))
    invisible(gc())
    c(before = before, after = memory("VmRSS"))
  }, list(child_memory), timeout = 240)
  expect_null(got$failed)
  # Measured growth is a few kB.
  expect_lt(unname(got$result["after"] - got$result["before"]), 25 * 2^20)
})

bad_alloc <- list(class = c("std::bad_alloc", "C++Error", "error", "condition"),
                  message = native_messages$bad_alloc)

test_that("an allocation that fails gives a std::bad_alloc R error, and the session goes on", {
  skip_if_no_proc()
  skip_if_not(nzchar(Sys.which("prlimit")),
              "no prlimit (util-linux) to lower the child's address-space limit")
  child <- child_start()
  on.exit(child_stop(child))

  # Ever larger estimates (with the safety check), so that the first allocation
  # that fails moves back through an estimate's allocations: each ends in the
  # estimate or in bad_alloc, and after each one the child estimates as before.
  # Last, point arrays that cannot be had at all: 8 GB for the first of them.
  # The series are made before the limit is set, so that R's own heap does not
  # grow under it.
  set.seed(2)
  x <- rnorm(4e4)
  y <- rnorm(4e4)
  sizes <- round(2^seq(log2(1e4), log2(4e4), length.out = 10))
  held <- child$session$run(function(memory, x, y, sizes) {
    series <<- lapply(c(sizes, 2000, 1e4), function(n) list(x = x[seq_len(n)], y = y[seq_len(n)]))
    invisible(gc())
    memory("VmSize")
  }, list(child_memory, x, y, sizes))
  # 8 MB above what the child holds: estimates of up to some 25000 points fit.
  skip_if_not(set_address_space(child$session$get_pid(), held + 8 * 2^20),
              "the address-space limit of a process cannot be set here")
  got <- child_call(child, function() {
    te <- function(s, method, embedding = 2L) {
      tryCatch(native_call(s$x, s$y, embedding, 4L, method, -1, TRUE)$TE,
               error = function(e) list(class = class(e), message = conditionMessage(e)))
    }
    small <- series[[length(series) - 1]]
    list(sizes = lapply(series[seq_len(length(series) - 2)], function(s) {
      list(MI_diff = te(s, "MI_diff"), Correlation = te(s, "Correlation"),
           after = te(small, "MI_diff"))
    }), arrays = te(series[[length(series)]], "MI_diff", embedding = 1e5L),
    last = te(small, "Correlation"))
  }, list(), timeout = 120)
  expect_null(got$failed)

  te <- function(n, method) native(x[seq_len(n)], y[seq_len(n)], 2L, 4L, method, check = TRUE)
  outcomes <- unlist(lapply(got$result$sizes, `[`, c("MI_diff", "Correlation")), recursive = FALSE)
  failed <- vapply(outcomes, is.list, logical(1))
  expect_true(all(vapply(outcomes[failed], identical, logical(1), bad_alloc)))
  expected <- Map(te, rep(sizes, each = 2), names(outcomes))[!failed]
  expect_identical(unname(outcomes[!failed]), unname(expected))
  # The sizes reach from estimates that fit to estimates that do not.
  expect_true(any(failed) && !all(failed))
  expect_identical(unique(lapply(got$result$sizes, `[[`, "after")), list(te(2000, "MI_diff")))
  expect_identical(got$result$arrays, bad_alloc)
  expect_identical(got$result$last, te(2000, "Correlation"))
})
