// The queries of ANNbucketTree over all its own points: fixed-radius counts and
// k-th nearest neighbours, by one descent per point (the build is in
// bucket_tree_build.cpp, the inner loops in bucket_lanes.h).
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "bucket_lanes.h"
#include "bucket_tree.h"
#include "k_smallest.h"
#include "kth_descents.h"

using namespace bucket_lanes;

void ANNbucketTree::pointOf(const Node& bucket, int s, double* q) const {
    const std::size_t len = static_cast<std::size_t>(bucket.last - bucket.first);
    const double* cols = columnsOf(bucket);
    const std::size_t t = static_cast<std::size_t>(s - bucket.first);
    for (int j = 0; j < dim_; ++j) q[j] = cols[static_cast<std::size_t>(j) * len + t];
}

void ANNbucketTree::countAll(const double* radius, std::ptrdiff_t stride, int* count,
                             void (*poll)(), int threads) const {
    // One radius for all: point j is near point i exactly when i is near j,
    // since |a - b| and |b - a| round alike, so each pair need be judged once.
    const bool oneRadius = stride == 0 && !boxes_.empty() && !std::isnan(radius[0]);
    // Collapsed copies come from data of few values, where the trees are small:
    // the loops for any dimension do, and the library stays smaller.
    // The pairs judged once add to the counts of other slots, atomically where
    // several threads do; one thread keeps the plain adds.
    const bool shared = annThreadsFor(ids_.size(), kPollInterval, threads) > 1;
    if (collapsed()) {
        if (oneRadius && shared) {
            countPairsOnce<0, true, true>(radius[0], count, poll, threads);
        } else if (oneRadius) {
            countPairsOnce<0, true, false>(radius[0], count, poll, threads);
        } else {
            countDescents<0, true>(radius, stride, count, poll, threads);
        }
        return;
    }
    withDimension<8>(dim_, [&](auto dim) {
        if (oneRadius && shared) {
            countPairsOnce<dim(), false, true>(radius[0], count, poll, threads);
        } else if (oneRadius) {
            countPairsOnce<dim(), false, false>(radius[0], count, poll, threads);
        } else {
            countDescents<dim(), false>(radius, stride, count, poll, threads);
        }
    });
}

// The node at which a count of the point in slot s (at q) within r may start:
// from the root down towards that slot's bucket, as long as the far side of
// the cut lies beyond the radius. The far side's points lie beyond the cut
// value along the cut, so their distance is at least the rounded gap to it.
int ANNbucketTree::startBelowFarCuts(int s, const double* q, double r) const {
    int c = 0;
    for (;;) {
        const Node& node = nodes_[c];
        if (node.high < 0) return c;
        const bool low = s < nodes_[node.high].first;
        const double gapToFar = low ? node.cv - q[node.cd] : q[node.cd] - node.cv;
        if (!(gapToFar > r)) return c;
        c = low ? c + 1 : node.high;
    }
}

