// ANNbucketTree: a kd-tree of buckets with tight boxes over a finite point
// set, and the exact queries of all its own points at once: fixed-radius counts
// and k-th nearest neighbours, by one descent per point.
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "ann.h"
#include "k_smallest.h"

namespace {

// The number of nodes over m points: median cuts halve every range of more
// than bucketSize points, so ranges of only two sizes occur on each level.
std::size_t nodeCount(int m, int bucketSize) {
    std::size_t total = 0;
    // (size, how many ranges of that size) on the current level, at most two.
    std::vector<std::pair<int, std::size_t>> level = {{m, 1}};
    while (!level.empty()) {
        std::vector<std::pair<int, std::size_t>> next;
        const auto add = [&next](int size, std::size_t count) {
            for (auto& entry : next) {
                if (entry.first == size) {
                    entry.second += count;
                    return;
                }
            }
            next.push_back({size, count});
        };
        for (const auto& [size, count] : level) {
            total += count;
            if (size <= bucketSize) continue;
            add(size / 2, count);
            add(size - size / 2, count);
        }
        level = std::move(next);
    }
    return total;
}

// Reorders the rows first to last - 1 of a row-major array (and their ids) so
// that row k holds the value it would have after sorting by coordinate cut, with
// no larger value before it and no smaller one after. Rows move as a whole, so
// the building passes read memory in order rather than through an index.
void selectRow(double* rows, int* ids, std::size_t d, std::size_t cut, int first, int last,
               int k) {
    const auto key = [&](int r) { return rows[r * d + cut]; };
    const auto swapRows = [&](int a, int b) {
        std::swap_ranges(rows + a * d, rows + a * d + d, rows + b * d);
        std::swap(ids[a], ids[b]);
    };
    int lo = first, hi = last - 1;
    while (hi > lo) {
        const double a = key(lo), b = key(lo + (hi - lo) / 2), c = key(hi);
        const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        int i = lo, j = hi;
        while (i <= j) {
            while (key(i) < pivot) ++i;
            while (key(j) > pivot) --j;
            if (i <= j) swapRows(i++, j--);
        }
        if (k <= j) {
            hi = j;
        } else if (k >= i) {
            lo = i;
        } else {
            return;  // rows j + 1 to i - 1 all hold the pivot value
        }
    }
}

}  // namespace

ANNbucketTree::ANNbucketTree(double** pa, int n, int dim, bool withBoxes, int bucketSize,
                             void (*poll)())
    : dim_(dim) {
    if (dim < 1 || n < 0) return;
    bucketSize = std::max(bucketSize, 1);
    const std::size_t d = static_cast<std::size_t>(dim);
    for (int i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < d; ++j) {
            if (!std::isfinite(pa[i][j])) return;
        }
    }
    usable_ = true;

    coords_.resize(static_cast<std::size_t>(n) * d);
    ids_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::copy(pa[i], pa[i] + d, &coords_[i * d]);
        ids_[i] = i;
    }
    build(bucketSize, poll);
    // The boxes also show whether copies are worth collapsing; a tree for the
    // neighbour queries then drops them.
    makeBoxes();
    if (cutsPassThroughCopies()) collapseCopies(pa, n, bucketSize, poll);
    if (!withBoxes) boxes_ = {};
    toColumns();
}

