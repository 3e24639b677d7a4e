// kd-tree construction and destruction: the recursive subdivision, the shared empty
// leaf KD_TRIVIAL and its release by annClose.
#include "fp_contract.h"
#include "ann.h"
#include "kd_tree_nodes.h"

ANNkd_node* KD_TRIVIAL = nullptr;

namespace {

int trivialBucket[1] = {0};

void createTrivialLeafIfNeeded() {
    if (KD_TRIVIAL == nullptr) KD_TRIVIAL = new ANNkd_leaf(0, trivialBucket);
}

void deleteSubtree(ANNkd_node* node) {
    if (node != nullptr && node != KD_TRIVIAL) delete node;
}

// Owns a freshly built subtree until a split node takes it over, so that an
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

ANNkd_split::~ANNkd_split() {
    deleteSubtree(lowChild);
    deleteSubtree(highChild);
}

ANNkd_node* rkd_tree(double** pa, int* pidx, int n, int dim, int bs, ANNorthRect& cellBox,
                     ANNkd_splitter splitter) {
    // n <= 1 and dim < 1 only bind for arguments outside the supported range (bucket
    // size below 1, no dimension to cut along): a single point, or points that no
    // plane can separate, then form one leaf instead of being cut forever.
    if (n <= bs || n <= 1 || dim < 1) {
        if (n == 0) return KD_TRIVIAL;
        return new ANNkd_leaf(n, pidx);
    }
    int cd;
    double cv;
    int lowCount;
    splitter(pa, pidx, cellBox, n, dim, cd, cv, lowCount);
    const double lv = cellBox.low[cd];
    const double hv = cellBox.high[cd];

    // A cut that leaves every point on one side helps only if the child's cell is
    // strictly smaller than this one. Otherwise the child sees the same points in
    // the same cell and makes the same cut again, without end: fair_split over
    // identical points puts them all low in a flat cell that never shrinks, the
    // fair rules do the same in one dimension whenever the cell's top holds half
    // the points, midpt_split does it once a cell has shrunk to adjacent doubles,
    // and NaN coordinates can make the sliding midpoint do it too. Such a cell
    // becomes one leaf with all its points, beyond the bucket size if need be.
    // The negated comparison sends a NaN cut value here as well.
    if ((lowCount == 0 || lowCount == n) && !(lv < cv && cv < hv)) {
        return new ANNkd_leaf(n, pidx);
    }

    cellBox.high[cd] = cv;
    SubtreeHolder low(rkd_tree(pa, pidx, lowCount, dim, bs, cellBox, splitter));
    cellBox.high[cd] = hv;

    cellBox.low[cd] = cv;
    SubtreeHolder high(rkd_tree(pa, pidx + lowCount, n - lowCount, dim, bs, cellBox, splitter));
    cellBox.low[cd] = lv;

    ANNkd_node* node = new ANNkd_split(cd, cv, lv, hv, low.get(), high.get());
    low.release();
    high.release();
    return node;
}

ANNkd_tree::ANNkd_tree(double** pa, int n, int dim, int bs, ANNsplitRule split)
    : dimension(dim), pointCount(n), bucketSize(bs), points(nullptr), pointIndex(nullptr),
      root(nullptr), boxLow(nullptr), boxHigh(nullptr) {
    // The destructor does not run when a constructor throws: release by hand.
    try {
        SkeletonTree(n, dim, bs);
        points = pa;
        if (n == 0) return;

        ANNorthRect box(dim);
        annEnclRect(pa, pointIndex, n, dim, box);
        boxLow = annCopyPt(dim, box.low);
        boxHigh = annCopyPt(dim, box.high);

        if (static_cast<unsigned>(split) > 5u) {
            annError("Illegal splitting method", ANNabort);
            return;
        }
        if (n > bs) {
            root = rkd_tree(pa, pointIndex, n, dim, bs, box, splitterFor(split));
        } else {
            root = new ANNkd_leaf(n, pointIndex);
        }
    } catch (...) {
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

void annClose() {
    if (KD_TRIVIAL != nullptr) {
        delete KD_TRIVIAL;
        KD_TRIVIAL = nullptr;
    }
}
