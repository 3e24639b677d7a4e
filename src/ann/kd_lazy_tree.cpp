// ANNkdLazyTree: the kd-tree of ANNkd_tree's constructor, built one node at a
// time as its standard search enters the nodes. Building a node takes the steps
// rkd_tree takes for it (the leaf test, the splitter, the guard against cuts
// that make no progress, the children's cells) from the helpers that rkd_tree
// uses; searching takes the steps of kd_search.cpp with the error bound 0.
#include "fp_contract.h"
#include <algorithm>
#include <cstddef>
#include <memory>
#include <numeric>

#include "ann.h"
#include "k_smallest.h"
#include "kd_cut_step.h"
#include "kd_lazy_tree.h"
#include "kd_tree_build.h"
#include "search_steps.h"

ANNkdLazyTree::ANNkdLazyTree(double** pa, int n, int dim, int bs, ANNsplitRule split)
    : pa_(pa),
      n_(n),
      dim_(dim),
      bs_(bs),
      split_(split),
      index_(static_cast<std::size_t>(n > 0 ? n : 0)),
      cell_(dim) {
    std::iota(index_.begin(), index_.end(), 0);
    if (n_ <= 0) return;
    splitter_ = startSubdivision(pa_, index_.data(), n_, dim_, split_, cell_);
    treeBox_.assign(cell_.low, cell_.low + dim_);
    treeBox_.insert(treeBox_.end(), cell_.high, cell_.high + dim_);
    // A refused rule leaves the tree without a root, as ANNkd_tree does.
    if (splitter_ == nullptr) return;
    const int slot = newBoxSlot();
    storeCell(slot);
    nodes_.push_back({Kind::kPending, 0, n_, slot, 0, 0.0});
}

// The free list keeps room for every slot, so that giving a slot back never
// allocates: build() gives slots back after the splitter has permuted the
// cell's range, when an allocation failure would leave the cell half built.
int ANNkdLazyTree::newBoxSlot() {
    if (!freeSlots_.empty()) {
        const int slot = freeSlots_.back();
        freeSlots_.pop_back();
        return slot;
    }
    const std::size_t slots = static_cast<std::size_t>(slotCount_) + 1;
    if (freeSlots_.capacity() < slots) freeSlots_.reserve(2 * slots);
    boxes_.resize(slots * 2 * static_cast<std::size_t>(dim_));
    return slotCount_++;
}

void ANNkdLazyTree::storeCell(int slot) {
    std::copy(cell_.low, cell_.low + dim_, boxLow(slot));
    std::copy(cell_.high, cell_.high + dim_, boxLow(slot) + dim_);
}

void ANNkdLazyTree::loadCell(int slot) {
    std::copy(boxLow(slot), boxLow(slot) + dim_, cell_.low);
    std::copy(boxLow(slot) + dim_, boxLow(slot) + 2 * dim_, cell_.high);
}

// Everything that allocates happens before the splitter permutes the cell's
// range: if it throws, the cell is still pending and unchanged, and a later
// search builds it as the full build would.
void ANNkdLazyTree::build(int node) {
    const Node pending = nodes_[node];
    int* pidx = index_.data() + pending.first;
    if (!isLeafCell(pending.count, dim_, bs_)) {
        const int highSlot = newBoxSlot();
        const int low = static_cast<int>(nodes_.size());
        nodes_.resize(nodes_.size() + 2);

        loadCell(pending.link);
        int cd;
        double cv;
        int lowCount;
        splitter_(pa_, pidx, cell_, pending.count, dim_, cd, cv, lowCount);
        if (!cutMakesNoProgress(pending.count, lowCount, cell_.low[cd], cv, cell_.high[cd])) {
            // The low child takes over this cell's slot, cut down to the low side.
            boxLow(pending.link)[dim_ + cd] = cv;
            storeCell(highSlot);
            boxLow(highSlot)[cd] = cv;
            nodes_[low] = {Kind::kPending, pending.first, lowCount, pending.link, 0, 0.0};
            nodes_[low + 1] = {Kind::kPending, pending.first + lowCount,
                               pending.count - lowCount, highSlot, 0, 0.0};
            nodes_[node] = {Kind::kSplit, pending.first, pending.count, low, cd, cv};
            ++built_;
            return;
        }
        nodes_.resize(static_cast<std::size_t>(low));
        freeSlots_.push_back(highSlot);
    }
    // One leaf with all the cell's points, none (as the shared empty leaf) included.
    freeSlots_.push_back(pending.link);
    nodes_[node] = {Kind::kLeaf, pending.first, pending.count, -1, 0, 0.0};
    ++built_;
}

// ANNkd_split::ann_search and ANNkd_leaf::ann_search. The far side's test there
// multiplies farDist by 1 + eps, which is exactly 1 here.
void ANNkdLazyTree::search(int node, const double* q, double boxDist, ANNkSmallest& list) {
    if (nodes_[node].kind == Kind::kPending) build(node);
    const Node nd = nodes_[node];  // a copy: building below may move the nodes
    if (nd.kind == Kind::kLeaf) {
        annScanBucket(q, dim_, pa_, index_.data() + nd.first, nd.count, &list);
        return;
    }
    const ANNcutStep cut = annCutStep(q[nd.cd], nd.cv, boxDist);
    search(cut.nearOf(nd.link, nd.link + 1), q, boxDist, list);
    if (cut.farDist < list.bound()) {
        search(cut.farOf(nd.link, nd.link + 1), q, cut.farDist, list);
    }
}

void ANNkdLazyTree::annkSearch(const double* q, int k, int* nnIdx, double* nnDist) {
    if (ANNmaxPtsVisited != 0) {
        if (full_ == nullptr) full_ = std::make_unique<ANNkd_tree>(pa_, n_, dim_, bs_, split_);
        full_->annkSearch(const_cast<double*>(q), k, nnIdx, nnDist, 0.0);
        return;
    }
    if (n_ < k) annError("Requesting more near neighbors than data points", ANNabort);
    if (k <= 0) return;
    ANNkSmallest list(k);
    if (!nodes_.empty()) {
        search(0, q, annBoxDistance(q, treeBox_.data(), treeBox_.data() + dim_, dim_), list);
    }
    annWritePlaces(list, k, nnIdx, nnDist);
}
