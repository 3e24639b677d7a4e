// ANNkdLazyTree: a kd-tree built only where its searches go.
#ifndef ORVANE_ANN_KD_LAZY_TREE_H
#define ORVANE_ANN_KD_LAZY_TREE_H

#include <memory>
#include <vector>

#include "ann.h"

// Answers exact k-nearest-neighbour searches as ANNkd_tree(pa, n, dim, bs, split)
// answers annkSearch with the error bound 0 (the same entries in the same order,
// ties and filler included, for any query), but builds a node only when a search
// first enters it. A few searches then build a small part of the tree. This is
// exact because the builder makes each subtree from its own range of the point
// index and its own cell alone: cutting one child permutes only that child's
// range, so the nodes built here, in whatever order, are the ones the full build
// makes. A node not yet built keeps its range and its cell.
//
// Without a visit limit (ANNmaxPtsVisited == 0) it searches on its own and
// touches none of the library's search globals. While a limit is set it builds
// the whole tree once and hands every query to it, since the limit's effect
// depends on the tree's own count of visited points.
// Borrows the point array. A search may build nodes, so even searches must not
// run on several threads at once.
class ANNkdLazyTree {
public:
    ANNkdLazyTree(double** pa, int n, int dim, int bs = 1,
                  ANNsplitRule split = ANN_SPLIT_DEFAULT);
    ANNkdLazyTree(const ANNkdLazyTree&) = delete;
    ANNkdLazyTree& operator=(const ANNkdLazyTree&) = delete;

    void annkSearch(const double* q, int k, int* nnIdx, double* nnDist);
    // Leaves and split nodes built so far.
    int builtNodes() const { return built_; }

private:
    // A cell not yet built (pending) holds its points index_[first, first +
    // count) and its cell in box slot `link`; a leaf holds those points; a split
    // node's children are nodes link (low) and link + 1 (high).
    enum class Kind { kPending, kLeaf, kSplit };
    struct Node {
        Kind kind;
        int first;
        int count;
        int link;
        int cd;
        double cv;
    };
    void build(int node);
    void search(int node, const double* q, double boxDist, ANNkSmallest& list);
    int newBoxSlot();
    void storeCell(int slot);
    void loadCell(int slot);
    double* boxLow(int slot) { return &boxes_[2 * static_cast<std::size_t>(slot) * dim_]; }

    double** pa_;
    int n_;
    int dim_;
    int bs_;
    ANNsplitRule split_;
    ANNkd_splitter splitter_ = nullptr;
    std::vector<int> index_;
    std::vector<Node> nodes_;      // the root (if any) is node 0
    std::vector<double> treeBox_;  // low corner, then high: the root's lower bound
    std::vector<double> boxes_;    // slot s: low corner at 2 s dim_, high after it
    std::vector<int> freeSlots_;   // box slots of cells built since
    int slotCount_ = 0;
    ANNorthRect cell_;                  // the cell handed to the splitter
    std::unique_ptr<ANNkd_tree> full_;  // built for searches under a visit limit
    int built_ = 0;
};

#endif
