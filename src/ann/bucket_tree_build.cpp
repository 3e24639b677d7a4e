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

// The rows of a range of at least kWideCut rows are cut by wideCuts, in passes
// over fixed stretches of kStretch rows that threads can share; smaller ones by
// selectRow. Which rule cuts a range depends on its size alone, so the tree is
// the same on any number of threads.
constexpr int kWideCut = 1 << 16;
constexpr std::size_t kStretch = 1 << 14;

// Sample places for the median's bracket: about kSamples rows, evenly spread.
constexpr std::size_t kSamples = 8192;

}  // namespace

// Cuts each range of cuts (of at least kWideCut rows) along its cut at its
// place mid, all of them in the same few passes over stretches of kStretch
// rows, which threads share, and sets each cut value v: the key that sorting
// the range's keys would put at mid. The rows of keys below v, and the first
// of those equal to it in row order as many as fill the places before mid, go
// low; the others high. Only the rows on the wrong side move, the i-th
// misplaced low row in row order trading places with the i-th misplaced high
// one of its range, so the outcome depends on the rows alone, however many
// threads share the passes.
//
// v is bracketed between two keys of an even sample of the range, and found
// among the few keys of the first pass that lie in the bracket; where the
// bracket misses it, among all the keys of the range.
void ANNbucketTree::wideCuts(std::vector<WideRange>& cuts, int threads, void (*poll)(),
                             WideScratch& scratch) {
    const std::size_t d = static_cast<std::size_t>(dim_);
    double* rows = coords_.data();
    int* ids = ids_.data();
    // The stretches of every range, one after another: stretch t holds the
    // rows at[t] to at[t + 1] - 1 (of range of[t]).
    std::vector<std::size_t>& at = scratch.at;
    std::vector<std::size_t>& of = scratch.of;
    at.clear();
    of.clear();
    for (std::size_t r = 0; r < cuts.size(); ++r) {
        cuts[r].stretch = of.size();
        for (int row = cuts[r].first; row < cuts[r].last; row += static_cast<int>(kStretch)) {
            at.push_back(static_cast<std::size_t>(row));
            of.push_back(r);
        }
    }
    const std::size_t stretches = of.size();
    const auto endOf = [&](std::size_t t) {
        return t + 1 < stretches && of[t + 1] == of[t] ? at[t + 1]
                                                       : static_cast<std::size_t>(cuts[of[t]].last);
    };
    const auto key = [&](std::size_t row, std::size_t cut) { return rows[row * d + cut]; };
    const auto eachRange = [&](auto f) {
        annParallelFor(cuts.size(), 1, threads, poll, [&](std::size_t r0, std::size_t r1, int) {
            for (std::size_t r = r0; r < r1; ++r) f(cuts[r]);
        });
    };
    const auto eachStretch = [&](auto f) {
        annParallelFor(stretches, 1, threads, poll, [&](std::size_t t0, std::size_t t1, int) {
            for (std::size_t t = t0; t < t1; ++t) f(t, cuts[of[t]], at[t], endOf(t));
        });
    };

    // The brackets.
    eachRange([&](WideRange& c) {
        const std::size_t m = static_cast<std::size_t>(c.last - c.first);
        const std::size_t step = std::max<std::size_t>(1, m / kSamples);
        std::vector<double> sample;
        for (std::size_t i = step / 2; i < m; i += step) sample.push_back(key(c.first + i, c.cut));
        std::sort(sample.begin(), sample.end());
        // The sample's place of v is off by some sqrt(samples) / 2 at most
        // times; the bracket spans 6 times that on either side.
        const std::size_t s = sample.size();
        const std::size_t place = std::min(s - 1, static_cast<std::size_t>(c.mid - c.first) * s / m);
        const std::size_t margin = 3 * static_cast<std::size_t>(std::sqrt(static_cast<double>(s))) + 2;
        c.a = sample[place > margin ? place - margin : 0];
        c.b = sample[std::min(s - 1, place + margin)];
    });
    // Per stretch: keys below v, keys equal to v (first the keys below a, and
    // the keys in [a, b] kept), then as sums over the stretches of its range
    // before it.
    std::vector<std::size_t>& less = scratch.counts[0];
    std::vector<std::size_t>& equal = scratch.counts[1];
    less.assign(stretches, 0);
    equal.assign(stretches, 0);
    std::vector<std::vector<double>>& inside = scratch.keys;
    inside.resize(std::max(inside.size(), stretches));
    eachStretch([&](std::size_t t, const WideRange& c, std::size_t from, std::size_t to) {
        std::vector<double>& kept = inside[t];
        kept.clear();
        std::size_t lt = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double x = key(i, c.cut);
            lt += x < c.a;
            if (x >= c.a && x <= c.b) kept.push_back(x);
        }
        less[t] = lt;
    });
    eachRange([&](WideRange& c) {
        std::size_t end = c.stretch;
        while (end < stretches && of[end] == of[c.stretch]) ++end;
        const std::size_t lowSize = static_cast<std::size_t>(c.mid - c.first);
        std::size_t below = 0, within = 0;
        for (std::size_t t = c.stretch; t < end; ++t) {
            below += less[t];
            within += inside[t].size();
        }
        std::vector<double> keys;
        if (below <= lowSize && lowSize < below + within) {
            keys.reserve(within);
            for (std::size_t t = c.stretch; t < end; ++t) {
                keys.insert(keys.end(), inside[t].begin(), inside[t].end());
            }
            const std::size_t wanted = lowSize - below;
            std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(wanted),
                             keys.end());
            c.v = keys[wanted];
            for (std::size_t t = c.stretch; t < end; ++t) {
                for (const double x : inside[t]) {
                    less[t] += x < c.v;
                    equal[t] += x == c.v;
                }
            }
        } else {
            for (int row = c.first; row < c.last; ++row) keys.push_back(key(row, c.cut));
            std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(lowSize),
                             keys.end());
            c.v = keys[lowSize];
            for (std::size_t t = c.stretch; t < end; ++t) {
                less[t] = equal[t] = 0;
                for (std::size_t i = at[t]; i < endOf(t); ++i) {
                    less[t] += key(i, c.cut) < c.v;
                    equal[t] += key(i, c.cut) == c.v;
                }
            }
        }
        std::size_t lt = 0, eq = 0;
        for (std::size_t t = c.stretch; t < end; ++t) {
            const std::size_t l = less[t], e = equal[t];
            less[t] = lt;
            equal[t] = eq;
            lt += l;
            eq += e;
        }
        // The equal keys that go low: those of ordinal below lowEqual.
        c.lowEqual = lowSize - lt;
    });

    // The misplaced rows of each stretch in row order: high ones in the low
    // places, low ones in the high places.
    std::vector<std::vector<int>>& highInLow = scratch.highInLow;
    std::vector<std::vector<int>>& lowInHigh = scratch.lowInHigh;
    highInLow.resize(std::max(highInLow.size(), stretches));
    lowInHigh.resize(std::max(lowInHigh.size(), stretches));
    eachStretch([&](std::size_t t, const WideRange& c, std::size_t from, std::size_t to) {
        std::vector<int>& hl = highInLow[t];
        std::vector<int>& lh = lowInHigh[t];
        hl.clear();
        lh.clear();
        std::size_t eq = equal[t];
        const std::size_t mid = static_cast<std::size_t>(c.mid);
        for (std::size_t i = from; i < to; ++i) {
            const double x = key(i, c.cut);
            const bool low = x < c.v || (x == c.v && eq++ < c.lowEqual);
            if (i < mid && !low) hl.push_back(static_cast<int>(i));
            if (i >= mid && low) lh.push_back(static_cast<int>(i));
        }
    });
    // The i-th of either list of a range, the moves in range order.
    std::vector<std::size_t>& fromAt = scratch.counts[2];
    std::vector<std::size_t>& toAt = scratch.counts[3];
    fromAt.assign(stretches + 1, 0);
    toAt.assign(stretches + 1, 0);
    for (std::size_t t = 0; t < stretches; ++t) {
        // A range starts where the one before it ended, on both lists (a
        // range has as many misplaced rows on either side).
        fromAt[t + 1] = fromAt[t] + highInLow[t].size();
        toAt[t + 1] = toAt[t] + lowInHigh[t].size();
    }
    // Each stretch moves its high rows in low places; the low row that takes
    // the place of its u-th is found by the ordinal on the other list.
    eachStretch([&](std::size_t t, const WideRange&, std::size_t, std::size_t) {
        const std::vector<int>& hl = highInLow[t];
        if (hl.empty()) return;
        std::size_t other = static_cast<std::size_t>(
            std::upper_bound(toAt.begin(), toAt.end(), fromAt[t]) - toAt.begin()) - 1;
        for (std::size_t u = 0; u < hl.size(); ++u) {
            const std::size_t g = fromAt[t] + u;
            while (g >= toAt[other + 1]) ++other;
            const std::size_t p = static_cast<std::size_t>(hl[u]);
            const std::size_t q = static_cast<std::size_t>(lowInHigh[other][g - toAt[other]]);
            std::swap_ranges(rows + p * d, rows + p * d + d, rows + q * d);
            std::swap(ids[p], ids[q]);
        }
    });
}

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
std::size_t ANNbucketTree::widestSide(const double* cell) const {
    const std::size_t d = static_cast<std::size_t>(dim_);
    const double* lo = cell;
    const double* hi = lo + d;
    std::size_t cut = 0;
    for (std::size_t j = 1; j < d; ++j) {
        if (hi[j] - lo[j] > hi[cut] - lo[cut]) cut = j;
    }
    return cut;
}