// The nodes over the rows of coords_ (and ids_), which it reorders.
void ANNbucketTree::build(int bucketSize, void (*poll)()) {
    const int n = static_cast<int>(ids_.size());
    const std::size_t d = static_cast<std::size_t>(dim_);
    nodes_.clear();
    depth_ = 0;
    nodes_.reserve(nodeCount(n, bucketSize));

    // Cells, depth first, low side first, so a node's low child lands right
    // after it. The cut goes along the widest side of the cell (the enclosing box
    // at the root, then halved at each cut value), at the median point.
    struct Range {
        int first;
        int last;
        int linkOf;  // the node whose high child this is, or -1
        std::size_t depth;
    };
    // The cells of the ranges still to do, a stack beside todo: low corner, then
    // high corner, 2 d values for each range.
    std::vector<double> cells(2 * d, 0.0);
    if (n > 0) {
        std::fill(cells.begin(), cells.begin() + d, HUGE_VAL);
        std::fill(cells.begin() + d, cells.end(), -HUGE_VAL);
        for (int i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < d; ++j) {
                cells[j] = std::min(cells[j], coords_[i * d + j]);
                cells[d + j] = std::max(cells[d + j], coords_[i * d + j]);
            }
        }
    }
    std::vector<Range> todo = {{0, n, -1, 1}};
    std::vector<double> cell(2 * d);
    // Every level of cuts moves all rows once: a poll per kPollInterval rows
    // cut keeps the wait as short as in the queries.
    std::size_t rowsCut = 0;
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        if (poll != nullptr && r.last - r.first > bucketSize) {
            rowsCut += static_cast<std::size_t>(r.last - r.first);
            if (rowsCut >= static_cast<std::size_t>(kPollInterval)) {
                rowsCut = 0;
                poll();
            }
        }
        std::copy(cells.end() - 2 * d, cells.end(), cell.begin());
        cells.resize(cells.size() - 2 * d);
        const int at = static_cast<int>(nodes_.size());
        if (r.linkOf >= 0) nodes_[r.linkOf].high = at;
        nodes_.push_back({r.first, r.last, -1, 0, 0.0});
        depth_ = std::max(depth_, r.depth);
        if (r.last - r.first <= bucketSize) continue;

        const double* lo = cell.data();
        const double* hi = lo + d;
        std::size_t cut = 0;
        for (std::size_t j = 1; j < d; ++j) {
            if (hi[j] - lo[j] > hi[cut] - lo[cut]) cut = j;
        }
        const int mid = r.first + (r.last - r.first) / 2;
        selectRow(coords_.data(), ids_.data(), d, cut, r.first, r.last, mid);
        // Low side <= the cut value <= high side along the cut.
        const double cv = coords_[mid * d + cut];
        nodes_[at].cd = static_cast<int>(cut);
        nodes_[at].cv = cv;
        // Pushed high first, so that the low side is done next.
        cells.insert(cells.end(), cell.begin(), cell.end());
        cells[cells.size() - 2 * d + cut] = cv;
        todo.push_back({mid, r.last, at, r.depth + 1});
        cells.insert(cells.end(), cell.begin(), cell.end());
        cells[cells.size() - d + cut] = cv;
        todo.push_back({r.first, mid, -1, r.depth + 1});
    }

}

// Whether a cut has points on both sides at its value, which copies of one
// point split by it would need: otherwise every point's copies share its
// bucket. Data of few values have such cuts everywhere.
bool ANNbucketTree::cutsPassThroughCopies() const {
    for (std::size_t c = 0; c < nodes_.size(); ++c) {
        const Node& node = nodes_[c];
        if (node.high < 0) continue;
        // The high side starts at the point of the cut value, so only the low
        // side's largest value along the cut can meet it.
        if (boxOf(static_cast<int>(c) + 1)[boxWidth() + node.cd] == node.cv) return true;
    }
    return false;
}

