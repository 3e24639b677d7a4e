// The queries of the neighbour helpers of te.h for every point of a space at
// once, as the estimators make them.
#ifndef ORVANE_NEIGHBOUR_QUERIES_H
#define ORVANE_NEIGHBOUR_QUERIES_H

#include <cstddef>
#include <vector>

#include "ann/ann.h"
#include "interrupts.h"
#include "space.h"

// The queries of the helpers above for every point of a space, as the
// estimators make them: kthNeighbor(tree, k, pts[i]) into index[i] and
// findDistanceK(tree, k, pts[i]) into distance[i] (unless null), for
// 0 <= i < nPts, with the same answers, ties included. Where the points are free
// of NaN and infinities the answers come from a structure of their own that
// takes all points at once; only a point whose k-th distance is shared needs the
// tree's own search, which decides among the tied points. Otherwise a compact
// copy of the tree answers exactly as the tree does. index may be null where
// only the distances are wanted; then no tie needs deciding.
void kthNeighbourEach(Space& space, int k, int* index, double* distance);

// countByDistance(tree, pts[i], radius[i * stride]) for every point i of the
// space (stride 0: one radius for all). Where the points are free of NaN and
// infinities the counts come from structures of their own that take all points
// at once (a count does not depend on the order of a search): sorted values in
// one dimension, a bucket tree otherwise. The tree's compact copy counts the
// rest, and the tree itself every point of a NaN radius.
std::vector<int> countEach(Space& space, const double* radius, std::ptrdiff_t stride);

// Calls visit(i) once for every point index 0 <= i < nPts of the array the tree
// was built over, in the order of the tree's leaves. Consecutive queries of a
// tree's own points then walk the same cells and find them in cache; results are
// stored by index and summed in index order, so the order changes no value.
template <class Visit>
void forEachInLeafOrder(const ANNkd_tree* tree, int nPts, Visit visit) {
    const bool leafOrder = tree->pointIndex != nullptr && tree->pointCount == nPts;
    for (int t = 0; t < nPts; ++t) {
        pollAt(t);
        visit(leafOrder ? tree->pointIndex[t] : t);
    }
}

#endif
