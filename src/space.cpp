// The owner of one estimation's arrays and trees, and the spaces as the
// all-points queries see them, with the trees they build only when needed.
#include "fp_contract.h"
#include <memory>
#include <vector>

#include "te.h"
#include "space.h"

SpaceOwner::~SpaceOwner() {
    // Trees borrow their arrays, so they go first; annClose comes last because
    // the trees share its empty leaf.
    delete XKtree;
    delete Ktree;
    delete XKYtree;
    delete KYtree;
    annDeallocPts(XKYpts);
    annDeallocPts(KYpts);
    annDeallocPts(Kpts);
    annDeallocPts(XKpts);
    annClose();
}

ANNkd_tree* Space::kdTree() {
    if (tree_ == nullptr) {
        built_.reset(new ANNkd_tree(pts_, nPts_, dim_, 1, ANN_SPLIT_DEFAULT));
        tree_ = built_.get();
    }
    return tree_;
}

int Space::kthNeighbourOfTied(int k, double* q) {
    if (tree_ != nullptr) return kthNeighbor(tree_, k, q);
    // No k-th entry: the filler, as kthNeighbor answers without a search.
    if (k < 1 || k > nPts_) return ANN_NULL_IDX;
    if (lazy_ == nullptr) {
        lazy_ = std::make_unique<ANNkdLazyTree>(pts_, nPts_, dim_, 1, ANN_SPLIT_DEFAULT);
    }
    std::vector<int> idx(k);  // k: checked above, at most the number of points
    std::vector<double> dist(k);
    lazy_->annkSearch(q, k, idx.data(), dist.data());
    return idx[k - 1];
}

bool Space::answersFromPoints() const {
    return ANNmaxPtsVisited == 0 &&
           (tree_ == nullptr || (tree_->points == pts_ && tree_->pointCount == nPts_));
}
