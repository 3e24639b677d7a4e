// Fixed-radius search of a kd-tree: counts the points with 0 < distance <= r and
// keeps the k nearest of them. Same descent as the standard search, but a far
// cell is pruned against the fixed radius rather than the k-th best distance.
#include "fp_contract.h"
#include <cmath>

#include "ann.h"
#include "k_smallest.h"
#include "kd_tree_nodes.h"
#include "max_norm.h"
#include "search_globals.h"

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
    if (root != nullptr && points != nullptr) {
        const double boxDist = (boxLow != nullptr && boxHigh != nullptr)
                                   ? annBoxDistance(q, boxLow, boxHigh, dimension)
                                   : 0.0;
        root->ann_FR_search(boxDist);
    }
    for (int i = 0; i < k; ++i) {
        const bool held = i < list.count;
        if (nnDist != nullptr) nnDist[i] = held ? list.entries[i].dist : ANN_DIST_INF;
        if (nnIdx != nullptr) nnIdx[i] = held ? list.entries[i].idx : ANN_NULL_IDX;
    }
    ANNkdFRPointMK = nullptr;
    return ANNkdFRPtsInRange;
}

void ANNkd_split::ann_FR_search(double boxDist) {
    if (ANNmaxPtsVisited != 0 && ANNkdFRPtsVisited > ANNmaxPtsVisited) return;

    const double cutDiff = ANNkdFRQ[cd] - cv;
    ANNkd_node* nearChild = cutDiff < 0 ? lowChild : highChild;
    ANNkd_node* farChild = cutDiff < 0 ? highChild : lowChild;
    nearChild->ann_FR_search(boxDist);

    // Inclusive, like the radius at the leaves: a far cell exactly at distance r
    // may hold a point exactly at r.
    const double farDist = annNormAdd(boxDist, annNormTerm(cutDiff));
    if (ANNkdFRSqRad >= ANNkdFRMaxErr * farDist) farChild->ann_FR_search(farDist);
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
