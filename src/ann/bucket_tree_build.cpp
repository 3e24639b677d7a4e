// The build of ANNbucketTree: median cuts along the widest side, the collapse
// of copies, the tight boxes and the column layout of the buckets. The queries
// are in bucket_tree_query.cpp.
#include "fp_contract.h"
#include <algorithm>
#include <atomic>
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
                             void (*poll)(), int threads)
    : dim_(dim), source_(pa) {
    if (dim < 1 || n < 0) return;
    bucketSize = std::max(bucketSize, 1);
    const std::size_t d = static_cast<std::size_t>(dim);
    const std::size_t rows = static_cast<std::size_t>(n);
    // The test and the copy of every row, range by range on the threads.
    std::atomic<bool> finite{true};
    annParallelFor(rows, kPollInterval, threads, nullptr,
                   [&](std::size_t from, std::size_t to, int) {
                       for (std::size_t i = from; i < to && finite.load(std::memory_order_relaxed);
                            ++i) {
                           for (std::size_t j = 0; j < d; ++j) {
                               if (!std::isfinite(pa[i][j])) finite.store(false);
                           }
                       }
                   });
    if (!finite.load()) return;
    usable_ = true;

    coords_.resize(rows * d);
    ids_.resize(rows);
    annParallelFor(rows, kPollInterval, threads, nullptr,
                   [&](std::size_t from, std::size_t to, int) {
                       for (std::size_t i = from; i < to; ++i) {
                           std::copy(pa[i], pa[i] + d, &coords_[i * d]);
                           ids_[i] = static_cast<int>(i);
                       }
                   });
    std::vector<Block> blocks = build(bucketSize, poll, threads);
    // The boxes also show whether copies are worth collapsing; a tree for the
    // neighbour queries then drops them.
    makeBoxes(blocks, threads);
    if (cutsPassThroughCopies()) collapseCopies(pa, n, bucketSize, poll, threads);
    if (!withBoxes) boxes_ = {};
    toColumns(threads);
}

// The cut of the rows first to last - 1 (more than a bucket) in their cell
// (low corner, then high corner): along the widest side, at the median row,
// which selectRow moves into place. Low side <= the cut value <= high side
// along the cut.
ANNbucketTree::Cut ANNbucketTree::cutOf(int first, int last, const double* cell) {
    const std::size_t d = static_cast<std::size_t>(dim_);
    const double* lo = cell;
    const double* hi = lo + d;
    std::size_t cut = 0;
    for (std::size_t j = 1; j < d; ++j) {
        if (hi[j] - lo[j] > hi[cut] - lo[cut]) cut = j;
    }
    const int mid = first + (last - first) / 2;
    selectRow(coords_.data(), ids_.data(), d, cut, first, last, mid);
    return {static_cast<int>(cut), mid, coords_[mid * d + cut]};
}

// The nodes over the rows first to last - 1, in their cell, from nodes_[at]
// on, depth first, low side first, so a node's low child lands right after
// it; returns the depth of the deepest, that of the first being depth. The
// nodes of a range depend on its rows and cell alone, which is what lets
// disjoint ranges be built on threads of their own.
std::size_t ANNbucketTree::buildFrom(int first, int last, const double* cell, int at,
                                     std::size_t depth, int bucketSize, void (*poll)()) {
    const std::size_t d = static_cast<std::size_t>(dim_);
    struct Range {
        int first;
        int last;
        int linkOf;  // the node whose high child this is, or -1
        std::size_t depth;
    };
    // The cells of the ranges still to do, a stack beside todo: low corner, then
    // high corner, 2 d values for each range.
    std::vector<double> cells(cell, cell + 2 * d);
    std::vector<Range> todo = {{first, last, -1, depth}};
    std::vector<double> own(2 * d);
    std::size_t deepest = depth;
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
        std::copy(cells.end() - 2 * d, cells.end(), own.begin());
        cells.resize(cells.size() - 2 * d);
        if (r.linkOf >= 0) nodes_[r.linkOf].high = at;
        Node& node = nodes_[at];
        node = {r.first, r.last, -1, 0, 0.0};
        const int c = at++;
        deepest = std::max(deepest, r.depth);
        if (r.last - r.first <= bucketSize) continue;

        const Cut cut = cutOf(r.first, r.last, own.data());
        node.cd = cut.cd;
        node.cv = cut.cv;
        // Pushed high first, so that the low side is done next.
        cells.insert(cells.end(), own.begin(), own.end());
        cells[cells.size() - 2 * d + cut.cd] = cut.cv;
        todo.push_back({cut.mid, r.last, c, r.depth + 1});
        cells.insert(cells.end(), own.begin(), own.end());
        cells[cells.size() - d + cut.cd] = cut.cv;
        todo.push_back({r.first, cut.mid, -1, r.depth + 1});
    }
    return deepest;
}

