// The queries of ANNbucketTree that take copies as ordinary points and leave
// out each point's window of keys: the k-th distance and the counts strictly
// within a radius of every point (the others are in bucket_tree_query.cpp).
#include "fp_contract.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "bucket_lanes.h"
#include "bucket_tree.h"
#include "key_windows.h"
#include "kth_descents.h"
#include "max_norm.h"
#include "smallest_distances.h"

using namespace bucket_lanes;

// Point i -> the slot that holds it (with copies collapsed, the slot standing
// for it).
std::vector<int> ANNbucketTree::slotsOfPoints() const {
    std::vector<int> slotOf(static_cast<std::size_t>(pointCount()));
    for (int s = 0; s < static_cast<int>(ids_.size()); ++s) {
        forCopies(s, [&](int i) { slotOf[i] = s; });
    }
    return slotOf;
}

int ANNbucketTree::kthDistanceOutsideAll(int k, const std::int64_t* key, std::int64_t window,
                                         double* distance, void (*poll)(),
                                         int threads) const {
    const int n = pointCount();
    // At most n - 1 points lie outside a window, which holds its own point.
    if (k < 1 || k >= n || nodes_.empty()) {
        std::fill(distance, distance + n, ANN_DIST_INF);
        return n;
    }
    const ANNkeyWindows windows(key, n, window);
    if (collapsed()) return kthDistanceDescents<0, true>(k, windows, distance, poll, threads);
    int lacking = 0;
    withDimension<12>(dim_, [&](auto dim) {
        lacking = kthDistanceDescents<dim(), false>(k, windows, distance, poll, threads);
    });
    return lacking;
}

// The list of kthDistanceOutsideAll's descents (kth_descents.h): a far side
// is entered only if its bound is below the k-th distance so far, or fewer
// than k are held. A point of the window is passed over when it would enter
// the list, which after the first buckets is rare.
//
// Weighted (copies collapsed): one descent for each copy, since copies differ
// in their windows; a slot enters once for each of its copies outside the
// query's window (up to k), the window's members being looked up by slot.
// Each range counts its points lacking k, summed as integers at its end.
template <bool Weighted>
class ANNbucketTree::OutsideWindow {
public:
    static constexpr bool kEachPoint = true;
    OutsideWindow(const ANNbucketTree& tree, int k, const ANNkeyWindows& windows,
                  const std::vector<int>& slotOf, double* distance, std::atomic<int>* lacking)
        : tree_(tree), windows_(windows), slotOf_(slotOf), distance_(distance),
          lackingAll_(lacking), best_(k) {}
    void start(int s, int i) {
        ownKey_ = windows_.keyOf(i);
        if constexpr (Weighted) {
            windowSlots_.clear();
            if (windows_.onlySelf()) {
                windowSlots_.push_back(s);
            } else {
                windows_.forEach(i, [&](int j) { windowSlots_.push_back(slotOf_[j]); });
            }
        }
        best_.clear();
    }
    // Fewer than k held: any point; k held: one nearer than the k-th (an
    // equal distance changes nothing).
    double bound() const { return best_.full() ? best_.kth() : ANN_DIST_INF; }
    bool admits(double m, double bound) const { return !best_.full() || m < bound; }
    // Out of line, as NearestPoints::take.
    __attribute__((noinline)) double take(double m, int slot) {
        if constexpr (Weighted) {
            int times = tree_.copiesIn(slot, slot + 1);
            for (const int member : windowSlots_) times -= member == slot;
            if (times > 0) best_.insert(m, times);
        } else {
            if (!windows_.near(windows_.keyOf(tree_.ids_[slot]), ownKey_)) best_.insert(m);
        }
        return bound();
    }
    // With k held, a far side no nearer than the k-th changes nothing.
    bool skipsFar(double boxDist, double bound) const {
        return best_.full() && !(boxDist < bound);
    }
    void finish(int, int i) {
        if (best_.full()) {
            distance_[i] = best_.kth();
        } else {
            distance_[i] = ANN_DIST_INF;
            ++lacking_;
        }
    }
    void endRange() { lackingAll_->fetch_add(lacking_, std::memory_order_relaxed); }

private:
    const ANNbucketTree& tree_;
    const ANNkeyWindows& windows_;
    const std::vector<int>& slotOf_;
    double* distance_;
    std::atomic<int>* lackingAll_;
    SmallestDistances<> best_;
    std::vector<int> windowSlots_;  // Weighted: the slot of each member of the window
    std::int64_t ownKey_ = 0;
    int lacking_ = 0;
};

