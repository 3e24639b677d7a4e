// DigammaTable: digamma of the neighbour counts, computed once by Boost.Math
// for the process and then looked up.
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
//
// The table of the counts 1 to 65,535 is filled once, on first use (some
// milliseconds), and only read after that, so that estimations on several
// threads share it and an estimation of a few thousand points, of which a test
// makes hundreds, does not compute its own again. A count of 0 (a pole) is
// left to Boost.Math, as a large one is.
class DigammaTable {
public:
    double operator()(int count) const {
        const std::size_t n = static_cast<std::size_t>(count);
        const std::vector<double>& table = values();
        if (n == 0 || n >= table.size()) return digamma(count);
        return table[n];
    }

private:
    static double digamma(int count) { return boost::math::digamma(static_cast<double>(count)); }
    static const std::vector<double>& values() {
        // Made once; C++ makes the first use wait for it on every thread.
        static const std::vector<double> table = [] {
            std::vector<double> t(std::size_t{1} << 16, std::numeric_limits<double>::quiet_NaN());
            for (std::size_t n = 1; n < t.size(); ++n) t[n] = digamma(static_cast<int>(n));
            return t;
        }();
        return table;
    }
};

#endif
