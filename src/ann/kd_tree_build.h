// Pieces of the subdivision that the kd-tree and the bd-tree builders share
// (some with the dump loader, and with the lazily built kd-tree, which must cut
// its cells exactly as they do): the shared empty leaf, the bounding box and the
// choice of splitting procedure, ownership of half-built subtrees, the leaf test
// and the split step with its guard against cuts that make no progress.
#ifndef ORVANE_ANN_KD_TREE_BUILD_H
#define ORVANE_ANN_KD_TREE_BUILD_H

#include "ann.h"
#include "kd_tree_nodes.h"

// Makes the shared empty leaf KD_TRIVIAL unless it exists.
void createTrivialLeafIfNeeded();

// Deletes a subtree unless it is null or the shared empty leaf.
void deleteSubtree(ANNkd_node* node);

// The first steps of every tree constructor, for n >= 1 points: sets box, the
// root's cell, to the points' enclosing box; returns the splitting procedure of
// the rule, or null after reporting a refused rule.
ANNkd_splitter startSubdivision(double** pa, int* pidx, int n, int dim, ANNsplitRule split,
                                ANNorthRect& box);
// The same for a tree, which also keeps a copy of the box.
ANNkd_splitter startSubdivision(ANNkd_tree& tree, ANNsplitRule split, ANNorthRect& box);

// Owns a freshly built subtree until a parent node takes it over, so that an
// allocation failure further up does not leak what was already built.
class SubtreeHolder {
public:
    explicit SubtreeHolder(ANNkd_node* node) : node_(node) {}
    ~SubtreeHolder() { deleteSubtree(node_); }
    SubtreeHolder(const SubtreeHolder&) = delete;
    SubtreeHolder& operator=(const SubtreeHolder&) = delete;
    ANNkd_node* get() const { return node_; }
    ANNkd_node* release() {
        ANNkd_node* node = node_;
        node_ = nullptr;
        return node;
    }

private:
    ANNkd_node* node_;
};

// n <= 1 and dim < 1 only bind for arguments outside the supported range (bucket
// size below 1, no dimension to cut along): a single point, or points that no
// plane can separate, then form one leaf instead of being cut forever.
inline bool isLeafCell(int n, int dim, int bs) { return n <= bs || n <= 1 || dim < 1; }

inline ANNkd_node* makeLeaf(int n, int* pidx) {
    if (n == 0) return KD_TRIVIAL;
    return new ANNkd_leaf(n, pidx);
}

// True when the splitter's cut at cv, with lowCount of the n points on its low
// side, of a cell that spans [lv, hv] along the cut dimension must not be made.
// A cut that leaves every point on one side helps only if the child's cell is
// strictly smaller than this one. Otherwise the child sees the same points in
// the same cell and makes the same cut again, without end: fair_split over
// identical points puts them all low in a flat cell that never shrinks, the
// fair rules do the same in one dimension whenever the cell's top holds half
// the points, midpt_split does it once a cell has shrunk to adjacent doubles,
// and NaN coordinates can make the sliding midpoint do it too. Such a cell
// becomes one leaf with all its points, beyond the bucket size if need be.
// The negated comparison sends a NaN cut value here as well.
inline bool cutMakesNoProgress(int n, int lowCount, double lv, double cv, double hv) {
    return (lowCount == 0 || lowCount == n) && !(lv < cv && cv < hv);
}

// Cuts the cell with the splitter and builds both sides with
// buildChild(pidx, n, cellBox), low side first, narrowing cellBox around each
// call and restoring it after.
template <class BuildChild>
ANNkd_node* splitCell(double** pa, int* pidx, int n, int dim, ANNorthRect& cellBox,
                      ANNkd_splitter splitter, BuildChild buildChild) {
    int cd;
    double cv;
    int lowCount;
    splitter(pa, pidx, cellBox, n, dim, cd, cv, lowCount);
    const double lv = cellBox.low[cd];
    const double hv = cellBox.high[cd];

    if (cutMakesNoProgress(n, lowCount, lv, cv, hv)) return new ANNkd_leaf(n, pidx);

    cellBox.high[cd] = cv;
    SubtreeHolder low(buildChild(pidx, lowCount, cellBox));
    cellBox.high[cd] = hv;

    cellBox.low[cd] = cv;
    SubtreeHolder high(buildChild(pidx + lowCount, n - lowCount, cellBox));
    cellBox.low[cd] = lv;

    ANNkd_node* node = new ANNkd_split(cd, cv, lv, hv, low.get(), high.get());
    low.release();
    high.release();
    return node;
}

#endif