// The descents of kthDistanceOutsideAll, with the number of points lacking k.
template <int Dim, bool Weighted>
int ANNbucketTree::kthDistanceDescents(int k, const ANNkeyWindows& windows, double* distance,
                                       void (*poll)(), int threads) const {
    std::vector<int> slotOf;
    if (Weighted && !windows.onlySelf()) slotOf = slotsOfPoints();
    std::atomic<int> lacking{0};
    kthDescents<Dim, Weighted, OutsideWindow<Weighted>>(poll, threads, k, windows, slotOf,
                                                        distance, &lacking);
    return lacking.load();
}

void ANNbucketTree::countCloserOutsideAll(const double* radius, const std::int64_t* key,
                                          std::int64_t window, int* count,
                                          void (*poll)(), int threads) const {
    const int n = pointCount();
    if (nodes_.empty()) {
        std::fill(count, count + n, 0);
        return;
    }
    const ANNkeyWindows windows(key, n, window);
    if (collapsed()) {
        closerDescents<0, true>(radius, count, poll, threads);
    } else {
        withDimension<12>(dim_, [&](auto dim) {
            closerDescents<dim(), false>(radius, count, poll, threads);
        });
    }
    subtractWindows(radius, windows, count, poll, threads);
}

// One descent per point (per copy, with copies collapsed: their radii differ),
// in bucket order, counting every point closer than the radius, the point
// itself and its window included: a box whose farthest corner is closer is
// counted whole, a box whose nearest face is not closer is skipped, and a
// bucket between the two scanned.
template <int Dim, bool Weighted>
void ANNbucketTree::closerDescents(const double* radius, int* count, void (*poll)(),
                                   int threads) const {
    const std::size_t d = static_cast<std::size_t>(Dim > 0 ? Dim : dim_);
    // Without boxes every node is entered and every bucket scanned.
    const bool haveBoxes = !boxes_.empty();
    // The radii in slot order, gathered in one loop whose loads do not wait for
    // each other, rather than one at the start of each descent, which waits
    // (not polled: one load per point).
    std::vector<double> bySlot;
    if (!Weighted) {
        bySlot.resize(ids_.size());
        inRanges(ids_.size(), threads, nullptr, [&](std::size_t first, std::size_t last, int) {
            for (std::size_t s = first; s < last; ++s) bySlot[s] = radius[ids_[s]];
        });
    }
    inRanges(static_cast<std::size_t>(pointCount()), threads, poll,
             [&](std::size_t first, std::size_t last, int) {
        std::vector<int> stack(depth_ + 2);
        QueryPoint<Dim> q(d);
        forPoints(first, last, q.at, [&](int s, int i) {
            const double r = Weighted ? radius[i] : bySlot[s];
            int found = 0;
            if (r > 0) {
                descend(s, q.at, r, stack.data(), [&](int c, const Node& node) {
                    if (haveBoxes) {
                        const BoxSpan box = spanOf<Dim>(q.at, boxOf(c), d, boxWidth());
                        if (!(box.gap < r)) return false;
                        if (box.reach < r) {
                            found += Weighted ? copiesIn(node.first, node.last)
                                              : node.last - node.first;
                            return false;
                        }
                    }
                    if (node.high < 0) {
                        const double* cols = columnsOf(node);
                        const int len = node.last - node.first;
                        if constexpr (Weighted) {
                            for (int t = 0; t < len; ++t) {
                                if (distanceAt<Dim>(q.at, cols, len, t, dim_) < r) {
                                    found += copiesIn(node.first + t, node.first + t + 1);
                                }
                            }
                        } else {
                            found += countCloser<Dim>(q.at, cols, len, r, dim_);
                        }
                    }
                    return true;
                });
            }
            count[i] = found;
        });
    });
}

// Takes from each count the members of the point's window closer than its
// radius, which the descents counted: the point itself (at distance 0) and,
// if the window holds others, each of them found at a smaller distance (from
// the points the tree was built from, which hold the same coordinates).
void ANNbucketTree::subtractWindows(const double* radius, const ANNkeyWindows& windows,
                                    int* count, void (*poll)(), int threads) const {
    const std::size_t n = static_cast<std::size_t>(pointCount());
    if (windows.onlySelf()) {
        for (std::size_t i = 0; i < n; ++i) count[i] -= radius[i] > 0;
        return;
    }
    // Each point's own count only: the ranges are independent.
    inRanges(n, threads, poll, [&](std::size_t first, std::size_t last, int) {
        for (std::size_t p = first; p < last; ++p) {
            const int i = static_cast<int>(p);
            const double r = radius[i];
            if (!(r > 0)) continue;
            windows.forEach(i, [&](int j) {
                if (j == i || annMaxNormDistance(source_[i], source_[j], dim_) < r) --count[i];
            });
        }
    });
}
