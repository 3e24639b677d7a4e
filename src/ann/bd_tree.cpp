// Box-decomposition tree construction: the choice between a cut and a shrink for
// each cell (simple and centroid rules), the subdivision, and the shrinking
// node's ownership of its children and half-spaces.
#include "fp_contract.h"
#include <memory>

#include "ann.h"
#include "bd_tree_nodes.h"
#include "kd_tree_build.h"
#include "kd_tree_nodes.h"

namespace {

// Simple rule: a face of the points' enclosing box is kept when it lies at least
// this fraction of the box's longest side inside the cell ...
constexpr double kShrinkGapFraction = 0.5;
// ... and the rule shrinks when more than this many faces are kept.
constexpr int kShrinkFacesNeeded = 1;
// Centroid rule, both in single precision: trial cuts go on until at most this
// fraction of the points is left, and the rule shrinks when it took more than this
// many cuts per dimension.
constexpr float kCentroidGoal = 0.5f;
constexpr float kCentroidCutsPerDim = 0.5f;

}  // namespace

ANNbd_shrink::~ANNbd_shrink() {
    deleteSubtree(innerChild);
    deleteSubtree(outerChild);
    delete[] bounds;
}

ANNdecomp trySimpleShrink(double** pa, int* pidx, int n, int dim, const ANNorthRect& cellBox,
                          ANNorthRect& innerBox) {
    annEnclRect(pa, pidx, n, dim, innerBox);
    if (dim <= 0) return ANN_DECOMP_SPLIT;
    double longest = 0;
    for (int d = 0; d < dim; ++d) {
        const double len = innerBox.high[d] - innerBox.low[d];
        if (len > longest) longest = len;
    }
    const double limit = longest * kShrinkGapFraction;
    // A face too close to the cell's is pushed out to it, so every point of the
    // cell stays in the inner box.
    int kept = 0;
    for (int d = 0; d < dim; ++d) {
        if (cellBox.high[d] - innerBox.high[d] < limit) {
            innerBox.high[d] = cellBox.high[d];
        } else {
            ++kept;
        }
        if (innerBox.low[d] - cellBox.low[d] < limit) {
            innerBox.low[d] = cellBox.low[d];
        } else {
            ++kept;
        }
    }
    return kept > kShrinkFacesNeeded ? ANN_DECOMP_SHRINK : ANN_DECOMP_SPLIT;
}

ANNdecomp tryCentroidShrink(double** pa, int* pidx, int n, int dim,
                            const ANNorthRect& cellBox, ANNkd_splitter splitter,
                            ANNorthRect& innerBox) {
    int subCount = n;
    const int goal = static_cast<int>(static_cast<float>(n) * kCentroidGoal);
    int splits = 0;
    annAssignRect(dim, innerBox, cellBox);
    int* sub = pidx;
    // Follows the larger side of each trial cut. The cuts reorder the stretch,
    // which is harmless: the cell is regrouped afterwards by a cut or a box split.
    while (subCount > goal) {
        int cd;
        double cv;
        int lowCount;
        splitter(pa, sub, innerBox, subCount, dim, cd, cv, lowCount);
        const bool keepLow = lowCount >= subCount / 2;
        // A trial cut that keeps every point and does not move the face inward
        // would be made again, without end: fair_split over coinciding points does
        // that. No further cut can help, so the trials stop here. The negated
        // comparisons stop at a NaN cut value too.
        const bool stuck = keepLow ? lowCount == subCount && !(cv < innerBox.high[cd])
                                   : lowCount == 0 && !(innerBox.low[cd] < cv);
        if (stuck) break;
        ++splits;
        if (keepLow) {
            innerBox.high[cd] = cv;
            subCount = lowCount;
        } else {
            innerBox.low[cd] = cv;
            subCount -= lowCount;
            sub += lowCount;
        }
    }
    return static_cast<float>(splits) > static_cast<float>(dim) * kCentroidCutsPerDim
               ? ANN_DECOMP_SHRINK
               : ANN_DECOMP_SPLIT;
}

