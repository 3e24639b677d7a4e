# Fixtures of the R API tests.

# y drives x one step ahead (x[t] depends on y[t - 1]); x does not drive y.
coupled_pair <- function(n = 300, seed = 1) {
  set.seed(seed)
  y <- rnorm(n)
  x <- c(0, 0.8 * y[-n]) + rnorm(n, sd = 0.4)
  list(x = x, y = y)
}

# The caller's random-number state, NULL when there is none yet.
rng_state <- function() {
  if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
    get(".Random.seed", envir = globalenv())
  }
}

# A network test of a few surrogates, chosen to keep a test quick, without
# the warning that no pair can pass the adjustment.
quiet_floor <- function(code) {
  withCallingHandlers(code, orvane_floor_warning = function(w) invokeRestart("muffleWarning"))
}
