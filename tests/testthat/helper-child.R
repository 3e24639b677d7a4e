# Child R processes (callr) for tests whose cases may crash or hang R: the
# hostile-input tables, the leak check and memory exhaustion. The child is
# watched: a case that kills it or hangs in it comes back as "died" or "hung",
# a new child takes over, and the test session itself never goes down.

# A child with Orvane attached and the tests' native_call() in its global
# environment. `address_space` (bytes), when given, becomes
# the child's soft address-space limit, so that an allocation beyond it fails
# at once as it would on a machine without that much memory, and never meets
# the kernel's out-of-memory killer. `limited` says whether the limit could be
# set (it needs Linux and util-linux's prlimit).
child_start <- function(address_space = NULL) {
  child <- new.env(parent = emptyenv())
  child$address_space <- address_space
  child_spawn(child)
  child
}

child_spawn <- function(child) {
  child$session <- callr::r_session$new()
  child$session$run(function(native_call) {
    suppressPackageStartupMessages(library(Orvane))
    assign("native_call", native_call, envir = globalenv())
  }, list(native_call))
  child$limited <- !is.null(child$address_space) &&
    set_address_space(child$session$get_pid(), child$address_space)
  invisible(child)
}

child_stop <- function(child) {
  try(child$session$close(), silent = TRUE)
  invisible()
}

# The soft limit only: the hard one stays, so the child could raise it again.
set_address_space <- function(pid, bytes) {
  limits <- file.path("/proc", pid, "limits")
  if (!nzchar(Sys.which("prlimit")) || !file.exists(limits)) return(FALSE)
  status <- system2("prlimit", c(paste0("--pid=", pid), sprintf("--as=%.0f:", bytes)),
                    stdout = FALSE, stderr = FALSE)
  line <- grep("^Max address space", readLines(limits), value = TRUE)
  identical(status, 0L) && length(line) == 1 &&
    identical(strsplit(trimws(line), " +")[[1]][4], sprintf("%.0f", bytes))
}

# fun(case) for every case, in the child, in order; `fun` must refer to nothing
# outside itself but packages (it runs in the child's global environment). The
# cases go over in batches, for speed; when a batch kills or hangs the child,
# its cases run again one by one in fresh children, so that the culprit is
# named and the other cases still get their outcome.
child_map <- function(child, cases, fun, batch = 250, timeout = 120) {
  environment(fun) <- globalenv()
  out <- vector("list", length(cases))
  for (first in seq(1, length(cases), by = batch)) {
    idx <- first:min(first + batch - 1, length(cases))
    got <- child_call(child, function(fun, cases) lapply(cases, fun),
                      list(fun, cases[idx]), timeout)
    if (is.null(got$failed)) {
      out[idx] <- got$result
      next
    }
    for (i in idx) {
      got <- child_call(child, function(fun, case) fun(case), list(fun, cases[[i]]),
                        timeout / 4)
      out[[i]] <- if (is.null(got$failed)) got$result else list(kind = got$failed)
    }
  }
  out
}

# f(args) in the child, or failed = "died: ..." / "hung" (the child is then
# replaced by a new one).
child_call <- function(child, f, args, timeout) {
  child$session$call(f, args)
  if (child$session$poll_process(timeout * 1000) == "timeout") {
    try(child$session$kill(), silent = TRUE)
    child_spawn(child)
    return(list(failed = "hung"))
  }
  r <- child$session$read()
  if (!is.null(r$error) || !child$session$is_alive()) {
    why <- if (is.null(r$error)) "no answer" else conditionMessage(r$error)
    try(child$session$kill(), silent = TRUE)
    child_spawn(child)
    return(list(failed = paste("died:", why)))
  }
  list(result = r$result)
}
