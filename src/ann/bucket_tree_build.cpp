// The build of ANNbucketTree: median cuts along the widest side, the collapse
// of copies, the tight boxes and the column layout of the buckets. The queries
// are in bucket_tree_query.cpp.
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "bucket_tree.h"
#include "point_table.h"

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
                             void (*poll)(), int /*threads*/)
    : dim_(dim), source_(pa) {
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
    std::vector<int> firstOf;  // distinct point -> its first copy
    std::vector<int> distinctOf(static_cast<std::size_t>(n));
    {
        ANNpointTable table(n);
        const auto point = [pa](int i) { return pa[i]; };
        for (int i = 0; i < n; ++i) {
            if (poll != nullptr && i % kPollInterval == 0) poll();
            const int f = table.firstCopy(i, dim_, point);
            if (f == i) {
                distinctOf[i] = static_cast<int>(firstOf.size());
                firstOf.push_back(i);
            } else {
                distinctOf[i] = distinctOf[f];
            }
        }
    }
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