// Where many points have copies (points at distance 0 from each other), the
// tree is built again over one point for each set of copies, weighted by their
// number. A box then holds no copy of a query point but the query's own slot,
// so a box wholly within the radius is counted whole even where the query lies
// inside it, which over data of few values is nearly every box. A few copies
// are left as they are: the plain rules count them exactly too.
void ANNbucketTree::collapseCopies(double** pa, int n, int bucketSize, void (*poll)()) {
    const std::size_t d = static_cast<std::size_t>(dim_);
    std::size_t slots = 16;
    while (slots < 2 * static_cast<std::size_t>(n)) slots *= 2;
    std::vector<int> table(slots, -1);  // a distinct point's number, or -1
    std::vector<int> firstOf;           // distinct point -> its first copy
    std::vector<int> distinctOf(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (poll != nullptr && i % kPollInterval == 0) poll();
        std::size_t at = annHashPoint(pa[i], dim_) & (slots - 1);
        while (table[at] >= 0 && !annSamePoint(pa[firstOf[table[at]]], pa[i], dim_)) {
            at = (at + 1) & (slots - 1);
        }
        if (table[at] < 0) {
            table[at] = static_cast<int>(firstOf.size());
            firstOf.push_back(i);
        }
        distinctOf[i] = table[at];
    }
    table = {};
    const int m = static_cast<int>(firstOf.size());
    if (m > n - n / 4) return;

    // The distinct points, under the index of their first copy (what the
    // neighbour queries name), and for each the list of its copies.
    coords_.resize(static_cast<std::size_t>(m) * d);
    ids_.resize(static_cast<std::size_t>(m));
    for (int u = 0; u < m; ++u) {
        std::copy(pa[firstOf[u]], pa[firstOf[u]] + d, &coords_[u * d]);
        ids_[u] = firstOf[u];
    }
    coords_.shrink_to_fit();
    build(bucketSize, poll);
    makeBoxes();
    std::vector<int> slotOf(static_cast<std::size_t>(m));
    for (int s = 0; s < m; ++s) slotOf[distinctOf[ids_[s]]] = s;
    copiesFrom_.assign(static_cast<std::size_t>(m) + 1, 0);
    for (int i = 0; i < n; ++i) ++copiesFrom_[slotOf[distinctOf[i]] + 1];
    for (int s = 0; s < m; ++s) copiesFrom_[s + 1] += copiesFrom_[s];
    copies_.resize(static_cast<std::size_t>(n));
    std::vector<int> next(copiesFrom_.begin(), copiesFrom_.end() - 1);
    for (int i = 0; i < n; ++i) copies_[next[slotOf[distinctOf[i]]]++] = i;
}

// Tight boxes, children before parents (they come after them). Each corner
// has an even number of coordinates, a last one of 0 in an odd dimension (and
// 0 in the query, see QueryPoint), so that the box test takes coordinates two
// at a time. An empty bucket keeps an empty box, which no query is within and
// every union ignores.
void ANNbucketTree::makeBoxes() {
    const std::size_t d = static_cast<std::size_t>(dim_);
    const std::size_t w = boxWidth();
    boxes_.assign(nodes_.size() * 2 * w, 0.0);
    for (int c = static_cast<int>(nodes_.size()) - 1; c >= 0; --c) {
        double* lo = &boxes_[static_cast<std::size_t>(c) * 2 * w];
        double* hi = lo + w;
        std::fill(lo, lo + d, HUGE_VAL);
        std::fill(hi, hi + d, -HUGE_VAL);
        const Node& node = nodes_[c];
        if (node.high < 0) {
            for (int s = node.first; s < node.last; ++s) {
                for (std::size_t j = 0; j < d; ++j) {
                    lo[j] = std::min(lo[j], coords_[s * d + j]);
                    hi[j] = std::max(hi[j], coords_[s * d + j]);
                }
            }
            continue;
        }
        for (const int child : {c + 1, node.high}) {
            const double* l = &boxes_[static_cast<std::size_t>(child) * 2 * w];
            for (std::size_t j = 0; j < d; ++j) {
                lo[j] = std::min(lo[j], l[j]);
                hi[j] = std::max(hi[j], l[w + j]);
            }
        }
    }
}

// Each bucket's points, until now row by row, become its columns: coordinate j
// of its t-th point at [first d + j len + t] (len points). A scan then reads
// every coordinate of several points at once (see Lanes).
void ANNbucketTree::toColumns() {
    const std::size_t d = static_cast<std::size_t>(dim_);
    std::vector<double> rows;
    for (const Node& node : nodes_) {
        // One point, or one coordinate, reads the same either way (and an
        // empty bucket has nothing to move).
        if (node.high >= 0 || d == 1 || node.last - node.first < 2) continue;
        const std::size_t len = static_cast<std::size_t>(node.last - node.first);
        double* at = coords_.data() + static_cast<std::size_t>(node.first) * d;
        rows.assign(at, at + len * d);
        for (std::size_t t = 0; t < len; ++t) {
            for (std::size_t j = 0; j < d; ++j) at[j * len + t] = rows[t * d + j];
        }
    }
}

