// ANNkdFlatTree: a kd-tree copied into flat arrays, for many exact queries.
#ifndef ORVANE_ANN_KD_FLAT_TREE_H
#define ORVANE_ANN_KD_FLAT_TREE_H

#include <vector>

#include "ann.h"

// A read-only copy of a kd-tree's nodes and points, laid out in one array each in
// depth-first order (a cell's points side by side, a node's low child right after
// it), searched without recursion or virtual calls. With the error bound 0 it
// answers exactly as the tree's own annkSearch and annkFRSearch do: the same
// cells in the same order under the same pruning tests, hence the same neighbours
// in the same order, ties included. Only what the searches need is copied; the
// copy knows nothing of the tree after construction. While a visit limit is set
// (annMaxPtsVisit), or for a tree with a node kind it does not copy, it hands
// each query to the tree itself.
class ANNkdFlatTree {
public:
    explicit ANNkdFlatTree(ANNkd_tree& tree);

    void annkSearch(const double* q, int k, int* nnIdx, double* nnDist);
    // The number of points p with 0 < dist(q, p) <= r.
    int countWithin(const double* q, double r);

private:
    // A split node when cd >= 0: its low child follows it, link is the high
    // child. A leaf of n points when cd < 0 (cd = ~n): link is its first slot.
    struct Node {
        double cv;
        int cd;
        int link;
    };
    struct Pending {
        int node;
        double boxDist;
    };
    bool copyNodes(const ANNkd_node* root);
    template <class KeepFar, class Scan, class TakeFar>
    void walk(const double* q, KeepFar keepFar, Scan scan, TakeFar takeFar);

    ANNkd_tree& tree_;
    bool copied_ = false;
    int dim_ = 0;
    std::vector<Node> nodes_;
    std::vector<double> coords_;  // point of slot s at coords_[s * dim_]
    std::vector<int> ids_;        // index of slot s in the tree's point array
    std::vector<Pending> pending_;
};

#endif
