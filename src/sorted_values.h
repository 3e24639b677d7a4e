// SortedValues: counts of values within a radius, by binary search in a sorted
// copy.
#ifndef ORVANE_SORTED_VALUES_H
#define ORVANE_SORTED_VALUES_H

#include <cstddef>
#include <utility>
#include <vector>

// Counts of values within a radius of a value u0 without being equal to it,
// |u0 - x| <= radius and x != u0, exactly as a scan would count them: the
// future-value counts of "MI_diff" (over X[first], X[first + 1], ...) and the
// counts of a one-dimensional space (over its points), where the distance is that
// very difference. The values are kept sorted: u0 - x is monotone in x even after
// rounding, so the counted values form one run on each side of u0, found by
// binary search.
class SortedValues {
public:
    // Sorted on up to `threads` threads, with the same outcome.
    SortedValues(const std::vector<double>& X, std::size_t first, int threads = 1);
    SortedValues(double** pts, int nPts, int threads = 1);  // coordinate 0 of each point
    int count(double u0, double radius) const;
    // count(u0, radius[t * stride]) into count[t] for u0 the t-th of the values
    // given (X[first + t], or coordinate 0 of point t), for t < n (stride 0: one
    // radius for all). Each value's place in the sorted copy is known, so the
    // searches start there. On up to `threads` threads, with the same counts.
    void countEachAt(const double* radius, std::ptrdiff_t stride, int* count,
                     std::size_t n, int threads = 1) const;

private:
    void sortWithPositions(std::vector<std::pair<double, int>>& entries, int threads);
    // The stretches sorted apart before they are merged, and the pieces of a
    // merge that threads share.
    static constexpr std::size_t kSortStretch = std::size_t{1} << 15;
    int countFrom(std::size_t p, double u0, double radius) const;
    // The first place in [lo, hi) of sorted_ whose value fails keep, for keep
    // true on a prefix, searched from lo, or from hi if fromHigh.
    template <class Keep>
    std::size_t firstFailing(std::size_t lo, std::size_t hi, bool fromHigh, Keep keep) const;

    // Every kSampleStep-th sorted value: a copy small enough to stay in cache
    // through the long searches of a large series.
    static constexpr std::size_t kSampleStep = 32;
    std::vector<double> sorted_;  // NaN left out: it is within no radius
    std::vector<double> samples_;
    std::vector<int> position_;   // of each value given in sorted_, -1 for NaN
    std::vector<int> order_;      // the value given at each place of sorted_
};

#endif