void ANNbucketTree::pointOf(const Node& bucket, int s, double* q) const {
    const std::size_t len = static_cast<std::size_t>(bucket.last - bucket.first);
    const double* cols = columnsOf(bucket);
    const std::size_t t = static_cast<std::size_t>(s - bucket.first);
    for (int j = 0; j < dim_; ++j) q[j] = cols[static_cast<std::size_t>(j) * len + t];
}

namespace {

// Two points at a time, as the lanes of a vector of the compiler's own, the
// width of one SIMD register on every common target (SSE2, NEON). Each lane
// does the very operations of the one-point loop.
using Lanes = double __attribute__((vector_size(2 * sizeof(double))));
using LaneBits = std::int64_t __attribute__((vector_size(2 * sizeof(double))));
constexpr int kLanes = 2;

// |x| lane by lane: the sign bit cleared, as std::fabs does.
inline Lanes magnitude(Lanes x) {
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(x) & ~(LaneBits{} + INT64_MIN));
}

// The distances of the points t and t + 1 of a bucket of len points (its columns
// from cols) from q: over finite coordinates the early-exit distance of the
// searches is within r exactly when the largest coordinate difference is, so
// the largest is taken without branches.
template <int Dim>
inline void distancesAt(const double* q, const double* cols, std::size_t len, std::size_t t,
                        int dim, Lanes& m) {
    const int d = Dim > 0 ? Dim : dim;
    m = Lanes{};
#pragma GCC unroll 8
    for (int j = 0; j < d; ++j) {
        Lanes p;
        std::memcpy(&p, cols + static_cast<std::size_t>(j) * len + t, sizeof p);
        const Lanes a = magnitude(q[j] - p);
        m = m > a ? m : a;
    }
}

// One point's distance, the same way.
template <int Dim>
inline double distanceAt(const double* q, const double* cols, std::size_t len, std::size_t t,
                         int dim) {
    const int d = Dim > 0 ? Dim : dim;
    double m = 0;
#pragma GCC unroll 8
    for (int j = 0; j < d; ++j) {
        const double v = std::fabs(q[j] - cols[static_cast<std::size_t>(j) * len + t]);
        m = m > v ? m : v;
    }
    return m;
}

// Points from to len - 1 of a bucket of len points (its columns from cols) at a
// distance in (0, r] from q; with Mark, hit[t] also gains 1 for each such point t.
// With the dimension fixed at compile time the loops unroll.
template <int Dim, bool Mark = false>
inline int countNear(const double* q, const double* cols, int len, int from, double r, int dim,
                     int* hit = nullptr) {
    const std::size_t n = static_cast<std::size_t>(len);
    std::size_t t = static_cast<std::size_t>(from);
    LaneBits found = {};
    for (; t + kLanes <= n; t += kLanes) {
        Lanes m;
        distancesAt<Dim>(q, cols, n, t, dim, m);
        const LaneBits near = (m <= r) & (m != 0);  // -1 where near
        found -= near;
        if (Mark) {
            for (int l = 0; l < kLanes; ++l) hit[t + l] -= static_cast<int>(near[l]);
        }
    }
    int total = static_cast<int>(found[0] + found[1]);
    for (; t < n; ++t) {
        const double m = distanceAt<Dim>(q, cols, n, t, dim);
        const int near = (m <= r) & (m != 0);
        if (Mark) hit[t] += near;
        total += near;
    }
    return total;
}

// countNear over slots standing for copies: slot t for copiesFrom[t + 1] -
// copiesFrom[t] points. Each near slot adds its copies to the count and weight
// to hit[t] (hit may be null). Only data of few values come here, so the plain
// loop does.
template <int Dim>
inline int countNearWeighted(const double* q, const double* cols, int len, int from, double r,
                             int dim, const int* copiesFrom, int weight, int* hit) {
    const std::size_t n = static_cast<std::size_t>(len);
    int total = 0;
    for (std::size_t t = static_cast<std::size_t>(from); t < n; ++t) {
        const double m = distanceAt<Dim>(q, cols, n, t, dim);
        if (m <= r && m != 0) {
            total += copiesFrom[t + 1] - copiesFrom[t];
            if (hit != nullptr) hit[t] += weight;
        }
    }
    return total;
}

