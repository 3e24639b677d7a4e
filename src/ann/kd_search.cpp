// Standard k-nearest-neighbour search of a kd-tree: a depth-first descent that
// visits the query's side of each cut first and a far side only when it can still
// hold a point closer than the k-th best so far.
#include "fp_contract.h"
#include <cmath>

#include "ann.h"
#include "k_smallest.h"
#include "kd_tree_nodes.h"
#include "max_norm.h"
#include "search_globals.h"
#include "search_steps.h"

int ANNkdDim = 0;
double* ANNkdQ = nullptr;
double ANNkdMaxErr = 0;
double** ANNkdPts = nullptr;
ANNkSmallest* ANNkdPointMK = nullptr;
int ANNptsVisited = 0;

void ANNkd_tree::annkSearch(double* q, int k, int* nnIdx, double* nnDist, double eps) {
    ANNptsVisited = 0;
    ANNkdQ = q;
    ANNkdDim = dimension;
    ANNkdPts = points;
    if (pointCount < k) {
        annError("Requesting more near neighbors than data points", ANNabort);
    }
    ANNkdMaxErr = std::fabs(1.0 + eps);
    // With no place to fill there is nothing to search, and a list of capacity 0
    // has no entry to read a bound from.
    if (k <= 0) return;

    // A tree loaded from a dump without points has a root but nothing to measure.
    if (root != nullptr && points != nullptr) {
        ANNkSmallest list(k);
        ANNkdPointMK = &list;
        // A tree made elsewhere (a skeleton filled by hand) may lack its box; 0 is
        // still a valid lower bound for every point.
        const double boxDist = (boxLow != nullptr && boxHigh != nullptr)
                                   ? annBoxDistance(q, boxLow, boxHigh, dimension)
                                   : 0.0;
        root->ann_search(boxDist);
        for (int i = 0; i < k; ++i) {
            if (i < list.count) {
                nnDist[i] = list.entries[i].dist;
                nnIdx[i] = list.entries[i].idx;
            } else {
                nnDist[i] = ANN_DIST_INF;
                nnIdx[i] = ANN_NULL_IDX;
            }
        }
        ANNkdPointMK = nullptr;
        return;
    }
    // No root (no points, or a refused split rule) or no point array: nothing can
    // be found.
    for (int i = 0; i < k; ++i) {
        nnDist[i] = ANN_DIST_INF;
        nnIdx[i] = ANN_NULL_IDX;
    }
}

void ANNkd_split::ann_search(double boxDist) {
    if (ANNmaxPtsVisited != 0 && ANNptsVisited > ANNmaxPtsVisited) return;

    const double cutDiff = ANNkdQ[cd] - cv;
    // A query on the plane (cutDiff == 0) goes high first; tie order depends on it.
    ANNkd_node* nearChild = cutDiff < 0 ? lowChild : highChild;
    ANNkd_node* farChild = cutDiff < 0 ? highChild : lowChild;
    nearChild->ann_search(boxDist);

    // The far cell is at least |cutDiff| away along cd; the stored cell bounds are
    // not needed for that. The bound is read only now, after the near side.
    const double farDist = annNormAdd(boxDist, annNormTerm(cutDiff));
    if (ANNkdMaxErr * farDist < ANNkdPointMK->bound()) farChild->ann_search(farDist);
}

void ANNkd_leaf::ann_search(double boxDist) {
    (void)boxDist;
    annScanBucket(ANNkdQ, ANNkdDim, ANNkdPts, bucket, n, ANNkdPointMK);
    ANNptsVisited += n;
}
