// Partition and box utilities for tree construction: enclosing boxes, spreads,
// median selection, plane and box partitions, and the conversion between a nested
// box and its bounding half-spaces. They permute index arrays, never coordinates.
#include "fp_contract.h"
#include <utility>

#include "ann.h"

namespace {

// x(i) of the conventions: coordinate d of the point at position i of pidx.
inline double coord(double** pa, const int* pidx, int i, int d) { return pa[pidx[i]][d]; }

constexpr int kPrefetchAhead = 16;
inline void prefetchPoint(double** pa, const int* pidx, int i, int d) {
#if defined(__GNUC__)
    __builtin_prefetch(pa[pidx[i]] + d);
#else
    (void)pa, (void)pidx, (void)i, (void)d;
#endif
}

inline void swapAt(int* pidx, int i, int j) { std::swap(pidx[i], pidx[j]); }

}  // namespace

double annAspectRatio(int dim, const ANNorthRect& box) {
    double len = box.high[0] - box.low[0];
    double longest = len;
    double shortest = len;
    for (int d = 0; d < dim; ++d) {
        len = box.high[d] - box.low[d];
        shortest = len < shortest ? len : shortest;
        longest = len > longest ? len : longest;
    }
    return longest / shortest;
}

void annEnclRect(double** pa, int* pidx, int n, int dim, ANNorthRect& box) {
    for (int d = 0; d < dim; ++d) annMinMax(pa, pidx, n, d, box.low[d], box.high[d]);
}

void annEnclCube(double** pa, int* pidx, int n, int dim, ANNorthRect& box) {
    annEnclRect(pa, pidx, n, dim, box);
    double longest = 0;
    for (int d = 0; d < dim; ++d) {
        const double len = box.high[d] - box.low[d];
        if (len > longest) longest = len;
    }
    for (int d = 0; d < dim; ++d) {
        const double half = (longest - (box.high[d] - box.low[d])) * 0.5;
        box.low[d] -= half;
        box.high[d] += half;
    }
}

void annMinMax(double** pa, int* pidx, int n, int d, double& min, double& max) {
    min = coord(pa, pidx, 0, d);
    max = min;
    for (int i = 1; i < n; ++i) {
        // The points are scattered over the array; asking for one a little
        // ahead hides some of the wait for memory on large sets.
        if (i + kPrefetchAhead < n) prefetchPoint(pa, pidx, i + kPrefetchAhead, d);
        const double x = coord(pa, pidx, i, d);
        if (min > x) {
            min = x;
        } else if (x > max) {
            max = x;
        }
    }
}

double annSpread(double** pa, int* pidx, int n, int d) {
    double min, max;
    annMinMax(pa, pidx, n, d, min, max);
    return max - min;
}

int annMaxSpread(double** pa, int* pidx, int n, int dim) {
    int best = 0;
    if (n == 0 || dim <= 0) return best;
    double bestSpread = 0.0;
    for (int d = 0; d < dim; ++d) {
        const double spread = annSpread(pa, pidx, n, d);
        if (spread > bestSpread) {
            best = d;
            bestSpread = spread;
        }
    }
    return best;
}