// How a box [lo, hi] lies around q: the nearest it can be (the largest gap
// along a coordinate), the farthest (the largest distance to a corner), and
// whether q is outside it. These bound the points' own distances exactly,
// since rounded subtraction is monotone. With the dimension fixed, two
// coordinates at a time (the corners are padded to an even count, see
// makeBoxes); the largest of values that are never NaN is the same in any order.
struct BoxSpan {
    double gap = 0;
    double reach = 0;
    bool apart = false;
};

template <int Dim>
inline BoxSpan spanOf(const double* q, const double* lo, std::size_t dim, std::size_t width) {
    BoxSpan b;
    if constexpr (Dim > 0) {
        constexpr std::size_t w = (Dim + 1) / 2 * 2;
        Lanes gap = {}, reach = {};
        LaneBits apart = {};
#pragma GCC unroll 4
        for (std::size_t j = 0; j < w; j += kLanes) {
            Lanes x, l, h;
            std::memcpy(&x, q + j, sizeof x);
            std::memcpy(&l, lo + j, sizeof l);
            std::memcpy(&h, lo + w + j, sizeof h);
            const Lanes toLow = magnitude(x - l), toHigh = magnitude(x - h);
            const LaneBits below = x < l, above = x > h;
            // Below and above exclude each other, since l <= h.
            const Lanes g = reinterpret_cast<Lanes>((reinterpret_cast<LaneBits>(toLow) & below) |
                                                    (reinterpret_cast<LaneBits>(toHigh) & above));
            gap = gap > g ? gap : g;
            const Lanes f = toLow > toHigh ? toLow : toHigh;
            reach = reach > f ? reach : f;
            apart |= below | above;
        }
        b.gap = gap[0] > gap[1] ? gap[0] : gap[1];
        b.reach = reach[0] > reach[1] ? reach[0] : reach[1];
        b.apart = (apart[0] | apart[1]) != 0;
        (void)dim;
        (void)width;
    } else {
        const double* hi = lo + width;
        for (std::size_t j = 0; j < dim; ++j) {
            const double l = lo[j], h = hi[j];
            const double toLow = std::fabs(q[j] - l), toHigh = std::fabs(q[j] - h);
            const bool below = q[j] < l, above = q[j] > h;
            const double g = below ? toLow : (above ? toHigh : 0.0);
            b.gap = b.gap > g ? b.gap : g;
            const double f = toLow > toHigh ? toLow : toHigh;
            b.reach = b.reach > f ? b.reach : f;
            b.apart |= below | above;
        }
    }
    return b;
}

// Room for the query point, in registers where the dimension is fixed.
// With a fixed dimension a last coordinate of 0 follows, for the box test.
template <int Dim>
struct QueryPoint {
    double fixed[Dim + 1] = {};
    std::vector<double> wide;
    double* at;
    explicit QueryPoint(std::size_t d) : wide(Dim > 0 ? 0 : d), at(Dim > 0 ? fixed : wide.data()) {}
};

// Calls f with the dimension as a compile-time constant where it is small
// (0 for the others), for the loops over coordinates to unroll.
template <class F>
void withDimension(int dim, F f) {
    switch (dim) {
        case 1: return f(std::integral_constant<int, 1>{});
        case 2: return f(std::integral_constant<int, 2>{});
        case 3: return f(std::integral_constant<int, 3>{});
        case 4: return f(std::integral_constant<int, 4>{});
        case 5: return f(std::integral_constant<int, 5>{});
        case 6: return f(std::integral_constant<int, 6>{});
        case 7: return f(std::integral_constant<int, 7>{});
        case 8: return f(std::integral_constant<int, 8>{});
        default: return f(std::integral_constant<int, 0>{});
    }
}

}  // namespace