// The counts at one radius r, each pair of points judged once: the descent of
// the point in slot s looks only at the slots after s, and a point found near
// it is counted for both. A box wholly within the radius and apart from the
// point (it then lies wholly after s, since a box holding slot s holds the
// point) adds its size to s and one to each of its slots, kept as a difference
// array over the slots, whose slots are contiguous.
//
// Weighted (copies collapsed, see collapseCopies): every slot stands for its
// copies, and no slot after s holds a copy of the point, so a box after s
// wholly within the radius is counted whole wherever the point lies.
//
// Shared (several threads): the descents of other ranges add to the same
// slots, so every add to bySlot and wholeFrom is atomic. Their sums are
// integers, the same in any order, and two arrays of n ints are all the
// memory the query takes beyond the scratch of each range.
template <int Dim, bool Weighted, bool Shared>
void ANNbucketTree::countPairsOnce(double r, int* count, void (*poll)(), int threads) const {
    const int n = static_cast<int>(ids_.size());
    const std::size_t d = static_cast<std::size_t>(Dim > 0 ? Dim : dim_);
    std::vector<int> bySlot(static_cast<std::size_t>(n), 0);
    std::vector<int> wholeFrom(static_cast<std::size_t>(n) + 1, 0);
    inRanges(ids_.size(), threads, poll, [&](std::size_t first, std::size_t last, int) {
        std::vector<int> stack(depth_ + 2);
        QueryPoint<Dim> q(d);
        forSlots(first, last, q.at, [&](int s) {
            const int weight = Weighted ? copiesIn(s, s + 1) : 1;
            int found = 0;
            descend(s, q.at, r, stack.data(), [&](int c, const Node& node) {
                if (node.last <= s + 1) return false;  // no slot after s
                const BoxSpan box = spanOf<Dim>(q.at, boxOf(c), d, boxWidth());
                if (box.gap > r) return false;
                if (box.reach <= r && (box.apart || (Weighted && node.first > s))) {
                    found += Weighted ? copiesIn(node.first, node.last) : node.last - node.first;
                    addTo<Shared>(wholeFrom[node.first], weight);
                    addTo<Shared>(wholeFrom[node.last], -weight);
                    return false;
                }
                if (node.high < 0) {
                    const int from = node.first > s ? 0 : s + 1 - node.first;
                    if constexpr (Weighted) {
                        found += countNearWeighted<Dim, Shared>(q.at, columnsOf(node),
                                                                node.last - node.first, from, r,
                                                                dim_, &copiesFrom_[node.first],
                                                                weight, &bySlot[node.first]);
                    } else {
                        found += countNear<Dim, true, Shared>(q.at, columnsOf(node),
                                                              node.last - node.first, from, r, dim_,
                                                              &bySlot[node.first]);
                    }
                }
                return true;
            });
            addTo<Shared>(bySlot[s], found);
        });
    });
    int whole = 0;
    for (int s = 0; s < n; ++s) {
        whole += wholeFrom[s];
        forCopies(s, [&](int i) { count[i] = bySlot[s] + whole; });
    }
}

// One descent per point, in bucket order, into every node whose box comes
// within the radius (see spanOf). A box wholly within the radius and apart
// from the query along some coordinate (so holding no point at distance 0) is
// counted whole; with copies collapsed, any box wholly within it is, less the
// query's own copies where it holds the query's slot.
template <int Dim, bool Weighted>
void ANNbucketTree::countDescents(const double* radius, std::ptrdiff_t stride, int* count,
                                  void (*poll)(), int threads) const {
    const std::size_t d = static_cast<std::size_t>(Dim > 0 ? Dim : dim_);
    // Without boxes (a tree built for the neighbour queries only) every node is
    // entered and every bucket scanned.
    const bool haveBoxes = !boxes_.empty();
    // The count of point i, held by slot s (at q).
    const auto countOf = [&](int s, int i, const double* q, int* stack) {
        const int weight = Weighted ? copiesIn(s, s + 1) : 1;
        const double r = radius[i * stride];
        int found = 0;
        descend(s, q, r, stack, [&](int c, const Node& node) {
            if (haveBoxes) {
                const BoxSpan box = spanOf<Dim>(q, boxOf(c), d, boxWidth());
                if (box.gap > r) return false;
                if (Weighted && box.reach <= r) {
                    const bool holdsQuery = node.first <= s && s < node.last;
                    found += copiesIn(node.first, node.last) - (holdsQuery ? weight : 0);
                    return false;
                }
                if (box.reach <= r && box.apart) {
                    found += node.last - node.first;
                    return false;
                }
            }
            if (node.high < 0) {
                if constexpr (Weighted) {
                    found += countNearWeighted<Dim>(q, columnsOf(node), node.last - node.first,
                                                    0, r, dim_, &copiesFrom_[node.first], 0,
                                                    nullptr);
                } else {
                    found += countNear<Dim>(q, columnsOf(node), node.last - node.first, 0, r,
                                            dim_);
                }
            }
            return true;
        });
        count[i] = found;
    };
    // With copies collapsed a slot stands for any number of points, each with
    // a descent of its own, so threads share the points out, not the slots
    // (one thread keeps the slots, and the poll spacing of a loop over them).
    if (Weighted && annThreadsFor(static_cast<std::size_t>(pointCount()), kPollInterval,
                                  threads) > 1) {
        inRanges(static_cast<std::size_t>(pointCount()), threads, poll,
                 [&](std::size_t first, std::size_t last, int) {
            std::vector<int> stack(depth_ + 2);
            QueryPoint<Dim> q(d);
            forPoints(first, last, q.at, [&](int s, int i) { countOf(s, i, q.at, stack.data()); });
        });
        return;
    }
    inRanges(ids_.size(), threads, poll, [&](std::size_t first, std::size_t last, int) {
        std::vector<int> stack(depth_ + 2);
        QueryPoint<Dim> q(d);
        forSlots(first, last, q.at, [&](int s) {
            forCopies(s, [&](int i) { countOf(s, i, q.at, stack.data()); });
        });
    });
}

