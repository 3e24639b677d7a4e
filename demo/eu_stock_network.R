# The transfer-entropy network of the four European stock indices of
# datasets::EuStockMarkets (daily closing prices, 1991-1998): every ordered pair
# of their log returns, each tested against 499 circularly shifted sources, with
# p-values adjusted for the twelve tests (Benjamini-Hochberg).
#
# The returns have ties (days without a price change, at most 1 % of the
# embedded points tied in every coordinate). The default noise breaks them, and
# the default estimator, "KSG", moves by a tenth of a surrogate standard
# deviation at most when the noise is drawn again (another noise_seed), where
# "MI_diff" moves by up to a third.
#
#   Rscript demo/eu_stock_network.R [heat-map.png]
library(Orvane)

args <- commandArgs(trailingOnly = TRUE)
png_file <- if (length(args)) args[[1]] else file.path(tempdir(), "eu_stock_network.png")

returns <- diff(log(datasets::EuStockMarkets))
workers <- max(1L, min(4L, future::availableCores() - 1L))
old_plan <- future::plan(future::multisession, workers = workers)

started <- Sys.time()
network <- progressr::with_progress(
  te_pairwise(returns, test = TRUE, n_surrogates = 499, seed = 1)
)
elapsed <- as.numeric(difftime(Sys.time(), started, units = "secs"))
future::plan(old_plan)

print(network)
cat("\n")
print(summary(network))
cat(sprintf("\n%d estimates on %d worker processes in %.1f s\n",
            12L * (1L + network$test$n_surrogates), workers, elapsed))

grDevices::png(png_file, width = 720, height = 600, res = 110)
plot(network)
invisible(grDevices::dev.off())
cat("Heat map written to", png_file, "\n")
