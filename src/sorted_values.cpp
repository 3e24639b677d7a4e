// Counts of values within a radius of a value without being equal to it, from a
// sorted copy of the values.
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "sorted_values.h"
#include "te.h"
#include "parallel_pass.h"

namespace {

// The first position in [lo, hi) whose value fails keep, for a predicate that
// holds on a prefix: a binary search whose steps are selected, not branched
// on, as the outcomes are unpredictable.
template <class Keep>
std::size_t partitionPoint(const std::vector<double>& v, std::size_t lo, std::size_t hi,
                           Keep keep) {
    if (lo >= hi) return lo;
    const double* base = v.data() + lo;
    std::size_t len = hi - lo;
    while (len > 1) {
        const std::size_t half = len / 2;
        base += keep(base[half - 1]) ? half : 0;
        len -= half;
    }
    return static_cast<std::size_t>(base - v.data()) + (keep(*base) ? 1 : 0);
}

// The first position in [lo, hi) whose value fails keep, for a predicate that
// holds on a prefix of the range, searched from lo outward: steps doubling away
// from a known end beat halving the whole range where the boundary is near.
template <class Keep>
std::size_t gallopUp(const std::vector<double>& v, std::size_t lo, std::size_t hi, Keep keep) {
    std::size_t end = lo;  // keep holds on [lo, end)
    for (std::size_t step = 1; end < hi; step *= 2) {
        const std::size_t probe = hi - end > step ? end + step - 1 : hi - 1;
        if (!keep(v[probe])) {
            return partitionPoint(v, end, probe, keep);
        }
        end = probe + 1;
    }
    return hi;
}

// The first position in [lo, hi) whose value passes take, for a predicate that
// holds on a suffix of the range, searched from hi downward.
template <class Take>
std::size_t gallopDown(const std::vector<double>& v, std::size_t lo, std::size_t hi, Take take) {
    std::size_t start = hi;  // take holds on [start, hi)
    for (std::size_t step = 1; start > lo; step *= 2) {
        const std::size_t probe = start - lo > step ? start - step : lo;
        if (!take(v[probe])) {
            return partitionPoint(v, probe + 1, start, [&](double x) { return !take(x); });
        }
        start = probe;
    }
    return lo;
}

}  // namespace

void SortedValues::sortWithPositions(std::vector<std::pair<double, int>>& entries,
                                     int threads) {
    // 0.0 and -0.0 are equivalent here as in the count's own test, so their
    // relative order is of no consequence; nor is that of equal values, as any
    // place of u0 is a valid start for the searches. Equal values are taken in
    // the order they were given, which makes the order a total one: the
    // sorted stretches merged on threads give the one outcome.
    using Entry = std::pair<double, int>;
    const auto before = [](const Entry& a, const Entry& b) {
        return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
    };
    const std::size_t n = entries.size();
    std::size_t run = kSortStretch;
    if (threads < 2) run = n;  // one sort: the same outcome
    parallelPass(n, run, threads, [&](std::size_t first, std::size_t last, int) {
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first),
                  entries.begin() + static_cast<std::ptrdiff_t>(last), before);
    });
    // Runs of `run` entries merged in pairs, round by round; each merge cut
    // into pieces of kSortStretch outputs, which threads share.
    std::vector<Entry> other(run < n ? n : 0);
    for (; run < n; run *= 2) {
        const std::size_t pieces = (n + kSortStretch - 1) / kSortStretch;
        parallelPass(pieces, 1, threads, [&](std::size_t from, std::size_t to, int) {
            for (std::size_t piece = from; piece < to; ++piece) {
                const std::size_t out = piece * kSortStretch;
                const std::size_t lo = out / (2 * run) * (2 * run);
                const std::size_t mid = std::min(n, lo + run), hi = std::min(n, lo + 2 * run);
                const std::size_t end = std::min(hi, out + kSortStretch);
                // The first out - lo entries of the merge: i from the low run
                // and out - lo - i from the high one, with i the split at
                // which the next of each is not before the other's last.
                const auto split = [&](std::size_t k) {
                    std::size_t a = k > hi - mid ? k - (hi - mid) : 0;
                    std::size_t b = std::min(k, mid - lo);
                    while (a < b) {
                        const std::size_t i = a + (b - a) / 2;
                        // Take more from the low run while its i-th is not
                        // after the high run's (k - i - 1)-th.
                        if (!before(entries[mid + (k - i - 1)], entries[lo + i])) {
                            a = i + 1;
                        } else {
                            b = i;
                        }
                    }
                    return a;
                };
                const std::size_t i = split(out - lo);
                std::size_t p = lo + i, q = mid + (out - lo - i);
                for (std::size_t o = out; o < end; ++o) {
                    if (q >= hi || (p < mid && !before(entries[q], entries[p]))) {
                        other[o] = entries[p++];
                    } else {
                        other[o] = entries[q++];
                    }
                }
            }
        });
        entries.swap(other);
    }
    other = {};
    sorted_.resize(n);
    order_.resize(n);
    parallelPass(n, kPollInterval, threads, [&](std::size_t first, std::size_t last, int) {
        for (std::size_t p = first; p < last; ++p) {
            sorted_[p] = entries[p].first;
            order_[p] = entries[p].second;
            position_[static_cast<std::size_t>(entries[p].second)] = static_cast<int>(p);
        }
    });
    samples_.resize((sorted_.size() + kSampleStep - 1) / kSampleStep);
    for (std::size_t k = 0; k < samples_.size(); ++k) samples_[k] = sorted_[k * kSampleStep];
}