// The list of kthNeighbourAll's descents (kth_descents.h): a far side is
// entered only if it can hold a point no farther than the (k + 1)-th best so
// far. Keeping k + 1 places shows whether the k-th distance is shared: points
// at exactly the bound are never pruned away, so the (k + 1)-th place holds it
// whenever another point has it. Weighted: a slot found is taken once for each
// of its copies (up to k + 1), and the answer is every copy's.
template <bool Weighted>
class ANNbucketTree::NearestPoints {
public:
    static constexpr bool kEachPoint = false;
    NearestPoints(const ANNbucketTree& tree, int k, int* index, double* distance)
        : tree_(tree), k_(k), index_(index), distance_(distance), best_(k + 1) {}
    void start(int, int) { best_.count = 0; }
    double bound() const { return best_.bound(); }
    static bool admits(double m, double bound) { return m != 0 && m <= bound; }
    // Out of line: the scan around it, which seldom takes a point, keeps its
    // registers.
    __attribute__((noinline)) double take(double m, int slot) {
        if constexpr (Weighted) {
            const int times = std::min(tree_.copiesIn(slot, slot + 1), k_ + 1);
            for (int c = 0; c < times; ++c) best_.insert(m, tree_.ids_[slot]);
        } else {
            best_.insert(m, tree_.ids_[slot]);
        }
        return best_.bound();
    }
    // Once all k + 1 places are held, a point at exactly the bound changes
    // neither the first k distances nor whether the k-th is shared (the last
    // place holds that distance already), so a far side at the bound is
    // skipped too. Over many equal distances (data of few values) this is what
    // keeps a descent from visiting every point.
    bool skipsFar(double boxDist, double bound) const {
        return boxDist > bound || (best_.count == k_ + 1 && boxDist == bound);
    }
    void finish(int s, int) {
        if (best_.count < k_) {
            tree_.forCopies(s, [&](int i) {
                index_[i] = ANN_NULL_IDX;
                if (distance_ != nullptr) distance_[i] = ANN_DIST_INF;
            });
            return;
        }
        const double dk = best_.entries[k_ - 1].dist;
        const bool tied = (k_ > 1 && best_.entries[k_ - 2].dist == dk) ||
                          (best_.count > k_ && best_.entries[k_].dist == dk);
        const int at = tied ? kTied : best_.entries[k_ - 1].idx;
        tree_.forCopies(s, [&](int i) {
            if (distance_ != nullptr) distance_[i] = dk;
            index_[i] = at;
        });
    }
    void endRange() {}

private:
    const ANNbucketTree& tree_;
    int k_;
    int* index_;
    double* distance_;
    ANNkSmallest best_;
};

void ANNbucketTree::kthNeighbourAll(int k, int* index, double* distance,
                                    void (*poll)(), int threads) const {
    const int n = static_cast<int>(ids_.size());
    if (k < 1 || k > pointCount() || nodes_.empty()) {
        for (int s = 0; s < n; ++s) {
            forCopies(s, [&](int i) {
                index[i] = ANN_NULL_IDX;
                if (distance != nullptr) distance[i] = ANN_DIST_INF;
            });
        }
        return;
    }
    if (collapsed()) {
        return kthDescents<0, true, NearestPoints<true>>(poll, threads, k, index, distance);
    }
    withDimension<8>(dim_, [&](auto dim) {
        kthDescents<dim(), false, NearestPoints<false>>(poll, threads, k, index, distance);
    });
}
