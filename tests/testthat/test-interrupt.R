# A user's interrupt during a long native call: a child R process, sent SIGINT
# while inside the call, sees R's own interrupt condition soon after, and goes
# on to estimate as before.

skip_on_cran()
skip_on_os("windows")
skip_if_not_installed("callr")

# Runs in the child: a long call on n points, then a short one on the same
# kind of data; what each ended with and when the long one ended. With
# duplicate, the first points come again at the end, so that the safety check
# scans everything and then fails.
long_then_short <- function(n, embedding, method, check, duplicate, flag, native_call) {
  loadNamespace("Orvane")
  series <- function(n, seed) {
    set.seed(seed)
    x <- rnorm(n)
    y <- rnorm(n)
    if (duplicate) {
      x <- c(x, x[seq_len(embedding + 1)])
      y <- c(y, y[seq_len(embedding + 1)])
    }
    list(x = x, y = y)
  }
  te <- function(s) {
    tryCatch(native_call(s$x, s$y, embedding, 4L, method, -1, check)$TE,
             interrupt = function(c) "interrupt",
             error = function(e) conditionMessage(e))
  }
  long <- series(n, 1)
  file.create(flag)
  outcome <- te(long)
  ended <- Sys.time()
  rm(long)
  list(outcome = outcome, ended = ended, short = te(series(500, 2)))
}

# The general routine's "KSG" in the form of native_call, for the child.
ksg_call <- local(function(X, Y, embedding, k, method, eps, check) {
  settings <- list(method = "KSG", k = as.integer(k), radius = -1, safety_check = FALSE,
                   embedding = as.integer(embedding), target_delay = 1L,
                   source_embedding = 1L, source_delay = 1L, lag = 1L,
                   condition_embedding = integer(), condition_delay = integer(),
                   condition_lag = integer(), theiler = 0L, local = FALSE, na_omit = FALSE)
  .Call("Rcpp_EstimateTE", list(X), list(Y), list(), settings, PACKAGE = "Orvane")
}, globalenv())

test_that("an interrupt ends a long estimate or safety check, and the process goes on", {
  cases <- list(
    list(n = 1e6, embedding = 5L, method = "KSG", check = FALSE, duplicate = FALSE),
    list(n = 1e6, embedding = 5L, method = "MI_diff", check = FALSE, duplicate = FALSE),
    list(n = 1e6, embedding = 5L, method = "Correlation", check = FALSE, duplicate = FALSE),
    # The check alone takes seconds at this size; its failure would come after it.
    list(n = 2e6, embedding = 5L, method = "MI_diff", check = TRUE, duplicate = TRUE)
  )
  for (case in cases) {
    info <- paste(case$method, if (case$check) "with the safety check")
    flag <- tempfile()
    call <- if (case$method == "KSG") ksg_call else native_call
    child <- callr::r_bg(long_then_short, args = c(case, flag = flag, native_call = call))
    deadline <- Sys.time() + 60
    while (!file.exists(flag) && child$is_alive() && Sys.time() < deadline) Sys.sleep(0.05)
    Sys.sleep(0.5)  # well inside the call by now
    signalled <- Sys.time()
    child$interrupt()
    child$wait(60000)
    if (child$is_alive()) {
      child$kill()
      fail(paste(info, ": the child was still running a minute after the interrupt"))
      next
    }
    result <- child$get_result()
    unlink(flag)

    expect_identical(result$outcome, "interrupt", info = info)
    # The estimates take half a minute and more here; the bound is generous.
    expect_lt(as.numeric(difftime(result$ended, signalled, units = "secs")), 10, label = info)
    set.seed(2)
    short <- list(x = rnorm(500), y = rnorm(500))
    if (case$duplicate) {
      expect_identical(result$short, duplicate_message("XKY"), info = info)
    } else {
      expect_identical(result$short, call(short$x, short$y, 5L, 4L, case$method, -1, FALSE)$TE,
                       info = info)
    }
  }
})