// Quickselect over positions [l, r]. Needs 1 <= lowCount <= n - 1.
void annMedianSplit(double** pa, int* pidx, int n, int d, double& cv, int lowCount) {
    int l = 0;
    int r = n - 1;
    while (l < r) {
        int i = (r + l) / 2;
        if (coord(pa, pidx, i, d) > coord(pa, pidx, r, d)) swapAt(pidx, i, r);
        swapAt(pidx, l, i);
        const double c = coord(pa, pidx, l, d);
        int k = r;
        i = l;
        for (;;) {
            // The value at r (>= c after the swap above) and the pivot at l are the
            // scans' sentinels. The explicit bounds never bind for ordered values;
            // they are there so that no value that compares false both ways (NaN)
            // can ever carry a scan past the subarray.
            do {
                ++i;
            } while (i < r && coord(pa, pidx, i, d) < c);
            do {
                --k;
            } while (k > l && coord(pa, pidx, k, d) > c);
            if (i < k) {
                swapAt(pidx, i, k);
            } else {
                break;
            }
        }
        swapAt(pidx, l, k);
        if (k > lowCount) {
            r = k - 1;
        } else if (k < lowCount) {
            l = k + 1;
        } else {
            break;
        }
    }
    // Put the largest of the low group next to the cut, so that cv lies midway
    // between the two groups.
    int largest = 0;
    for (int i = 1; i < lowCount; ++i) {
        if (coord(pa, pidx, i, d) > coord(pa, pidx, largest, d)) largest = i;
    }
    swapAt(pidx, largest, lowCount - 1);
    cv = (coord(pa, pidx, lowCount - 1, d) + coord(pa, pidx, lowCount, d)) * 0.5;
}

void annPlaneSplit(double** pa, int* pidx, int n, int d, double cv, int& atStart,
                   int& aboveStart) {
    int l = 0;
    int r = n - 1;
    for (;;) {
        while (l < n && coord(pa, pidx, l, d) < cv) ++l;
        while (r >= 0 && coord(pa, pidx, r, d) >= cv) --r;
        if (l > r) break;
        swapAt(pidx, l, r);
        ++l;
        --r;
    }
    atStart = l;
    r = n - 1;
    for (;;) {
        while (l < n && coord(pa, pidx, l, d) <= cv) ++l;
        while (r >= atStart && coord(pa, pidx, r, d) > cv) --r;
        if (l > r) break;
        swapAt(pidx, l, r);
        ++l;
        --r;
    }
    aboveStart = l;
}

void annBoxSplit(double** pa, int* pidx, int n, int dim, ANNorthRect& box,
                 int& insideCount) {
    int l = 0;
    int r = n - 1;
    for (;;) {
        while (l < n && box.inside(dim, pa[pidx[l]])) ++l;
        while (r >= 0 && !box.inside(dim, pa[pidx[r]])) --r;
        if (l > r) break;
        swapAt(pidx, l, r);
        ++l;
        --r;
    }
    insideCount = l;
}

int annSplitBalance(double** pa, int* pidx, int n, int d, double cv) {
    int below = 0;
    for (int i = 0; i < n; ++i) {
        if (coord(pa, pidx, i, d) < cv) ++below;
    }
    return below - n / 2;
}

void annBox2Bnds(const ANNorthRect& inner, const ANNorthRect& outer, int dim,
                 int& boundCount, ANNorthHalfSpace*& halfSpaces) {
    boundCount = 0;
    if (dim <= 0) {
        halfSpaces = new ANNorthHalfSpace[0];
        return;
    }
    for (int d = 0; d < dim; ++d) {
        if (inner.low[d] > outer.low[d]) ++boundCount;
        if (outer.high[d] > inner.high[d]) ++boundCount;
    }
    halfSpaces = new ANNorthHalfSpace[boundCount];
    int j = 0;
    for (int d = 0; d < dim; ++d) {
        if (inner.low[d] > outer.low[d]) halfSpaces[j++] = ANNorthHalfSpace(d, inner.low[d], +1);
        if (inner.high[d] < outer.high[d]) {
            halfSpaces[j++] = ANNorthHalfSpace(d, inner.high[d], -1);
        }
    }
}

void annBnds2Box(const ANNorthRect& outer, int dim, int boundCount,
                 ANNorthHalfSpace* halfSpaces, ANNorthRect& inner) {
    annAssignRect(dim, inner, outer);
    for (int i = 0; i < boundCount; ++i) {
        const ANNorthHalfSpace& h = halfSpaces[i];
        if (h.isOut(inner.low)) inner.low[h.cd] = h.cv;
        if (h.isOut(inner.high)) inner.high[h.cd] = h.cv;
    }
}
