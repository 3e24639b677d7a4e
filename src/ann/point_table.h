// An open-addressing table of the distinct points among those offered to it:
// how the duplicate check finds coinciding points and the bucket tree finds the
// copies it collapses, in expected time linear in the number of points.
#ifndef ORVANE_ANN_POINT_TABLE_H
#define ORVANE_ANN_POINT_TABLE_H

#include <cstddef>
#include <vector>

#include "ann.h"

class ANNpointTable {
public:
    // Room for n points: at least twice as many places, so probes stay short.
    explicit ANNpointTable(int n) {
        std::size_t size = 16;
        while (size < 2 * static_cast<std::size_t>(n > 0 ? n : 0)) size *= 2;
        mask_ = size - 1;
        firstOf_.assign(size, -1);
    }

    // Offers point(i), of dim coordinates: the index of the first point offered
    // before that coincides with it (annSamePoint), or i when none does, and i
    // is then kept for the points offered after it. point(j) must stay valid
    // for every index j offered. A point with a NaN coincides with nothing.
    template <class PointAt>
    int firstCopy(int i, int dim, PointAt point) {
        const double* p = point(i);
        std::size_t at = static_cast<std::size_t>(annHashPoint(p, dim)) & mask_;
        for (;; at = (at + 1) & mask_) {
            const int f = firstOf_[at];
            if (f < 0) {
                firstOf_[at] = i;
                return i;
            }
            if (annSamePoint(point(f), p, dim)) return f;
        }
    }

private:
    std::size_t mask_ = 0;
    std::vector<int> firstOf_;  // -1 for a free place
};

#endif
