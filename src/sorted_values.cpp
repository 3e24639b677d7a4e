// Counts of values within a radius of a value without being equal to it, from a
// sorted copy of the values.
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "te.h"

SortedValues::SortedValues(const std::vector<double>& X, std::size_t first) {
    if (first < X.size()) {
        sorted_.reserve(X.size() - first);
        for (std::size_t j = first; j < X.size(); ++j) {
            if (!std::isnan(X[j])) sorted_.push_back(X[j]);
        }
    }
    // 0.0 and -0.0 are equivalent here as in the count's own test, so their
    // relative order is of no consequence.
    std::sort(sorted_.begin(), sorted_.end());
}

SortedValues::SortedValues(double** pts, int nPts) {
    sorted_.reserve(static_cast<std::size_t>(nPts > 0 ? nPts : 0));
    for (int i = 0; i < nPts; ++i) {
        if (!std::isnan(pts[i][0])) sorted_.push_back(pts[i][0]);
    }
    std::sort(sorted_.begin(), sorted_.end());
}

int SortedValues::count(double u0, double radius) const {
    // A NaN on either side of the test |u0 - x| <= radius fails it for every x.
    if (std::isnan(u0) || std::isnan(radius)) return 0;
    const auto within = [u0, radius](double x) { return std::fabs(u0 - x) <= radius; };
    const auto begin = sorted_.begin();
    const auto end = sorted_.end();
    const auto below = std::lower_bound(begin, end, u0);  // first x >= u0
    const auto above = std::upper_bound(below, end, u0);  // first x > u0
    // Below u0, the rounded u0 - x never grows as x grows (infinities included),
    // so the values within the radius are a suffix of [begin, below); above u0,
    // |u0 - x| never shrinks, so they are a prefix of [above, end).
    const auto from = std::partition_point(begin, below, [&](double x) { return !within(x); });
    const auto to = std::partition_point(above, end, within);
    return static_cast<int>((below - from) + (to - above));
}
