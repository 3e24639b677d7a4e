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
#include "kd_tree_nodes.h"
#include "max_norm.h"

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

// The children of split node `node` as the query meets them, and the lower
// bound of the far one. A query on the plane goes high first, as in the tree's
// own searches.
ANNkdFlatTree::Cut ANNkdFlatTree::cutAt(int node, const double* q, double boxDist) const {
    const Node& nd = nodes_[node];
    const double cutDiff = q[nd.cd] - nd.cv;
    const bool low = cutDiff < 0;
    return {low ? node + 1 : nd.link, low ? nd.link : node + 1,
            annNormAdd(boxDist, annNormTerm(cutDiff))};
}

double ANNkdFlatTree::rootBoxDistance(const double* q) const {
    return (tree_.boxLow != nullptr && tree_.boxHigh != nullptr)
               ? annBoxDistance(q, tree_.boxLow, tree_.boxHigh, dim_)
               : 0.0;
}

void ANNkdFlatTree::annkSearch(const double* q, int k, int* nnIdx, double* nnDist) {
    if (!copied_ || ANNmaxPtsVisited != 0) {
        tree_.annkSearch(const_cast<double*>(q), k, nnIdx, nnDist, 0.0);
        return;
    }
    if (k <= 0) return;

    ANNkSmallest list(k);
    pending_.clear();
    int node = 0;
    double boxDist = rootBoxDistance(q);
    for (;;) {
        const Node& nd = nodes_[node];
        if (nd.cd >= 0) {
            const Cut cut = cutAt(node, q, boxDist);
            pending_.push_back({cut.farChild, cut.farDist});
            node = cut.nearChild;
            continue;
        }
        const int first = nd.link;
        const int last = first + ~nd.cd;
        double bound = list.bound();
        for (int s = first; s < last; ++s) {
            double dist;
            if (!annDistWithin(q, &coords_[static_cast<std::size_t>(s) * dim_], dim_, bound,
                               dist)) {
                continue;
            }
            if (dist == 0) continue;
            list.insert(dist, ids_[s]);
            bound = list.bound();
        }
        // The next far child that can still hold a closer point.
        for (;;) {
            if (pending_.empty()) {
                for (int i = 0; i < k; ++i) {
                    const bool held = i < list.count;
                    nnDist[i] = held ? list.entries[i].dist : ANN_DIST_INF;
                    nnIdx[i] = held ? list.entries[i].idx : ANN_NULL_IDX;
                }
                return;
            }
            const Pending p = pending_.back();
            pending_.pop_back();
            if (p.boxDist < list.bound()) {
                node = p.node;
                boxDist = p.boxDist;
                break;
            }
        }
    }
}

int ANNkdFlatTree::countWithin(const double* q, double r) {
    if (!copied_ || ANNmaxPtsVisited != 0) {
        return tree_.annkFRSearch(const_cast<double*>(q), r, 0, nullptr, nullptr, 0.0);
    }
    int inRange = 0;
    pending_.clear();
    int node = 0;
    double boxDist = rootBoxDistance(q);
    for (;;) {
        const Node& nd = nodes_[node];
        if (nd.cd >= 0) {
            const Cut cut = cutAt(node, q, boxDist);
            // Inclusive, as in the tree's own search; a NaN radius enters no far
            // child. The test does not depend on the near side, so it is made now.
            if (r >= cut.farDist) pending_.push_back({cut.farChild, cut.farDist});
            node = cut.nearChild;
            continue;
        }
        const int first = nd.link;
        const int last = first + ~nd.cd;
        for (int s = first; s < last; ++s) {
            double dist;
            if (!annDistWithin(q, &coords_[static_cast<std::size_t>(s) * dim_], dim_, r, dist)) {
                continue;
            }
            if (dist != 0) ++inRange;
        }
        if (pending_.empty()) return inRange;
        node = pending_.back().node;
        boxDist = pending_.back().boxDist;
        pending_.pop_back();
    }
}
