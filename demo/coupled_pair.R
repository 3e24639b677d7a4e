# Transfer entropy in both directions for a coupled pair made on the spot:
# y drives x (x[t + 1] depends on y[t]), x does not drive y.
library(Orvane)

set.seed(42)
n <- 5000
y <- as.numeric(arima.sim(list(ar = 0.6), n))
x <- numeric(n)
for (t in 1:(n - 1)) x[t + 1] <- 0.4 * x[t] + 0.8 * y[t] + rnorm(1, sd = 0.5)

te <- function(target, source, method) {
  .Call("Rcpp_ComputeTE", target, source, 1L, 4L, method, -1, FALSE,
        PACKAGE = "Orvane")$TE
}

cat(sprintf("Coupled pair of %d points, embedding 1, k = 4\n", n))
for (method in c("MI_diff", "Correlation")) {
  unit <- if (method == "MI_diff") "nats" else "bits"
  cat(sprintf("%-11s  TE(y -> x) = %8.5f %s   TE(x -> y) = %8.5f %s\n", method,
              te(x, y, method), unit, te(y, x, method), unit))
}
