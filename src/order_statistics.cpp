// Order statistics by a sampled bracket and one pass (order_statistics.h).
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "order_statistics.h"
#include "parallel_pass.h"

namespace {

// Finds values at given ranks, and numbers values by bin, with passes whose threads write to
// separate slots merged afterwards. For ranks, a sorted sample proposes brackets of values, a pass
// counts what falls before each bracket and keeps what falls inside, and the counts then show
// whether a bracket really holds its rank. The sample therefore affects only the speed, not the
// answer.
constexpr std::size_t kSample = 1 << 14;
constexpr std::size_t kMargin = 512;  // sample places each side: some 4 standard deviations
constexpr std::size_t kChunk = 1 << 16;

// Works on a copy because nth_element reorders its input. rank must be below n.
double selectInCopy(const double* x, std::size_t n, std::size_t rank) {
    std::vector<double> copy(x, x + n);
    std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(rank), copy.end());
    return copy[rank];
}

}  // namespace

std::vector<double> orderStatistics(const double* x, std::size_t n,
                                    const std::vector<std::size_t>& ranks, int threads) {
    std::vector<double> out(ranks.size());
    if (n < 4 * kSample) {
        for (std::size_t q = 0; q < ranks.size(); ++q) out[q] = selectInCopy(x, n, ranks[q]);
        return out;
    }
    std::vector<double> sample(kSample);
    // The stride rounds down, so a tail of x can go unsampled: with n = 100000 it is 6 and the
    // last index read is 98298.
    for (std::size_t i = 0; i < kSample; ++i) sample[i] = x[i * (n / kSample)];
    std::sort(sample.begin(), sample.end());
    const double inf = std::numeric_limits<double>::infinity();
    // The bracket of each rank, those that overlap joined: the ranks of a
    // quantile's two order statistics share one.
    struct Bracket {
        double lo, hi;
    };
    std::vector<Bracket> brackets;
    std::vector<std::size_t> of(ranks.size());
    std::vector<std::size_t> order(ranks.size());
    for (std::size_t q = 0; q < ranks.size(); ++q) order[q] = q;
    // Sorts positions in ranks, not the ranks themselves, so answers keep the caller's order while
    // brackets are built in ascending order.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
    for (std::size_t q : order) {
        const std::size_t at = static_cast<std::size_t>(
            static_cast<double>(ranks[q]) / static_cast<double>(n) * kSample);
        // For n = 1000000 and rank 500000, at is 8192 and the bracket runs from sample[7680] to
        // sample[8704]. Near either end of the sample it is left open to infinity.
        const double lo = at >= kMargin ? sample[at - kMargin] : -inf;
        const double hi = at + kMargin < kSample ? sample[at + kMargin] : inf;
        // Touching brackets are joined too, so a value equal to a shared edge cannot belong to
        // two.
        if (!brackets.empty() && lo <= brackets.back().hi) {
            brackets.back().hi = std::max(brackets.back().hi, hi);
        } else {
            brackets.push_back({lo, hi});
        }
        of[q] = brackets.size() - 1;
    }
    const std::size_t m = brackets.size();
    const std::size_t ranges = n / kChunk + 1;
    std::vector<std::size_t> below(ranges * m, 0);
    std::vector<std::vector<double>> kept(ranges * m);
    parallelPass(n, kChunk, threads, [&](std::size_t first, std::size_t last, int) {
        // One slot per block of kChunk indices lets threads write without locks; this relies on no
        // two ranges starting in the same block.
        const std::size_t r = first / kChunk;
        for (std::size_t i = first; i < last; ++i) {
            const double v = x[i];
            for (std::size_t b = 0; b < m; ++b) {
                // Earlier brackets were already passed, so this counts only values in the gap just
                // before bracket b. Values above the last bracket are not counted.
                if (v < brackets[b].lo) {
                    ++below[r * m + b];
                    break;
                }
                if (v <= brackets[b].hi) {
                    kept[r * m + b].push_back(v);
                    break;
                }
            }
        }
    });
    // Values below bracket b: those below each bracket up to b, and those
    // kept by the brackets before it.
    std::vector<std::size_t> under(m, 0), within(m, 0);
    for (std::size_t b = 0; b < m; ++b) {
        for (std::size_t r = 0; r < ranges; ++r) {
            under[b] += below[r * m + b];
            within[b] += kept[r * m + b].size();
        }
        // With 100 values before bracket 0, 40 in it and 60 in the next gap, under[1] is 60 + 100
        // + 40 = 200.
        if (b > 0) under[b] += under[b - 1] + within[b - 1];
    }
    std::vector<std::vector<double>> all(m);
    for (std::size_t q = 0; q < ranks.size(); ++q) {
        const std::size_t b = of[q];
        if (ranks[q] < under[b] || ranks[q] >= under[b] + within[b]) {
            out[q] = selectInCopy(x, n, ranks[q]);
            continue;
        }
        // The test above ensures within[b] > 0, so empty means not yet gathered. Later ranks reuse
        // the vector: nth_element permutes it but keeps the same values.
        if (all[b].empty()) {
            all[b].reserve(within[b]);
            for (std::size_t r = 0; r < ranges; ++r) {
                all[b].insert(all[b].end(), kept[r * m + b].begin(), kept[r * m + b].end());
            }
        }
        const std::size_t k = ranks[q] - under[b];
        std::nth_element(all[b].begin(), all[b].begin() + static_cast<std::ptrdiff_t>(k),
                         all[b].end());
        out[q] = all[b][k];
    }
    return out;
}

std::vector<double> binValues(const double* x, std::size_t n, const std::vector<double>& breaks,
                              bool leftOpen, int threads, std::size_t& states) {
    std::vector<double> out(n);
    const std::size_t bins = breaks.size() + 1;
    const std::size_t ranges = n / kChunk + 1;
    std::vector<std::vector<char>> seen(ranges);
    const bool few = breaks.size() <= 8;
    parallelPass(n, kChunk, threads, [&](std::size_t first, std::size_t last, int) {
        std::vector<char>& mine = seen[first / kChunk];
        // Sized only when a range runs, so an unused slot stays empty and the merge below skips
        // it.
        mine.assign(bins, 0);
        for (std::size_t i = first; i < last; ++i) {
            const double v = x[i];
            // A NaN sets no flag, so it does not count towards states.
            if (std::isnan(v)) {
                out[i] = v;
                continue;
            }
            std::size_t at = 0;
            if (few) {
                // The breaks at most v (below v when left-open), counted
                // without a branch.
                for (std::size_t c = 0; c < breaks.size(); ++c) {
                    // With breaks 1 and 2, the value 2 gives at = 2 (bin 3), or at = 1 (bin 2)
                    // when left-open. As the breaks are sorted, this count equals the position the
                    // binary search finds.
                    at += leftOpen ? (breaks[c] < v) : (breaks[c] <= v);
                }
            } else {
                at = static_cast<std::size_t>(
                    (leftOpen ? std::lower_bound(breaks.begin(), breaks.end(), v)
                              : std::upper_bound(breaks.begin(), breaks.end(), v)) -
                    breaks.begin());
            }
            out[i] = static_cast<double>(at + 1);
            mine[at] = 1;
        }
    });
    std::vector<char> any(bins, 0);
    for (const std::vector<char>& m : seen) {
        for (std::size_t b = 0; b < m.size(); ++b) any[b] |= m[b];
    }
    states = 0;
    for (char c : any) states += c != 0;
    return out;
}
