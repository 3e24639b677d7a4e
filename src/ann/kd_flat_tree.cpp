// ANNkdFlatTree: a kd-tree copied into flat arrays in depth-first order, and its
// standard and fixed-radius searches. Both mirror the node operations of
// kd_search.cpp and kd_fr_search.cpp step for step with the error bound 0: the
// near child first, the far child afterwards only if it passes the test made
// with the bound as it stands once the near side is done. A stack of pending far
// children replaces the recursion: a far child pushed at a split is popped only
// after everything below the near child, which is exactly when the recursive
// search makes its test.
#include "fp_contract.h"
#include <cmath>
#include <cstddef>

#include "ann.h"
#include "k_smallest.h"
#include "kd_cut_step.h"
#include "kd_flat_tree.h"
#include "kd_tree_nodes.h"
#include "max_norm.h"
#include "search_steps.h"

ANNkdFlatTree::ANNkdFlatTree(ANNkd_tree& tree) : tree_(tree), dim_(tree.dimension) {
    if (tree.root != nullptr && tree.points != nullptr && dim_ >= 1) {
        const std::size_t n = static_cast<std::size_t>(tree.pointCount);
        nodes_.reserve(2 * n);
        ids_.reserve(n);
        coords_.reserve(n * static_cast<std::size_t>(dim_));
        copied_ = copyNodes(tree.root);
    }
    if (!copied_) {
        nodes_ = {};
        coords_ = {};
        ids_ = {};
    }
}

bool ANNkdFlatTree::copyNodes(const ANNkd_node* root) {
    struct ToCopy {
        const ANNkd_node* node;
        int linkOf;  // the split whose high child this is, or -1
    };
    std::vector<ToCopy> todo = {{root, -1}};
    while (!todo.empty()) {
        const ToCopy c = todo.back();
        todo.pop_back();
        const int at = static_cast<int>(nodes_.size());
        if (c.linkOf >= 0) nodes_[c.linkOf].link = at;
        if (const auto* split = dynamic_cast<const ANNkd_split*>(c.node)) {
            nodes_.push_back({split->cv, split->cd, -1});
            todo.push_back({split->highChild, at});
            todo.push_back({split->lowChild, -1});  // popped next: placed right after
        } else if (const auto* leaf = dynamic_cast<const ANNkd_leaf*>(c.node)) {
            nodes_.push_back({0.0, ~leaf->n, static_cast<int>(ids_.size())});
            for (int i = 0; i < leaf->n; ++i) {
                const int id = leaf->bucket[i];
                ids_.push_back(id);
                const double* p = tree_.points[id];
                coords_.insert(coords_.end(), p, p + dim_);
            }
        } else {
            return false;  // a node kind this copy does not know
        }
    }
    return true;
}

// The walk of both searches: at a split, the near child next and the far child
// kept for later if keepFar(farDist) says so now; at a leaf, scan(first slot,
// number of points), then the latest far child kept that takeFar(boxDist)
// still accepts. A query on the plane goes high first, as in the tree's own
// searches.
template <class KeepFar, class Scan, class TakeFar>
void ANNkdFlatTree::walk(const double* q, KeepFar keepFar, Scan scan, TakeFar takeFar) {
    pending_.clear();
    int node = 0;
    double boxDist = annRootBoxDist(tree_, q);
    for (;;) {
        const Node& nd = nodes_[node];
        if (nd.cd >= 0) {
            const ANNcutStep cut = annCutStep(q[nd.cd], nd.cv, boxDist);
            if (keepFar(cut.farDist)) {
                pending_.push_back({cut.farOf(node + 1, nd.link), cut.farDist});
            }
            node = cut.nearOf(node + 1, nd.link);
            continue;
        }
        scan(nd.link, ~nd.cd);
        for (;;) {
            if (pending_.empty()) return;
            const Pending p = pending_.back();
            pending_.pop_back();
            if (takeFar(p.boxDist)) {
                node = p.node;
                boxDist = p.boxDist;
                break;
            }
        }
    }
}

void ANNkdFlatTree::annkSearch(const double* q, int k, int* nnIdx, double* nnDist) {
    if (!copied_ || ANNmaxPtsVisited != 0) {
        tree_.annkSearch(const_cast<double*>(q), k, nnIdx, nnDist, 0.0);
        return;
    }
    if (k <= 0) return;

    ANNkSmallest list(k);
    // Every far child is kept, and tested against the bound as it stands once
    // the near side is done.
    walk(
        q, [](double) { return true; },
        [&](int first, int n) {
            annScanPoints(
                q, dim_, n,
                [this, first](int i) {
                    return &coords_[static_cast<std::size_t>(first + i) * dim_];
                },
                [this, first](int i) { return ids_[first + i]; }, &list);
        },
        [&list](double boxDist) { return boxDist < list.bound(); });
    annWritePlaces(list, k, nnIdx, nnDist);
}

int ANNkdFlatTree::countWithin(const double* q, double r) {
    if (!copied_ || ANNmaxPtsVisited != 0) {
        return tree_.annkFRSearch(const_cast<double*>(q), r, 0, nullptr, nullptr, 0.0);
    }
    int inRange = 0;
    // Inclusive, as in the tree's own search; a NaN radius enters no far child.
    // The test does not depend on the near side, so it is made at the cut.
    walk(
        q, [r](double farDist) { return r >= farDist; },
        [&](int first, int n) {
            for (int s = first; s < first + n; ++s) {
                double dist;
                if (annDistWithin(q, &coords_[static_cast<std::size_t>(s) * dim_], dim_, r,
                                  dist) &&
                    dist != 0) {
                    ++inRange;
                }
            }
        },
        [](double) { return true; });
    return inRange;
}
