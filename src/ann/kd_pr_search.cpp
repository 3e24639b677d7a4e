// Priority search of a kd-tree or bd-tree: cells are visited in increasing order
// of their distance from the query, taken from a queue; each step descends from
// the closest cell to a leaf and queues every sibling passed on the way.
#include "fp_contract.h"
#include <cmath>

#include "ann.h"
#include "box_queue.h"
#include "k_smallest.h"
#include "kd_cut_step.h"
#include "kd_tree_nodes.h"
#include "search_globals.h"
#include "search_steps.h"

int ANNprDim = 0;
double* ANNprQ = nullptr;
double ANNprMaxErr = 0;
double** ANNprPts = nullptr;
ANNkSmallest* ANNprPointMK = nullptr;
ANNboxQueue* ANNprBoxPQ = nullptr;

void ANNkd_tree::annkPriSearch(double* q, int k, int* nnIdx, double* nnDist, double eps) {
    ANNptsVisited = 0;
    ANNprMaxErr = std::fabs(1.0 + eps);
    ANNprQ = q;
    ANNprDim = dimension;
    ANNprPts = points;
    // With no place to fill there is nothing to search, and a list of capacity 0
    // has no entry to read a bound from.
    if (k <= 0) return;

    ANNkSmallest list(k);
    // Without a root (no points, or a refused split rule) or a point array (a tree
    // loaded from a dump without points) the list stays empty and every place
    // gets the filler.
    if (root != nullptr && points != nullptr) {
        ANNprPointMK = &list;
        ANNboxQueue queue(pointCount);
        ANNprBoxPQ = &queue;
        // Pushed even when it is the empty leaf: that costs one scan of no points.
        queue.push(annRootBoxDist(*this, q), root);
        while (!queue.isEmpty()) {
            // Tested only here, so the descent from a cell once taken always ends
            // at a leaf.
            if (ANNmaxPtsVisited != 0 && ANNptsVisited > ANNmaxPtsVisited) break;
            const ANNboxQueue::Entry cell = queue.popMin();
            // Every cell left is at least this far: none can beat the bound.
            if (ANNprMaxErr * cell.dist >= list.bound()) break;
            cell.node->ann_pri_search(cell.dist);
        }
        ANNprBoxPQ = nullptr;
        ANNprPointMK = nullptr;
    }
    annWritePlaces(list, k, nnIdx, nnDist);
}

void ANNkd_split::ann_pri_search(double boxDist) {
    // A query on the plane goes high, as in the standard search.
    const ANNcutStep cut = annCutStep(ANNprQ[cd], cv, boxDist);
    ANNkd_node* farChild = cut.farOf(lowChild, highChild);
    // The empty leaf holds nothing; queueing it would only cost a pop.
    if (farChild != KD_TRIVIAL) ANNprBoxPQ->push(cut.farDist, farChild);
    cut.nearOf(lowChild, highChild)->ann_pri_search(boxDist);
}

void ANNkd_leaf::ann_pri_search(double boxDist) {
    (void)boxDist;
    annScanBucket(ANNprQ, ANNprDim, ANNprPts, bucket, n, ANNprPointMK);
    ANNptsVisited += n;
}
