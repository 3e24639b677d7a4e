// Pieces of the subdivision that the kd-tree and the bd-tree builders share
// (some with the dump loader, and with the lazily built kd-tree, which must cut
// its cells exactly as they do): the shared empty leaf, the bounding box and the
// choice of splitting procedure, the leaf test, the build without recursion and
// the split step with its guard against cuts that make no progress.
#ifndef ORVANE_ANN_KD_TREE_BUILD_H
#define ORVANE_ANN_KD_TREE_BUILD_H

#include <algorithm>
#include <cstddef>
#include <vector>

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

// The cells still to be built, each with its stretch of the point index, its
// box and the place where its node goes (a child pointer of the node above it,
// or the root). The builders take the most recent one first: a cell's low (or
// inner) child is pushed last, so the whole subtree below it is built before its
// sibling, in the order a recursive build takes the same steps in.
class PendingCells {
public:
    struct Cell {
        ANNkd_node** slot;
        int* pidx;
        int n;
    };

    explicit PendingCells(int dim) : dim_(dim > 0 ? static_cast<std::size_t>(dim) : 0) {}
    bool empty() const { return cells_.empty(); }
    void push(ANNkd_node** slot, int* pidx, int n, const ANNorthRect& box) {
        cells_.push_back({slot, pidx, n});
        boxes_.insert(boxes_.end(), box.low, box.low + dim_);
        boxes_.insert(boxes_.end(), box.high, box.high + dim_);
    }
    // Takes the most recent cell off, its box into box.
    Cell pop(ANNorthRect& box) {
        const Cell cell = cells_.back();
        cells_.pop_back();
        const double* stored = boxes_.data() + boxes_.size() - 2 * dim_;
        std::copy(stored, stored + dim_, box.low);
        std::copy(stored + dim_, stored + 2 * dim_, box.high);
        boxes_.resize(boxes_.size() - 2 * dim_);
        return cell;
    }

private:
    std::size_t dim_;
    std::vector<Cell> cells_;
    std::vector<double> boxes_;  // low then high corner of each cell, in push order
};

// Builds the subtree over pidx[0..n) whose cell is cellBox, without recursion:
// the depth of a tree costs heap here, not stack. Trees are not always shallow:
// midpt_split over coinciding points halves the cell down to the denormals,
// about 1100 levels per dimension, sl_fair_split over them goes one level per
// point, and a recursive builder's frames under AddressSanitizer (over a
// kilobyte a level for the bd-tree) overflowed an 8 MB stack at 6000 levels.
// makeNode(slot, pidx, n, cell, pending) stores the node of one cell into *slot
// before anything else can throw, with its children null, and pushes them onto
// pending; cell is its own to change. A failure frees what stands so far.
template <class MakeNode>
ANNkd_node* buildSubtree(int* pidx, int n, int dim, const ANNorthRect& cellBox,
                         MakeNode makeNode) {
    ANNkd_node* root = nullptr;
    try {
        PendingCells pending(dim);
        ANNorthRect cell(dim);
        pending.push(&root, pidx, n, cellBox);
        while (!pending.empty()) {
            const PendingCells::Cell c = pending.pop(cell);
            makeNode(c.slot, c.pidx, c.n, cell, pending);
        }
    } catch (...) {
        deleteSubtree(root);
        throw;
    }
    return root;
}

// Cuts the cell with the splitter into *slot, and pushes both sides, the low
// one last.
inline void splitCell(double** pa, int* pidx, int n, int dim, ANNorthRect& cell,
                      ANNkd_splitter splitter, ANNkd_node** slot, PendingCells& pending) {
    int cd;
    double cv;
    int lowCount;
    splitter(pa, pidx, cell, n, dim, cd, cv, lowCount);
    const double lv = cell.low[cd];
    const double hv = cell.high[cd];

    if (cutMakesNoProgress(n, lowCount, lv, cv, hv)) {
        *slot = new ANNkd_leaf(n, pidx);
        return;
    }

    ANNkd_split* node = new ANNkd_split(cd, cv, lv, hv, nullptr, nullptr);
    *slot = node;
    cell.low[cd] = cv;
    pending.push(&node->highChild, pidx + lowCount, n - lowCount, cell);
    cell.low[cd] = lv;
    cell.high[cd] = cv;
    pending.push(&node->lowChild, pidx, lowCount, cell);
}

#endif
