// Steps that several searches share: the scan of a leaf's bucket into the result
// list, the lower bound at a tree's root, and the writing of the k answer places.
#ifndef ORVANE_ANN_SEARCH_STEPS_H
#define ORVANE_ANN_SEARCH_STEPS_H

#include "ann.h"
#include "k_smallest.h"
#include "max_norm.h"

// Offers the points pointAt(0), ..., pointAt(n - 1), named idAt(i), in that
// order, to the list. A point is abandoned as soon as its partial distance
// exceeds the list's current bound, which tightens after every insertion.
template <class PointAt, class IdAt>
inline void annScanPoints(const double* q, int dim, int n, PointAt pointAt, IdAt idAt,
                          ANNkSmallest* list) {
    double bound = list->bound();
    for (int i = 0; i < n; ++i) {
        double dist;
        if (!annDistWithin(q, pointAt(i), dim, bound, dist)) continue;
        // Distance exactly 0 is the query itself or a duplicate: never a neighbour.
        // A NaN distance is neither rejected nor skipped.
        if (dist == 0) continue;
        list->insert(dist, idAt(i));
        bound = list->bound();
    }
}

// The same for a leaf's bucket of indices into a point array.
inline void annScanBucket(const double* q, int dim, double** pts, const int* bucket, int n,
                          ANNkSmallest* list) {
    annScanPoints(
        q, dim, n, [pts, bucket](int i) { return pts[bucket[i]]; },
        [bucket](int i) { return bucket[i]; }, list);
}

// A tree made elsewhere (a skeleton filled by hand) may lack its box; 0 is still a
// valid lower bound for every point.
inline double annRootBoxDist(const ANNkd_tree& tree, const double* q) {
    if (tree.boxLow == nullptr || tree.boxHigh == nullptr) return 0.0;
    return annBoxDistance(q, tree.boxLow, tree.boxHigh, tree.dimension);
}

// The list's entries, then the filler, into the k places of each array that is
// not null.
inline void annWritePlaces(const ANNkSmallest& list, int k, int* nnIdx, double* nnDist) {
    for (int i = 0; i < k; ++i) {
        const bool held = i < list.count;
        if (nnDist != nullptr) nnDist[i] = held ? list.entries[i].dist : ANN_DIST_INF;
        if (nnIdx != nullptr) nnIdx[i] = held ? list.entries[i].idx : ANN_NULL_IDX;
    }
}

#endif