void ANNbucketTree::countAll(const double* radius, std::ptrdiff_t stride, int* count,
                             void (*poll)()) const {
    // One radius for all: point j is near point i exactly when i is near j,
    // since |a - b| and |b - a| round alike, so each pair need be judged once.
    const bool oneRadius = stride == 0 && !boxes_.empty() && !std::isnan(radius[0]);
    // Collapsed copies come from data of few values, where the trees are small:
    // the loops for any dimension do, and the library stays smaller.
    if (collapsed()) {
        if (oneRadius) {
            countPairsOnce<0, true>(radius[0], count, poll);
        } else {
            countDescents<0, true>(radius, stride, count, poll);
        }
        return;
    }
    withDimension(dim_, [&](auto dim) {
        if (oneRadius) {
            countPairsOnce<dim(), false>(radius[0], count, poll);
        } else {
            countDescents<dim(), false>(radius, stride, count, poll);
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
template <int Dim, bool Weighted>
void ANNbucketTree::countPairsOnce(double r, int* count, void (*poll)()) const {
    const int n = static_cast<int>(ids_.size());
    const std::size_t d = static_cast<std::size_t>(Dim > 0 ? Dim : dim_);
    std::vector<int> bySlot(static_cast<std::size_t>(n), 0);
    std::vector<int> wholeFrom(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> stack(depth_ + 2);
    QueryPoint<Dim> q(d);
    forEachSlot(q.at, poll, [&](int s) {
        const int weight = Weighted ? copiesIn(s, s + 1) : 1;
        int found = 0;
        descend(s, q.at, r, stack.data(), [&](int c, const Node& node) {
            if (node.last <= s + 1) return false;  // no slot after s
            const BoxSpan box = spanOf<Dim>(q.at, boxOf(c), d, boxWidth());
            if (box.gap > r) return false;
            if (box.reach <= r && (box.apart || (Weighted && node.first > s))) {
                found += Weighted ? copiesIn(node.first, node.last) : node.last - node.first;
                wholeFrom[node.first] += weight;
                wholeFrom[node.last] -= weight;
                return false;
            }
            if (node.high < 0) {
                const int from = node.first > s ? 0 : s + 1 - node.first;
                if constexpr (Weighted) {
                    found += countNearWeighted<Dim>(q.at, columnsOf(node),
                                                    node.last - node.first, from, r, dim_,
                                                    &copiesFrom_[node.first], weight,
                                                    &bySlot[node.first]);
                } else {
                    found += countNear<Dim, true>(q.at, columnsOf(node),
                                                  node.last - node.first, from, r, dim_,
                                                  &bySlot[node.first]);
                }
            }
            return true;
        });
        bySlot[s] += found;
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
                                  void (*poll)()) const {
    const std::size_t d = static_cast<std::size_t>(Dim > 0 ? Dim : dim_);
    // Without boxes (a tree built for the neighbour queries only) every node is
    // entered and every bucket scanned.
    const bool haveBoxes = !boxes_.empty();
    std::vector<int> stack(depth_ + 2);
    QueryPoint<Dim> q(d);
    forEachSlot(q.at, poll, [&](int s) {
        const int weight = Weighted ? copiesIn(s, s + 1) : 1;
        forCopies(s, [&](int i) {
            const double r = radius[i * stride];
            int found = 0;
            descend(s, q.at, r, stack.data(), [&](int c, const Node& node) {
                if (haveBoxes) {
                    const BoxSpan box = spanOf<Dim>(q.at, boxOf(c), d, boxWidth());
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
                        found += countNearWeighted<Dim>(q.at, columnsOf(node),
                                                        node.last - node.first, 0, r, dim_,
                                                        &copiesFrom_[node.first], 0, nullptr);
                    } else {
                        found += countNear<Dim>(q.at, columnsOf(node),
                                                node.last - node.first, 0, r, dim_);
                    }
                }
                return true;
            });
            count[i] = found;
        });
    });
}

// One descent per point, in bucket order (neighbouring queries find the same
// boxes in cache), near side of each cut first, a far side entered only if it
// can hold a point no farther than the (k + 1)-th best so far: its lower bound
// is the largest gap to a cut crossed on the way, exact because the far side's
// points lie beyond the cut value. Keeping k + 1 places shows whether the k-th
// distance is shared: points at exactly the bound are never pruned away, so the
// (k + 1)-th place holds it whenever another point has it.
void ANNbucketTree::kthNeighbourAll(int k, int* index, double* distance,
                                    void (*poll)()) const {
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
    if (collapsed()) return kthNeighbourDescents<0, true>(k, index, distance, poll);
    withDimension(dim_,
                  [&](auto dim) { kthNeighbourDescents<dim(), false>(k, index, distance, poll); });
}

// Dim > 0 fixes the dimension at compile time, so the coordinate loops unroll.
// Weighted: a slot found is taken once for each of its copies (up to k + 1),
// and the answer is every copy's.
template <int Dim, bool Weighted>
void ANNbucketTree::kthNeighbourDescents(int k, int* index, double* distance,
                                         void (*poll)()) const {
    const std::size_t d = static_cast<std::size_t>(Dim > 0 ? Dim : dim_);
    ANNkSmallest best(k + 1);
    struct Pending {
        int node;
        double boxDist;
    };
    // At most one far side waits per level of the path being descended.
    std::vector<Pending> pending(depth_ + 1);
    QueryPoint<Dim> q(d);
    forEachSlot(q.at, poll, [&](int s) {
        best.count = 0;
        std::size_t waiting = 0;
        int c = 0;
        double boxDist = 0;
        for (;;) {
            const Node& node = nodes_[c];
            if (node.high >= 0) {
                const double cutDiff = q.at[node.cd] - node.cv;
                const int nearChild = cutDiff < 0 ? c + 1 : node.high;
                const int farChild = cutDiff < 0 ? node.high : c + 1;
                const double t = std::fabs(cutDiff);
                pending[waiting++] = {farChild, boxDist > t ? boxDist : t};
                c = nearChild;
                continue;
            }
            double bound = best.bound();
            const double* cols = columnsOf(node);
            const std::size_t len = static_cast<std::size_t>(node.last - node.first);
            const int* id = &ids_[node.first];
            const auto consider = [&](double m, std::size_t t) {
                if (m != 0 && m <= bound) {
                    if constexpr (Weighted) {
                        const int slot = node.first + static_cast<int>(t);
                        const int times = std::min(copiesIn(slot, slot + 1), k + 1);
                        for (int c = 0; c < times; ++c) best.insert(m, id[t]);
                    } else {
                        best.insert(m, id[t]);
                    }
                    bound = best.bound();
                }
            };
            std::size_t t = 0;
            for (; t + kLanes <= len; t += kLanes) {
                Lanes m;
                distancesAt<Dim>(q.at, cols, len, t, dim_, m);
                for (int l = 0; l < kLanes; ++l) consider(m[l], t + l);
            }
            for (; t < len; ++t) consider(distanceAt<Dim>(q.at, cols, len, t, dim_), t);
            // Once all k + 1 places are held, a point at exactly the bound changes
            // neither the first k distances nor whether the k-th is shared (the
            // last place holds that distance already), so a far side at the bound
            // is skipped too. Over many equal distances (data of few values) this
            // is what keeps a descent from visiting every point.
            const bool full = best.count == k + 1;
            while (waiting > 0 && (pending[waiting - 1].boxDist > bound ||
                                   (full && pending[waiting - 1].boxDist == bound))) {
                --waiting;
            }
            if (waiting == 0) break;
            --waiting;
            c = pending[waiting].node;
            boxDist = pending[waiting].boxDist;
        }
        if (best.count < k) {
            forCopies(s, [&](int i) {
                index[i] = ANN_NULL_IDX;
                if (distance != nullptr) distance[i] = ANN_DIST_INF;
            });
            return;
        }
        const double dk = best.entries[k - 1].dist;
        const bool tied = (k > 1 && best.entries[k - 2].dist == dk) ||
                          (best.count > k && best.entries[k].dist == dk);
        forCopies(s, [&](int i) {
            if (distance != nullptr) distance[i] = dk;
            index[i] = tied ? kTied : best.entries[k - 1].idx;
        });
    });
}
