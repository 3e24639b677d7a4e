// DigammaTable: digamma of the neighbour counts, each value computed once by
// Boost.Math and then looked up.
#ifndef ORVANE_DIGAMMA_TABLE_H
#define ORVANE_DIGAMMA_TABLE_H

#include <boost/math/special_functions/digamma.hpp>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

// Counts repeat a great deal, and digamma costs far more than a load. Counts
// are mostly small; the rare large one is computed each time. The values are
// Boost.Math's own, bit for bit.
class DigammaTable {
public:
    double operator()(int count) {
        const std::size_t n = static_cast<std::size_t>(count);
        if (n >= values_.size()) return digamma(count);
        double& v = values_[n];
        if (std::isnan(v)) v = digamma(count);  // digamma of a count >= 1 is never NaN
        return v;
    }

private:
    static double digamma(int count) { return boost::math::digamma(static_cast<double>(count)); }
    std::vector<double> values_ = std::vector<double>(std::size_t{1} << 16,
                                                      std::numeric_limits<double>::quiet_NaN());
};

#endif
