// The splitting procedures of tree construction: standard kd (median of the
// widest spread), midpoint, sliding midpoint, fair and sliding fair. Each is called
// with n >= 2 and dim >= 1, reorders pidx so that the first lowCount entries go to
// the low side, and reports the cut.
#include "fp_contract.h"
#include "ann.h"

namespace {

// A side counts as "longest" within this factor of the true longest side, so that
// near-cubical cells are cut where the points spread most.
constexpr double kSideTolerance = 0.999;
// fair_split: a side qualifies when twice the longest side over it is at most this.
constexpr double kFairAspectRatio = 3.0;

inline double sideLength(const ANNorthRect& cell, int d) { return cell.high[d] - cell.low[d]; }

double longestSide(const ANNorthRect& cell, int dim) {
    double longest = sideLength(cell, 0);
    for (int d = 1; d < dim; ++d) {
        const double len = sideLength(cell, d);
        if (len > longest) longest = len;
    }
    return longest;
}

// Among the sides within the tolerance of the longest, the one of largest spread,
// lowest dimension on ties. The first candidate always wins against -1, unless the
// lengths or spreads are NaN; then no side qualifies and dimension 0 is taken.
int midpointCutDim(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim) {
    const double longest = longestSide(cell, dim);
    int cutDim = 0;
    double best = -1.0;
    for (int d = 0; d < dim; ++d) {
        if (sideLength(cell, d) >= kSideTolerance * longest) {
            const double spr = annSpread(pa, pidx, n, d);
            if (spr > best) {
                cutDim = d;
                best = spr;
            }
        }
    }
    return cutDim;
}

// Shares the points lying on the cut between the sides so that the low side gets
// as close to n / 2 as they allow.
int balancedLowCount(int n, int atStart, int aboveStart) {
    if (atStart > n / 2) return atStart;
    if (aboveStart < n / 2) return aboveStart;
    return n / 2;
}

// Steps shared by both fair rules: the cut dimension among sides that keep the
// aspect ratio, and the two cut positions a third of the largest other side in
// from either end of the cell.
void fairCuts(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim, int& cutDim,
              double& lowCut, double& highCut) {
    const double longest = longestSide(cell, dim);
    cutDim = 0;
    double best = 0.0;
    for (int d = 0; d < dim; ++d) {
        // A flat side gives an infinite or NaN ratio, which fails the test.
        if ((2.0 * longest) / sideLength(cell, d) <= kFairAspectRatio) {
            const double spr = annSpread(pa, pidx, n, d);
            if (spr > best) {
                cutDim = d;
                best = spr;
            }
        }
    }
    double maxOther = 0;
    for (int d = 0; d < dim; ++d) {
        if (d == cutDim) continue;
        const double len = sideLength(cell, d);
        if (len > maxOther) maxOther = len;
    }
    const double margin = maxOther / 3.0;
    lowCut = cell.low[cutDim] + margin;
    highCut = cell.high[cutDim] - margin;
}

}  // namespace

void kd_split(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim, int& cutDim,
              double& cutVal, int& lowCount) {
    (void)cell;  // the standard rule looks only at the points
    cutDim = annMaxSpread(pa, pidx, n, dim);
    lowCount = n / 2;
    annMedianSplit(pa, pidx, n, cutDim, cutVal, lowCount);
}

void midpt_split(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim,
                 int& cutDim, double& cutVal, int& lowCount) {
    cutDim = midpointCutDim(pa, pidx, cell, n, dim);
    cutVal = (cell.low[cutDim] + cell.high[cutDim]) * 0.5;
    int atStart, aboveStart;
    annPlaneSplit(pa, pidx, n, cutDim, cutVal, atStart, aboveStart);
    lowCount = balancedLowCount(n, atStart, aboveStart);
}

void sl_midpt_split(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim,
                    int& cutDim, double& cutVal, int& lowCount) {
    cutDim = midpointCutDim(pa, pidx, cell, n, dim);
    const double mid = (cell.low[cutDim] + cell.high[cutDim]) * 0.5;
    double min, max;
    annMinMax(pa, pidx, n, cutDim, min, max);
    // Slide the cut to the nearest point when the midpoint misses them all, so that
    // neither side is empty.
    if (min > mid) {
        cutVal = min;
    } else if (mid > max) {
        cutVal = max;
    } else {
        cutVal = mid;
    }
    int atStart, aboveStart;
    annPlaneSplit(pa, pidx, n, cutDim, cutVal, atStart, aboveStart);
    if (min > mid) {
        lowCount = 1;  // the minimum, which the plane split left at position 0
    } else if (mid > max) {
        lowCount = n - 1;  // the maximum, at position n - 1, goes high alone
    } else {
        lowCount = balancedLowCount(n, atStart, aboveStart);
    }
}

void fair_split(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim,
                int& cutDim, double& cutVal, int& lowCount) {
    double lowCut, highCut;
    fairCuts(pa, pidx, cell, n, dim, cutDim, lowCut, highCut);
    int atStart, aboveStart;
    if (annSplitBalance(pa, pidx, n, cutDim, lowCut) >= 0) {
        cutVal = lowCut;
        annPlaneSplit(pa, pidx, n, cutDim, lowCut, atStart, aboveStart);
        lowCount = atStart;
    } else if (annSplitBalance(pa, pidx, n, cutDim, highCut) <= 0) {
        cutVal = highCut;
        annPlaneSplit(pa, pidx, n, cutDim, highCut, atStart, aboveStart);
        lowCount = aboveStart;
    } else {
        lowCount = n / 2;
        annMedianSplit(pa, pidx, n, cutDim, cutVal, lowCount);
    }
}

void sl_fair_split(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim,
                   int& cutDim, double& cutVal, int& lowCount) {
    double lowCut, highCut;
    fairCuts(pa, pidx, cell, n, dim, cutDim, lowCut, highCut);
    double min, max;
    annMinMax(pa, pidx, n, cutDim, min, max);
    int atStart, aboveStart;
    if (annSplitBalance(pa, pidx, n, cutDim, lowCut) >= 0) {
        if (max > lowCut) {
            cutVal = lowCut;
            annPlaneSplit(pa, pidx, n, cutDim, lowCut, atStart, aboveStart);
            lowCount = atStart;
        } else {
            cutVal = max;
            annPlaneSplit(pa, pidx, n, cutDim, max, atStart, aboveStart);
            lowCount = n - 1;
        }
    } else if (annSplitBalance(pa, pidx, n, cutDim, highCut) <= 0) {
        if (min < highCut) {
            cutVal = highCut;
            annPlaneSplit(pa, pidx, n, cutDim, highCut, atStart, aboveStart);
            lowCount = aboveStart;
        } else {
            cutVal = min;
            annPlaneSplit(pa, pidx, n, cutDim, min, atStart, aboveStart);
            lowCount = 1;
        }
    } else {
        lowCount = n / 2;
        annMedianSplit(pa, pidx, n, cutDim, cutVal, lowCount);
    }
}