SortedValues::SortedValues(const std::vector<double>& X, std::size_t first, int threads) {
    std::vector<std::pair<double, int>> entries;
    if (first < X.size()) {
        position_.assign(X.size() - first, -1);
        entries.reserve(X.size() - first);
        for (std::size_t j = first; j < X.size(); ++j) {
            if (!std::isnan(X[j])) entries.push_back({X[j], static_cast<int>(j - first)});
        }
    }
    sortWithPositions(entries, threads);
}

SortedValues::SortedValues(double** pts, int nPts, int threads) {
    const std::size_t n = static_cast<std::size_t>(nPts > 0 ? nPts : 0);
    position_.assign(n, -1);
    std::vector<std::pair<double, int>> entries;
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isnan(pts[i][0])) entries.push_back({pts[i][0], static_cast<int>(i)});
    }
    sortWithPositions(entries, threads);
}

int SortedValues::count(double u0, double radius) const {
    // A NaN on either side of the test |u0 - x| <= radius fails it for every x.
    if (std::isnan(u0) || std::isnan(radius)) return 0;
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), u0);
    return countFrom(static_cast<std::size_t>(at - sorted_.begin()), u0, radius);
}

void SortedValues::countEachAt(const double* radius, std::ptrdiff_t stride, int* count,
                               std::size_t n, int threads) const {
    for (std::size_t t = 0; t < n; ++t) count[t] = 0;  // left so for NaN values
    // In sorted order: the searches of neighbouring values read the same stretch.
    // Each place p answers for its own value t, so ranges of places are apart.
    parallelPass(order_.size(), kPollInterval, threads,
                 [&](std::size_t first, std::size_t last, int) {
                     for (std::size_t p = first; p < last; ++p) {
                         const std::size_t t = static_cast<std::size_t>(order_[p]);
                         if (t >= n) continue;
                         const double r = radius[static_cast<std::ptrdiff_t>(t) * stride];
                         if (!std::isnan(r)) count[t] = countFrom(p, sorted_[p], r);
                     }
                 });
}

// First among the samples, which stay in cache, starting from the known end;
// then within the one stretch of kSampleStep values between two samples.
template <class Keep>
std::size_t SortedValues::firstFailing(std::size_t lo, std::size_t hi, bool fromHigh,
                                       Keep keep) const {
    // Sample k stands at place k kSampleStep; these are the ones in [lo, hi).
    const std::size_t kLo = (lo + kSampleStep - 1) / kSampleStep;
    const std::size_t kHi = (hi + kSampleStep - 1) / kSampleStep;
    const std::size_t k =
        fromHigh ? gallopDown(samples_, kLo, kHi, [&](double x) { return !keep(x); })
                 : gallopUp(samples_, kLo, kHi, keep);
    // keep holds at sample k - 1 and fails at sample k, where they are in range.
    const std::size_t from = k > kLo ? (k - 1) * kSampleStep + 1 : lo;
    const std::size_t to = k < kHi ? k * kSampleStep : hi;
    return partitionPoint(sorted_, from, to, keep);
}

int SortedValues::countFrom(std::size_t p, double u0, double radius) const {
    const auto outside = [u0, radius](double x) { return !(std::fabs(u0 - x) <= radius); };
    const auto within = [u0, radius](double x) { return std::fabs(u0 - x) <= radius; };
    const std::size_t end = sorted_.size();
    // [below, above) holds the values equal to u0; p is in it or is its start.
    const std::size_t below = firstFailing(0, p, true, [u0](double x) { return x < u0; });
    const std::size_t above = firstFailing(p, end, false, [u0](double x) { return !(x > u0); });
    // Below u0, the rounded u0 - x never grows as x grows (infinities included),
    // so the values within the radius are a suffix of [0, below); above u0,
    // |u0 - x| never shrinks, so they are a prefix of [above, end).
    const std::size_t from = firstFailing(0, below, true, outside);
    const std::size_t to = firstFailing(above, end, false, within);
    return static_cast<int>((below - from) + (to - above));
}
