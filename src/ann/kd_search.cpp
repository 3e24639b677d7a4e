// Standard k-nearest-neighbour search of a kd-tree: a depth-first descent that
// visits the query's side of each cut first and a far side only when it can still
// hold a point closer than the k-th best so far.
#include "fp_contract.h"
#include <cmath>

#include "ann.h"
#include "k_smallest.h"
#include "kd_cut_step.h"
#include "kd_tree_nodes.h"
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

    // Without a root (no points, or a refused split rule) or a point array (a tree
    // loaded from a dump without points) nothing can be found: every place gets
    // the filler.
    ANNkSmallest list(k);
    if (root != nullptr && points != nullptr) {
        ANNkdPointMK = &list;
        root->ann_search(annRootBoxDist(*this, q));
        ANNkdPointMK = nullptr;
    }
    annWritePlaces(list, k, nnIdx, nnDist);
}

void ANNkd_split::ann_search(double boxDist) {
    if (ANNmaxPtsVisited != 0 && ANNptsVisited > ANNmaxPtsVisited) return;

    const ANNcutStep cut = annCutStep(ANNkdQ[cd], cv, boxDist);
    cut.nearOf(lowChild, highChild)->ann_search(boxDist);
    // The bound is read only now, after the near side.
    if (ANNkdMaxErr * cut.farDist < ANNkdPointMK->bound()) {
        cut.farOf(lowChild, highChild)->ann_search(cut.farDist);
    }
}

void ANNkd_leaf::ann_search(double boxDist) {
    (void)boxDist;
    annScanBucket(ANNkdQ, ANNkdDim, ANNkdPts, bucket, n, ANNkdPointMK);
    ANNptsVisited += n;
}
