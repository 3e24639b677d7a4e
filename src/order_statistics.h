// Order statistics of a series without sorting it, and the bins of its
// values: for the binning of "discrete", exact.
#ifndef ORVANE_ORDER_STATISTICS_H
#define ORVANE_ORDER_STATISTICS_H

#include <cstddef>
#include <vector>

// The values of x[0..n) (no NaN) at the 0-based ranks of its sorted copy,
// each rank below n. Exact: a regular sample of x brackets each rank, one pass
// over x counts the values below the bracket and keeps those within it, and
// the rank is selected among those kept (or in a copy of x, where the
// bracket missed). Passes run on `threads` threads; the result does not
// depend on them.
std::vector<double> orderStatistics(const double* x, std::size_t n,
                                    const std::vector<std::size_t>& ranks, int threads);

// The bin of each value, as R's findInterval(x, breaks, left.open) + 1: one
// more than the number of breaks (sorted, non-decreasing) at most x (below
// x with leftOpen); NaN where x is NaN. states receives the number of bins
// that hold a value. Runs on `threads` threads; the result does not depend
// on them.
std::vector<double> binValues(const double* x, std::size_t n, const std::vector<double>& breaks,
                              bool leftOpen, int threads, std::size_t& states);

#endif
