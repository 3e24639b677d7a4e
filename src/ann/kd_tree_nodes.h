// The node classes of the kd-tree: the abstract node, the leaf (a bucket of point
// indices) and the split node (a cut by an axis-orthogonal plane).
#ifndef ORVANE_ANN_KD_TREE_NODES_H
#define ORVANE_ANN_KD_TREE_NODES_H

#include <iosfwd>

#include "ann.h"
#include "node_pool.h"

class ANNkd_node {
public:
    virtual ~ANNkd_node() {}
    // Slot order: destructor, ann_search, ann_pri_search, ann_FR_search, getStats,
    // print, dump.
    virtual void ann_search(double boxDist) = 0;
    virtual void ann_pri_search(double boxDist) = 0;
    virtual void ann_FR_search(double boxDist) = 0;
    // Fills stats, from zero, for the subtree whose cell is cellBox; cellBox is
    // narrowed on the way down and restored.
    virtual void getStats(int dim, ANNkdStats& stats, ANNorthRect& cellBox) = 0;
    // The subtree's listing; level is the node's depth below the root.
    virtual void print(int level, std::ostream& out) = 0;
    // The subtree's records of the dump, in preorder.
    virtual void dump(std::ostream& out) = 0;
};

class ANNkd_leaf : public ANNkd_node {
public:
    int n;
    int* bucket;  // n consecutive entries of the tree's pointIndex, not owned

    ANNkd_leaf(int count, int* b) : n(count), bucket(b) {}
    ~ANNkd_leaf() override {}
    ANN_POOLED_NODE(ANNkd_leaf)

    void ann_search(double boxDist) override;
    void ann_pri_search(double boxDist) override;
    void ann_FR_search(double boxDist) override;
    void getStats(int dim, ANNkdStats& stats, ANNorthRect& cellBox) override;
    void print(int level, std::ostream& out) override;
    void dump(std::ostream& out) override;
};

class ANNkd_split : public ANNkd_node {
public:
    int cd;
    double cv;
    double lbnd;  // this node's cell along cd, before the cut
    double hbnd;
    ANNkd_node* lowChild;   // owned unless KD_TRIVIAL
    ANNkd_node* highChild;

    ANNkd_split(int cutDim, double cutVal, double lv, double hv, ANNkd_node* lc,
                ANNkd_node* hc)
        : cd(cutDim), cv(cutVal), lbnd(lv), hbnd(hv), lowChild(lc), highChild(hc) {}
    ~ANNkd_split() override;
    ANN_POOLED_NODE(ANNkd_split)
    ANNkd_split(const ANNkd_split&) = delete;
    ANNkd_split& operator=(const ANNkd_split&) = delete;

    void ann_search(double boxDist) override;
    void ann_pri_search(double boxDist) override;
    void ann_FR_search(double boxDist) override;
    void getStats(int dim, ANNkdStats& stats, ANNorthRect& cellBox) override;
    void print(int level, std::ostream& out) override;
    void dump(std::ostream& out) override;
};

#endif
