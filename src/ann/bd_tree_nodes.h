// The shrinking node of the box-decomposition tree: a cell split into an inner box,
// given by the half-spaces that cut it out of the cell, and the rest of the cell.
#ifndef ORVANE_ANN_BD_TREE_NODES_H
#define ORVANE_ANN_BD_TREE_NODES_H

#include <iosfwd>

#include "ann.h"
#include "kd_tree_nodes.h"

class ANNbd_shrink : public ANNkd_node {
public:
    int boundCount;
    ANNorthHalfSpace* bounds;  // owned; the cell clipped by all of them is the inner box
    ANNkd_node* innerChild;    // owned unless KD_TRIVIAL; its cell is the inner box
    ANNkd_node* outerChild;    // owned unless KD_TRIVIAL; its cell is this node's cell

    ANNbd_shrink(int nb, ANNorthHalfSpace* bds, ANNkd_node* ic, ANNkd_node* oc)
        : boundCount(nb), bounds(bds), innerChild(ic), outerChild(oc) {}
    ~ANNbd_shrink() override;
    ANNbd_shrink(const ANNbd_shrink&) = delete;
    ANNbd_shrink& operator=(const ANNbd_shrink&) = delete;

    void ann_search(double boxDist) override;
    void ann_pri_search(double boxDist) override;
    void ann_FR_search(double boxDist) override;
    void getStats(int dim, ANNkdStats& stats, ANNorthRect& cellBox) override;
    void print(int level, std::ostream& out) override;
    void dump(std::ostream& out) override;
};

#endif
