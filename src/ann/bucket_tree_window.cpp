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
#include "max_norm.h"

using namespace bucket_lanes;

namespace {

// The k smallest distances met so far, in increasing order. Only distances
// are kept: which of several points at one distance is kept changes nothing.
class SmallestDistances {
public:
    explicit SmallestDistances(int k) : k_(k), d_(static_cast<std::size_t>(k)) {}
    void clear() { count_ = 0; }
    bool full() const { return count_ == k_; }
    // Whether m would change the list: fewer than k held, or smaller than the
    // k-th. A distance equal to the k-th changes nothing.
    bool takes(double m) const { return count_ < k_ || m < d_[k_ - 1]; }
    double kth() const { return d_[k_ - 1]; }
    void insert(double m) {
        int pos = count_ < k_ ? count_++ : k_ - 1;
        while (pos > 0 && d_[pos - 1] > m) {
            d_[pos] = d_[pos - 1];
            --pos;
        }
        d_[pos] = m;
    }
    // m taken times times (times > 0), in one move of the larger distances.
    void insert(double m, int times) {
        const int pos = static_cast<int>(std::upper_bound(d_.begin(), d_.begin() + count_, m) -
                                         d_.begin());
        const int added = std::min(times, k_ - pos);
        const int kept = std::min(count_ - pos, k_ - pos - added);  // larger ones that stay
        std::copy_backward(d_.begin() + pos, d_.begin() + pos + kept,
                           d_.begin() + pos + added + kept);
        std::fill(d_.begin() + pos, d_.begin() + pos + added, m);
        count_ = pos + added + kept;
    }

private:
    int k_;
    int count_ = 0;
    std::vector<double> d_;
};

// withDimension, on to 12: the joint spaces of longer embeddings and of
// conditions reach 9 to 12 coordinates, where the unrolled loops still pay.
template <class F>
void withDimensionUpTo12(int dim, F f) {
    switch (dim) {
        case 9: return f(std::integral_constant<int, 9>{});
        case 10: return f(std::integral_constant<int, 10>{});
        case 11: return f(std::integral_constant<int, 11>{});
        case 12: return f(std::integral_constant<int, 12>{});
        default: return withDimension(dim, f);
    }
}

}  // namespace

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
    withDimensionUpTo12(dim_, [&](auto dim) {
        lacking = kthDistanceDescents<dim(), false>(k, windows, distance, poll, threads);
    });
    return lacking;
}

// One descent per point, in bucket order, near side of each cut first, as in
// kthNeighbourDescents; a far side is entered only if its bound (the largest
// gap to a cut crossed on the way) is below the k-th distance so far, or
// fewer than k are held. A point of the window is passed over when it would
// enter the list, which after the first buckets is rare.
//
// Weighted (copies collapsed): one descent for each copy, since copies differ
// in their windows; a slot enters once for each of its copies outside the
// query's window (up to k), the window's members being looked up by slot.
//
// Each range of points has scratch of its own and writes only its points'
// distances; the ranges' numbers of points lacking k are summed as integers.
template <int Dim, bool Weighted>
int ANNbucketTree::kthDistanceDescents(int k, const ANNkeyWindows& windows, double* distance,
                                       void (*poll)(), int threads) const {
    const std::size_t d = static_cast<std::size_t>(Dim > 0 ? Dim : dim_);
    std::vector<int> slotOf;
    if (Weighted && !windows.onlySelf()) slotOf = slotsOfPoints();
    std::atomic<int> lackingAll{0};
    inRanges(static_cast<std::size_t>(pointCount()), threads, poll,
             [&](std::size_t first, std::size_t last, int) {
        SmallestDistances best(k);  // k: below the number of points (kthDistanceOutsideAll)
        std::vector<Pending> pending(depth_ + 1);
        std::vector<int> windowSlots;  // Weighted: the slot of each member of the window
        QueryPoint<Dim> q(d);
        int lacking = 0;
        forPoints(first, last, q.at, [&](int s, int i) {
            const std::int64_t ownKey = windows.keyOf(i);
            if constexpr (Weighted) {
                windowSlots.clear();
                if (windows.onlySelf()) {
                    windowSlots.push_back(s);
                } else {
                    windows.forEach(i, [&](int j) { windowSlots.push_back(slotOf[j]); });
                }
            }
            best.clear();
            std::size_t waiting = 0;
            int c = 0;
            double boxDist = 0;
            for (;;) {
                const Node& node = nodes_[c];
                if (node.high >= 0) {
                    c = nearChildAtCut(node, c, q.at, boxDist, pending.data(), waiting);
                    continue;
                }
                const double* cols = columnsOf(node);
                const std::size_t len = static_cast<std::size_t>(node.last - node.first);
                const auto consider = [&](double m, std::size_t t) {
                    if (!best.takes(m)) return;
                    if constexpr (Weighted) {
                        const int slot = node.first + static_cast<int>(t);
                        int times = copiesIn(slot, slot + 1);
                        for (const int member : windowSlots) times -= member == slot;
                        if (times > 0) best.insert(m, times);
                    } else {
                        if (windows.near(windows.keyOf(ids_[node.first + t]), ownKey)) return;
                        best.insert(m);
                    }
                };
                std::size_t t = 0;
                for (; t + kLanes <= len; t += kLanes) {
                    Lanes m;
                    distancesAt<Dim>(q.at, cols, len, t, dim_, m);
                    for (int l = 0; l < kLanes; ++l) consider(m[l], t + l);
                }
                for (; t < len; ++t) consider(distanceAt<Dim>(q.at, cols, len, t, dim_), t);
                // With k held, a far side no nearer than the k-th changes nothing.
                while (waiting > 0 && best.full() && !(pending[waiting - 1].boxDist < best.kth())) {
                    --waiting;
                }
                if (waiting == 0) break;
                --waiting;
                c = pending[waiting].node;
                boxDist = pending[waiting].boxDist;
            }
            if (best.full()) {
                distance[i] = best.kth();
            } else {
                distance[i] = ANN_DIST_INF;
                ++lacking;
            }
        });
        lackingAll.fetch_add(lacking, std::memory_order_relaxed);
    });
    return lackingAll.load();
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
        withDimensionUpTo12(dim_, [&](auto dim) {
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
    // (not polled: it takes a few milliseconds at most).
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