ANNdecomp selectDecomp(double** pa, int* pidx, int n, int dim, const ANNorthRect& cellBox,
                       ANNkd_splitter splitter, ANNshrinkRule shrink, ANNorthRect& innerBox) {
    switch (shrink) {
        case ANN_SHRINK_NONE: return ANN_DECOMP_SPLIT;
        case ANN_SHRINK_SIMPLE:
        case ANN_SHRINK_DEFAULT: return trySimpleShrink(pa, pidx, n, dim, cellBox, innerBox);
        case ANN_SHRINK_CENTROID:
            return tryCentroidShrink(pa, pidx, n, dim, cellBox, splitter, innerBox);
    }
    annError("Illegal shrinking rule", ANNabort);
    return ANN_DECOMP_SPLIT;
}

namespace {

// Cuts the inner box out of the cell into *slot, and pushes the outer child and
// then the inner one, with the inner box as its cell.
void shrinkCell(double** pa, int* pidx, int n, int dim, const ANNorthRect& cell,
                ANNorthRect& inner, ANNkd_node** slot, PendingCells& pending) {
    int insideCount;
    annBoxSplit(pa, pidx, n, dim, inner, insideCount);
    int boundCount;
    ANNorthHalfSpace* rawBounds;
    annBox2Bnds(inner, cell, dim, boundCount, rawBounds);
    std::unique_ptr<ANNorthHalfSpace[]> bounds(rawBounds);

    // A shrink that leaves every point of the cell in one child whose cell is no
    // smaller would be made again there, without end: the simple rule over
    // coinciding points (once the cell has shrunk to them, the inner box is the
    // cell) and the centroid rule in one dimension over coinciding points do that.
    // The outer child always has this node's cell, so it must not get all the
    // points either: NaN coordinates can leave the inner box empty under the
    // simple rule. Such a cell becomes one leaf with all its points, beyond the
    // bucket size if need be.
    if (insideCount == 0 || (insideCount == n && boundCount == 0)) {
        *slot = new ANNkd_leaf(n, pidx);
        return;
    }

    ANNbd_shrink* node = new ANNbd_shrink(boundCount, bounds.get(), nullptr, nullptr);
    bounds.release();
    *slot = node;
    pending.push(&node->outerChild, pidx + insideCount, n - insideCount, cell);
    pending.push(&node->innerChild, pidx, insideCount, inner);
}

}  // namespace

ANNkd_node* rbd_tree(double** pa, int* pidx, int n, int dim, int bs, ANNorthRect& cellBox,
                     ANNkd_splitter splitter, ANNshrinkRule shrink) {
    // Every cell's decision writes the inner box afresh before reading it.
    ANNorthRect inner(dim);
    return buildSubtree(pidx, n, dim, cellBox,
                        [&](ANNkd_node** slot, int* cellIdx, int cellCount, ANNorthRect& cell,
                            PendingCells& pending) {
                            if (isLeafCell(cellCount, dim, bs)) {
                                *slot = makeLeaf(cellCount, cellIdx);
                            } else if (selectDecomp(pa, cellIdx, cellCount, dim, cell, splitter,
                                                    shrink, inner) == ANN_DECOMP_SPLIT) {
                                splitCell(pa, cellIdx, cellCount, dim, cell, splitter, slot,
                                          pending);
                            } else {
                                shrinkCell(pa, cellIdx, cellCount, dim, cell, inner, slot,
                                           pending);
                            }
                        });
}

// Once the skeleton stands, its destructor frees whatever the body has stored if
// anything below throws; subtrees under construction are held by their builders.
ANNbd_tree::ANNbd_tree(double** pa, int n, int dim, int bs, ANNsplitRule split,
                       ANNshrinkRule shrink)
    : ANNkd_tree(n, dim, bs) {
    points = pa;
    if (n == 0) return;

    ANNorthRect box(dim);
    const ANNkd_splitter splitter = startSubdivision(*this, split, box);
    if (splitter == nullptr) return;
    // Unlike the kd-tree, a set that fits one bucket also goes through rbd_tree,
    // which makes the same single leaf of it.
    root = rbd_tree(pa, pointIndex, n, dim, bs, box, splitter, shrink);
}
