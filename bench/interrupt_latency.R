# How soon a user's interrupt ends a long native call: a child R process starts
# an estimate, the parent sends SIGINT after a given delay, and the child notes
# when its tryCatch(interrupt = ) caught it. One line per signal; the worst
# over the delays is what a user may wait. Cases: MI_diff, Correlation (at the
# default radius), check (a safety check that fails only once it has scanned
# everything), nan (MI_diff on a series with a NaN, which the kd-trees answer).
#
# Rscript bench/interrupt_latency.R [--n=1e6] [--embedding=5]
#   [--delays="0.2 0.5 1 2 4"] [--cases="MI_diff Correlation check nan"]
# (R_LIBS must hold the installed package; callr is needed.)

args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub(paste0("^--", name, "="), "", hit[[1]]) else default
}
words <- function(s) strsplit(trimws(s), "[ ,]+")[[1]]
n <- as.numeric(option("n", "1e6"))
embedding <- as.integer(option("embedding", "5"))
delays <- as.numeric(words(option("delays", "0.2 0.5 1 2 4")))
cases <- words(option("cases", "MI_diff Correlation check"))

child <- function(n, embedding, method, check, nan, flag) {
  loadNamespace("Orvane")
  set.seed(1)
  x <- rnorm(n)
  y <- rnorm(n)
  if (check) {
    x <- c(x, x[seq_len(embedding + 1)])
    y <- c(y, y[seq_len(embedding + 1)])
  }
  if (nan) x[10] <- NaN
  file.create(flag)
  outcome <- tryCatch({
    .Call("Rcpp_ComputeTE", x, y, embedding, 4L, method, -1, check, PACKAGE = "Orvane")
    "finished"
  }, interrupt = function(c) "interrupt", error = function(e) "error")
  list(outcome = outcome, ended = Sys.time())
}

cat(sprintf("N = %g, embedding %d; %s\n", n, embedding, format(Sys.time(), tz = "UTC", usetz = TRUE)))
cat("| case | signal after s | outcome | latency s |\n|---|---|---|---|\n")
for (case in cases) {
  check <- case == "check"
  nan <- case == "nan"
  method <- if (check || nan) "MI_diff" else case
  for (delay in delays) {
    flag <- tempfile()
    p <- callr::r_bg(child, args = list(n = n, embedding = embedding, method = method,
                                         check = check, nan = nan, flag = flag))
    while (!file.exists(flag) && p$is_alive()) Sys.sleep(0.01)
    started <- Sys.time()
    Sys.sleep(max(0, delay - as.numeric(Sys.time() - started, units = "secs")))
    signalled <- Sys.time()
    p$interrupt()
    p$wait()
    r <- p$get_result()
    unlink(flag)
    cat(sprintf("| %s | %.2f | %s | %.3f |\n", case,
                as.numeric(signalled - started, units = "secs"), r$outcome,
                as.numeric(difftime(r$ended, signalled, units = "secs"))))
  }
}
