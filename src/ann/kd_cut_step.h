// The step that every exact kd-tree search takes at a cut: which side the query
// meets first, and how far the other side's points are at least. The order of
// neighbours at equal distances depends on the first, the pruning on the second,
// so the tree's own searches and its flat and lazy copies all take the step
// from here and agree by construction.
#ifndef ORVANE_ANN_KD_CUT_STEP_H
#define ORVANE_ANN_KD_CUT_STEP_H

#include "max_norm.h"

struct ANNcutStep {
    double cutDiff;  // the query's coordinate less the cut value
    double farDist;  // lower bound of every point on the far side

    // Tested where the child is chosen rather than kept as a flag: the searches'
    // inner loops then compile to the same branches as the plain comparison.
    template <class T>
    T nearOf(T low, T high) const {
        return cutDiff < 0 ? low : high;
    }
    template <class T>
    T farOf(T low, T high) const {
        return cutDiff < 0 ? high : low;
    }
};

// The cut of value cv met by a query whose coordinate along the cut is qc, in a
// cell at least boxDist away. A query on the plane (qc == cv) goes high first.
// The far side lies beyond the plane, so it is at least |qc - cv| away; the
// stored cell bounds are not needed for that.
inline ANNcutStep annCutStep(double qc, double cv, double boxDist) {
    const double cutDiff = qc - cv;
    return {cutDiff, annNormAdd(boxDist, annNormTerm(cutDiff))};
}

#endif
