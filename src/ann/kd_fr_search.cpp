// Fixed-radius search of a kd-tree: counts the points with 0 < distance <= r and
// keeps the k nearest of them. Same descent as the standard search, but a far
// cell is pruned against the fixed radius rather than the k-th best distance.
#include "fp_contract.h"
#include <cmath>

#include "ann.h"
#include "k_smallest.h"
#include "kd_cut_step.h"
#include "kd_tree_nodes.h"
#include "max_norm.h"
#include "search_globals.h"
#include "search_steps.h"

int ANNkdFRDim = 0;
double* ANNkdFRQ = nullptr;
double ANNkdFRSqRad = 0;
double ANNkdFRMaxErr = 0;
double** ANNkdFRPts = nullptr;
ANNkSmallest* ANNkdFRPointMK = nullptr;
int ANNkdFRPtsVisited = 0;
int ANNkdFRPtsInRange = 0;

int ANNkd_tree::annkFRSearch(double* q, double r, int k, int* nnIdx, double* nnDist,
                             double eps) {
    ANNkdFRPtsVisited = 0;
    ANNkdFRPtsInRange = 0;
    ANNkdFRSqRad = r;
    ANNkdFRQ = q;
    ANNkdFRDim = dimension;
    ANNkdFRPts = points;
    ANNkdFRMaxErr = std::fabs(1.0 + eps);

    // The count does not depend on k, so k <= 0 still searches, with a list that
    // keeps nothing (a negative k is taken as 0 by the list).
    ANNkSmallest list(k);
    ANNkdFRPointMK = &list;
    // A tree loaded from a dump without points has a root but nothing to measure.
    if (root != nullptr && points != nullptr) root->ann_FR_search(annRootBoxDist(*this, q));
    annWritePlaces(list, k, nnIdx, nnDist);
    ANNkdFRPointMK = nullptr;
    return ANNkdFRPtsInRange;
}

void ANNkd_split::ann_FR_search(double boxDist) {
    if (ANNmaxPtsVisited != 0 && ANNkdFRPtsVisited > ANNmaxPtsVisited) return;

    const ANNcutStep cut = annCutStep(ANNkdFRQ[cd], cv, boxDist);
    cut.nearOf(lowChild, highChild)->ann_FR_search(boxDist);
    // Inclusive, like the radius at the leaves: a far cell exactly at distance r
    // may hold a point exactly at r.
    if (ANNkdFRSqRad >= ANNkdFRMaxErr * cut.farDist) {
        cut.farOf(lowChild, highChild)->ann_FR_search(cut.farDist);
    }
}

void ANNkd_leaf::ann_FR_search(double boxDist) {
    (void)boxDist;
    const double* q = ANNkdFRQ;
    const int dim = ANNkdFRDim;
    double** pts = ANNkdFRPts;
    const double r = ANNkdFRSqRad;
    ANNkSmallest* list = ANNkdFRPointMK;

    for (int i = 0; i < n; ++i) {
        double dist;
        if (!annDistWithin(q, pts[bucket[i]], dim, r, dist)) continue;
        if (dist == 0) continue;  // the query itself or a duplicate of it
        list->insert(dist, bucket[i]);
        ++ANNkdFRPtsInRange;
    }
    ANNkdFRPtsVisited += n;
}