// The nodes over the rows of coords_ (and ids_), which it reorders. The cells
// are halved at each cut value, from the enclosing box at the root.
//
// On several threads the tree is the same: a range's nodes take the places
// they take on one thread, since the nodes over m points number
// nodeCount(m) whatever the points, so a high child's place is known once its
// low sibling's size is. The top levels are cut level by level, the ranges of
// a level side by side, until there are a few ranges for each thread; each of
// these is then built whole by one thread, and returned as a block of nodes
// for makeBoxes.
std::vector<ANNbucketTree::Block> ANNbucketTree::build(int bucketSize, void (*poll)(),
                                                        int threads) {
    const int n = static_cast<int>(ids_.size());
    const std::size_t d = static_cast<std::size_t>(dim_);
    nodes_.assign(nodeCount(n, bucketSize), Node{});
    std::vector<double> root(2 * d, 0.0);
    if (n > 0) {
        std::fill(root.begin(), root.begin() + d, HUGE_VAL);
        std::fill(root.begin() + d, root.end(), -HUGE_VAL);
        for (int i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < d; ++j) {
                root[j] = std::min(root[j], coords_[i * d + j]);
                root[d + j] = std::max(root[d + j], coords_[i * d + j]);
            }
        }
    }
    const int team = annThreadsFor(static_cast<std::size_t>(n), kPollInterval, threads);
    if (team == 1) {
        depth_ = buildFrom(0, n, root.data(), 0, 1, bucketSize, poll);
        return {};
    }

    struct Part {
        int first;
        int last;
        int at;
        std::size_t depth;
        std::vector<double> cell;
    };
    std::vector<Part> level;
    level.push_back({0, n, 0, 1, root});
    std::vector<std::size_t> deepest;
    depth_ = 1;
    const std::size_t enough = 4 * static_cast<std::size_t>(team);
    while (!level.empty() && level.size() < enough) {
        // Two places for the halves of each range; a bucket leaves its empty.
        std::vector<Part> next(2 * level.size(), Part{0, -1, 0, 0, {}});
        annParallelFor(level.size(), 1, team, poll, [&](std::size_t from, std::size_t to, int) {
            for (std::size_t p = from; p < to; ++p) {
                Part& r = level[p];
                Node& node = nodes_[r.at];
                node = {r.first, r.last, -1, 0, 0.0};
                if (r.last - r.first <= bucketSize) continue;
                const Cut cut = cutOf(r.first, r.last, r.cell.data());
                node.cd = cut.cd;
                node.cv = cut.cv;
                node.high = r.at + 1 + static_cast<int>(nodeCount(cut.mid - r.first, bucketSize));
                next[2 * p] = {r.first, cut.mid, r.at + 1, r.depth + 1, r.cell};
                next[2 * p].cell[d + cut.cd] = cut.cv;
                next[2 * p + 1] = {cut.mid, r.last, node.high, r.depth + 1, std::move(r.cell)};
                next[2 * p + 1].cell[cut.cd] = cut.cv;
            }
        });
        for (const Part& r : level) depth_ = std::max(depth_, r.depth);
        level.clear();
        for (Part& r : next) {
            if (r.last >= 0) level.push_back(std::move(r));
        }
    }
    deepest.assign(level.size(), 0);
    annParallelFor(level.size(), 1, team, poll, [&](std::size_t from, std::size_t to, int) {
        for (std::size_t p = from; p < to; ++p) {
            const Part& r = level[p];
            deepest[p] = buildFrom(r.first, r.last, r.cell.data(), r.at, r.depth, bucketSize,
                                   nullptr);
        }
    });
    std::vector<Block> blocks;
    for (std::size_t p = 0; p < level.size(); ++p) {
        depth_ = std::max(depth_, deepest[p]);
        const int size = static_cast<int>(nodeCount(level[p].last - level[p].first, bucketSize));
        blocks.push_back({level[p].at, level[p].at + size});
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const Block& a, const Block& b) { return a.first < b.first; });
    return blocks;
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
void ANNbucketTree::collapseCopies(double** pa, int n, int bucketSize, void (*poll)(),
                                   int threads) {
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
    makeBoxes(build(bucketSize, poll, threads), threads);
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
// every union ignores. The blocks of nodes that build made whole have no
// child outside them, so they are done side by side first, then the nodes
// above them; each box is the same whoever makes it.
void ANNbucketTree::makeBoxes(const std::vector<Block>& blocks, int threads) {
    const std::size_t w = boxWidth();
    boxes_.assign(nodes_.size() * 2 * w, 0.0);
    annParallelFor(blocks.size(), 1, threads, nullptr, [&](std::size_t from, std::size_t to, int) {
        for (std::size_t b = from; b < to; ++b) boxesOf(blocks[b].first, blocks[b].last);
    });
    // The nodes between the blocks (all of them without blocks), last first.
    int end = static_cast<int>(nodes_.size());
    for (std::size_t b = blocks.size(); b > 0; --b) {
        boxesOf(blocks[b - 1].last, end);
        end = blocks[b - 1].first;
    }
    boxesOf(0, end);
}

// The boxes of nodes first to last - 1, whose children lie among them or have
// their boxes already.
void ANNbucketTree::boxesOf(int first, int last) {
    const std::size_t d = static_cast<std::size_t>(dim_);
    const std::size_t w = boxWidth();
    for (int c = last - 1; c >= first; --c) {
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
void ANNbucketTree::toColumns(int threads) {
    const std::size_t d = static_cast<std::size_t>(dim_);
    // One point, or one coordinate, reads the same either way.
    if (d == 1) return;
    annParallelFor(nodes_.size(), kPollInterval, threads, nullptr,
                   [&](std::size_t from, std::size_t to, int) {
        std::vector<double> rows;
        for (std::size_t c = from; c < to; ++c) {
            const Node& node = nodes_[c];
            // (An empty bucket has nothing to move.)
            if (node.high >= 0 || node.last - node.first < 2) continue;
            const std::size_t len = static_cast<std::size_t>(node.last - node.first);
            double* at = coords_.data() + static_cast<std::size_t>(node.first) * d;
            rows.assign(at, at + len * d);
            for (std::size_t t = 0; t < len; ++t) {
                for (std::size_t j = 0; j < d; ++j) at[j * len + t] = rows[t * d + j];
            }
        }
    });
}
