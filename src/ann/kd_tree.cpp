// kd-tree construction and destruction: the subdivision, the shared empty
// leaf KD_TRIVIAL and its release by annClose.
#include "fp_contract.h"
#include "ann.h"
#include "kd_tree_build.h"
#include "kd_tree_nodes.h"

// Builds a tree over an index array that the splitters permute in place, so a leaf is only a count
// and a pointer into that array. Construction runs in a fixed order: skeleton, enclosing box and
// splitter, then nodes, with everything released if a step throws. Empty cells all point at one
// shared leaf, which has to exist before the first node is made and which subtree deletion passes
// over.
ANNkd_node* KD_TRIVIAL = nullptr;

namespace {

// Gives the empty leaf a valid bucket pointer; its count is 0, so scans read no entry.
int trivialBucket[1] = {0};

ANNkd_splitter splitterFor(ANNsplitRule split) {
    switch (split) {
        case ANN_SPLIT_KD: return kd_split;
        case ANN_SPLIT_MIDPT: return midpt_split;
        case ANN_SPLIT_FAIR: return fair_split;
        case ANN_SPLIT_SL_FAIR: return sl_fair_split;
        case ANN_SPLIT_SL_MIDPT:
        case ANN_SPLIT_DEFAULT: return sl_midpt_split;
    }
    return nullptr;
}

}  // namespace

void createTrivialLeafIfNeeded() {
    if (KD_TRIVIAL == nullptr) KD_TRIVIAL = new ANNkd_leaf(0, trivialBucket);
}

void deleteSubtree(ANNkd_node* node) {
    if (node != nullptr && node != KD_TRIVIAL) delete node;
}

// The box is filled before the rule is checked, so a refused rule still leaves it set.
ANNkd_splitter startSubdivision(double** pa, int* pidx, int n, int dim, ANNsplitRule split,
                                ANNorthRect& box) {
    annEnclRect(pa, pidx, n, dim, box);
    const ANNkd_splitter splitter = splitterFor(split);
    if (splitter == nullptr) annError("Illegal splitting method", ANNabort);
    return splitter;
}

ANNkd_splitter startSubdivision(ANNkd_tree& tree, ANNsplitRule split, ANNorthRect& box) {
    const ANNkd_splitter splitter = startSubdivision(tree.points, tree.pointIndex,
                                                     tree.pointCount, tree.dimension, split, box);
    tree.boxLow = annCopyPt(tree.dimension, box.low);
    tree.boxHigh = annCopyPt(tree.dimension, box.high);
    return splitter;
}

// A child may still be null here when a build fails halfway; deleteSubtree accepts that.
ANNkd_split::~ANNkd_split() {
    deleteSubtree(lowChild);
    deleteSubtree(highChild);
}

ANNkd_node* rkd_tree(double** pa, int* pidx, int n, int dim, int bs, ANNorthRect& cellBox,
                     ANNkd_splitter splitter) {
    return buildSubtree(pidx, n, dim, cellBox,
                        [&](ANNkd_node** slot, int* cellIdx, int cellCount, ANNorthRect& cell,
                            PendingCells& pending) {
                            // An empty cell passes this test too, and makeLeaf then hands back the
                            // shared leaf instead of allocating.
                            if (isLeafCell(cellCount, dim, bs)) {
                                *slot = makeLeaf(cellCount, cellIdx);
                            } else {
                                splitCell(pa, cellIdx, cellCount, dim, cell, splitter, slot,
                                          pending);
                            }
                        });
}

ANNkd_tree::ANNkd_tree(double** pa, int n, int dim, int bs, ANNsplitRule split)
    : dimension(dim), pointCount(n), bucketSize(bs), points(nullptr), pointIndex(nullptr),
      root(nullptr), boxLow(nullptr), boxHigh(nullptr) {
    // The destructor does not run when a constructor throws: release by hand.
    try {
        SkeletonTree(n, dim, bs);
        points = pa;
        // Leaves root null, before the box step that needs at least one point.
        if (n == 0) return;

        ANNorthRect box(dim);
        const ANNkd_splitter splitter = startSubdivision(*this, split, box);
        if (splitter == nullptr) return;
        // With 10 points and bucket size 16 the root is a single leaf over the whole index; no
        // splitter runs.
        if (n > bs) {
            root = rkd_tree(pa, pointIndex, n, dim, bs, box, splitter);
        } else {
            root = new ANNkd_leaf(n, pointIndex);
        }
    } catch (...) {
        // If rkd_tree threw, root is still null, since the builder frees its own partial subtree.
        deleteSubtree(root);
        delete[] pointIndex;
        annDeallocPt(boxLow);
        annDeallocPt(boxHigh);
        throw;
    }
}

ANNkd_tree::ANNkd_tree(int n, int dim, int bs)
    : dimension(dim), pointCount(n), bucketSize(bs), points(nullptr), pointIndex(nullptr),
      root(nullptr), boxLow(nullptr), boxHigh(nullptr) {
    try {
        SkeletonTree(n, dim, bs);
    } catch (...) {
        delete[] pointIndex;
        throw;
    }
}

// Overwrites the pointers without freeing them, so it is for a tree that owns nothing yet. A given
// pi becomes the tree's own and must come from new[], because the destructor uses delete[] on it.
void ANNkd_tree::SkeletonTree(int n, int dim, int bs, double** pa, int* pi) {
    dimension = dim;
    pointCount = n;
    bucketSize = bs;
    points = pa;
    root = nullptr;
    if (pi == nullptr) {
        pointIndex = new int[n];
        for (int i = 0; i < n; ++i) pointIndex[i] = i;
    } else {
        pointIndex = pi;
    }
    boxLow = nullptr;
    boxHigh = nullptr;
    createTrivialLeafIfNeeded();
}

ANNkd_tree::~ANNkd_tree() {
    deleteSubtree(root);
    delete[] pointIndex;
    if (boxLow != nullptr) annDeallocPt(boxLow);
    if (boxHigh != nullptr) annDeallocPt(boxHigh);
}

// Call it only when no tree is left: a surviving tree would keep pointers to the deleted leaf, and
// its destructor would no longer recognise them as shared. A tree built later makes a new leaf.
void annClose() {
    if (KD_TRIVIAL != nullptr) {
        delete KD_TRIVIAL;
        KD_TRIVIAL = nullptr;
    }
}