ANNbucketTree::Cut ANNbucketTree::cutOf(int first, int last, const double* cell,
                                        WideScratch& scratch) {
    const std::size_t d = static_cast<std::size_t>(dim_);
    const std::size_t cut = widestSide(cell);
    const int mid = first + (last - first) / 2;
    if (last - first >= kWideCut) {
        std::vector<WideRange> one = {WideRange{first, last, cut, mid}};
        wideCuts(one, 1, nullptr, scratch);
        return {static_cast<int>(cut), mid, one[0].v};
    }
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
    WideScratch scratch;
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

        const Cut cut = cutOf(r.first, r.last, own.data(), scratch);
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
// low sibling's size is. The top levels are cut level by level: a level of
// fewer ranges than threads one range after another, each on all threads
// (wide cuts, the same as on one thread), then the ranges of a level side by
// side, until there are a few ranges for each thread; each of these is then
// built whole by one thread, and returned as a block of nodes for makeBoxes.
std::vector<ANNbucketTree::Block> ANNbucketTree::build(int bucketSize, void (*poll)(),
                                                        int threads) {
    const int n = static_cast<int>(ids_.size());
    const std::size_t d = static_cast<std::size_t>(dim_);
    nodes_.assign(nodeCount(n, bucketSize), Node{});
    const int team = annThreadsFor(static_cast<std::size_t>(n), kPollInterval, threads);
    // The enclosing box, as the smallest and largest values of stretches of
    // rows, then of those (exact in any order).
    std::vector<double> root(2 * d, 0.0);
    if (n > 0) {
        const std::size_t stretches = (static_cast<std::size_t>(n) + kStretch - 1) / kStretch;
        std::vector<double> boxes(stretches * 2 * d);
        annParallelFor(static_cast<std::size_t>(n), kStretch, team, nullptr,
                       [&](std::size_t from, std::size_t to, int) {
            double* lo = &boxes[from / kStretch * 2 * d];
            double* hi = lo + d;
            std::fill(lo, hi, HUGE_VAL);
            std::fill(hi, hi + d, -HUGE_VAL);
            for (std::size_t i = from; i < to; ++i) {
                for (std::size_t j = 0; j < d; ++j) {
                    lo[j] = std::min(lo[j], coords_[i * d + j]);
                    hi[j] = std::max(hi[j], coords_[i * d + j]);
                }
            }
        });
        std::fill(root.begin(), root.begin() + d, HUGE_VAL);
        std::fill(root.begin() + d, root.end(), -HUGE_VAL);
        for (std::size_t t = 0; t < stretches; ++t) {
            for (std::size_t j = 0; j < d; ++j) {
                root[j] = std::min(root[j], boxes[t * 2 * d + j]);
                root[d + j] = std::max(root[d + j], boxes[t * 2 * d + d + j]);
            }
        }
    }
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
    WideScratch shared;
    std::vector<WideScratch> own(static_cast<std::size_t>(team));
    const auto wide = [bucketSize](const Part& r) {
        return r.last - r.first >= kWideCut && r.last - r.first > bucketSize;
    };
    // Until a few ranges for each thread, and every wide range cut.
    while (!level.empty() &&
           (level.size() < enough || std::any_of(level.begin(), level.end(), wide))) {
        // Two places for the halves of each range; a bucket leaves its empty.
        std::vector<Part> next(2 * level.size(), Part{0, -1, 0, 0, {}});
        const auto place = [&](std::size_t p, const Cut& cut) {
            Part& r = level[p];
            Node& node = nodes_[r.at];
            node.cd = cut.cd;
            node.cv = cut.cv;
            node.high = r.at + 1 + static_cast<int>(nodeCount(cut.mid - r.first, bucketSize));
            next[2 * p] = {r.first, cut.mid, r.at + 1, r.depth + 1, r.cell};
            next[2 * p].cell[d + cut.cd] = cut.cv;
            next[2 * p + 1] = {cut.mid, r.last, node.high, r.depth + 1, std::move(r.cell)};
            next[2 * p + 1].cell[cut.cd] = cut.cv;
        };
        // The wide ranges together on all threads, the others side by side.
        std::vector<WideRange> cuts;
        std::vector<std::size_t> cutPart;
        std::vector<std::size_t> narrow;
        for (std::size_t p = 0; p < level.size(); ++p) {
            const Part& r = level[p];
            nodes_[r.at] = {r.first, r.last, -1, 0, 0.0};
            if (r.last - r.first <= bucketSize) continue;
            if (!wide(r)) {
                narrow.push_back(p);
                continue;
            }
            cuts.push_back({r.first, r.last, widestSide(r.cell.data()), r.first + (r.last - r.first) / 2});
            cutPart.push_back(p);
        }
        if (!cuts.empty()) wideCuts(cuts, team, poll, shared);
        for (std::size_t c = 0; c < cuts.size(); ++c) {
            place(cutPart[c], {static_cast<int>(cuts[c].cut), cuts[c].mid, cuts[c].v});
        }
        annParallelFor(narrow.size(), 1, team, poll,
                       [&](std::size_t from, std::size_t to, int worker) {
            for (std::size_t q = from; q < to; ++q) {
                const Part& r = level[narrow[q]];
                place(narrow[q], cutOf(r.first, r.last, r.cell.data(),
                                       own[static_cast<std::size_t>(worker)]));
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
