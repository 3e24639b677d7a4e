// "discrete": the plug-in estimate from the counts of joint states (discrete.h).
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "discrete.h"
#include "interrupts.h"
#include "parallel_pass.h"

namespace discrete {

namespace {

using namespace general_points;

// Real codes stay below it, so it can mark a value that has none. DiscreteTarget::estimate uses
// the same value for "no point seen yet" in its list of first points.
constexpr std::uint32_t kMissing = std::numeric_limits<std::uint32_t>::max();

// The dense codes of one series' values in each trial (kMissing for NaN).
struct SeriesCodes {
    // Indexed by trial, then by position in the trial; each code is below states unless it is
    // kMissing.
    std::vector<std::vector<std::uint32_t>> trial;
    // Starts at 1, not 0, because states serves as a radix that rangeOf and codeSpace divide by. A
    // series with nothing but NaN keeps this 1.
    std::uint32_t states = 1;
    // Lets the checks for missing values pass over a series without looking at its points.
    bool missing = false;
};

// Whole numbers within this span are coded through a table of the span;
// other values by sorting.
constexpr double kTableSpan = 1 << 24;

// Whether x is a whole number within the range of an int (NaN is not).
inline bool wholeNumber(double x) {
    // The bounds are tested before the cast, since converting a double outside the range of the
    // integer type is undefined. 2.5 becomes 2 and fails the comparison; -0.0 passes as 0.
    return x >= -2147483647.0 && x <= 2147483647.0 &&
           static_cast<double>(static_cast<std::int64_t>(x)) == x;
}

// Codes number the values that occur from 0 in increasing order, whichever of the two ways below
// is taken, so the choice between them never shows in the order of the states. One pass finds the
// span and whether all values are whole; a second writes the codes.
SeriesCodes codeSeries(const std::vector<Trial>& trials, int series, int threads) {
    SeriesCodes out;
    out.trial.resize(trials.size());
    // The range of the values and whether all are whole, by ranges of
    // values (the same ranges on any number of threads), then together.
    struct Span {
        // An empty range keeps lo above hi, so merging it changes nothing, and lo above hi at the
        // end means that no value was found.
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        bool whole = true;
        bool missing = false;
    };
    Span all;
    for (const Trial& t : trials) {
        const double* v = seriesOf(t, series);
        const std::size_t chunk = kPollInterval * 16;
        // One slot for each range, found as first / chunk, so threads never write to the same one.
        // This relies on parallelPass handing out ranges that start at multiples of chunk.
        std::vector<Span> spans(t.length / chunk + 1);
        parallelPass(t.length, chunk, threads, [&](std::size_t first, std::size_t last, int) {
            Span sp;
            for (std::size_t i = first; i < last; ++i) {
                const double x = v[i];
                // True for NaN only. It is skipped before the bounds and the whole-number test, so
                // that missing values do not push a series of whole numbers onto the sorting path.
                if (x != x) {
                    sp.missing = true;
                    continue;
                }
                sp.whole = sp.whole && wholeNumber(x);
                sp.lo = x < sp.lo ? x : sp.lo;
                sp.hi = x > sp.hi ? x : sp.hi;
            }
            spans[first / chunk] = sp;
        });
        for (const Span& sp : spans) {
            all.lo = std::min(all.lo, sp.lo);
            all.hi = std::max(all.hi, sp.hi);
            all.whole = all.whole && sp.whole;
            all.missing = all.missing || sp.missing;
        }
    }
    out.missing = all.missing;
    const double lo = all.lo;
    // Written as a negation so that the untouched bounds, infinity and minus infinity, end up
    // here. The table below would otherwise be sized from them.
    if (!(lo <= all.hi)) {  // no value: every code is missing
        for (std::size_t r = 0; r < trials.size(); ++r) {
            out.trial[r].assign(trials[r].length, kMissing);
        }
        return out;
    }
    if (all.whole && all.hi - lo < kTableSpan) {
        // Whole numbers: the code is the value less the least, and where some
        // values of the span do not occur, the codes are renumbered densely.
        const std::size_t span = static_cast<std::size_t>(all.hi - lo) + 1;
        const std::size_t chunk = kPollInterval * 16;
        // With few possible values each range marks the ones it meets in a table of its own. With
        // more, such tables would cost span bytes for every range, so the codes are scanned
        // afterwards on one thread instead.
        const bool perRange = span <= 65536;
        std::vector<std::uint8_t> seen(span, 0);
        for (std::size_t r = 0; r < trials.size(); ++r) {
            const double* v = seriesOf(trials[r], series);
            std::vector<std::uint32_t>& codes = out.trial[r];
            codes.resize(trials[r].length);
            const std::size_t ranges = trials[r].length / chunk + 1;
            std::vector<std::vector<std::uint8_t>> seenIn(perRange ? ranges : 0);
            parallelPass(trials[r].length, chunk, threads,
                         [&](std::size_t first, std::size_t last, int) {
                std::uint8_t* mine = nullptr;
                if (perRange) {
                    // Private to this range, so marking needs no lock; the tables are joined by OR
                    // after the pass.
                    seenIn[first / chunk].assign(span, 0);
                    mine = seenIn[first / chunk].data();
                }
                for (std::size_t i = first; i < last; ++i) {
                    const double x = v[i];
                    if (x != x) {
                        codes[i] = kMissing;
                        continue;
                    }
                    // Lies between 0 and span - 1, and is exact because both are whole numbers
                    // within the range of an int.
                    const std::uint32_t c = static_cast<std::uint32_t>(x - lo);
                    codes[i] = c;
                    if (mine != nullptr) mine[c] = 1;
                }
            });
            if (perRange) {
                for (const std::vector<std::uint8_t>& m : seenIn) {
                    for (std::size_t c = 0; c < m.size(); ++c) seen[c] |= m[c];
                }
            } else {
                for (std::size_t i = 0; i < codes.size(); ++i) {
                    pollAt(i);
                    if (codes[i] != kMissing) seen[codes[i]] = 1;
                }
            }
        }
        std::vector<std::uint32_t> dense(span, 0);
        std::uint32_t next = 0;
        // Values 3, 5 and 7 have a span of 5 and first get the codes 0, 2 and 4; these become 0, 1
        // and 2, with states 3. Entries for values that do not occur are 0 too, but no code leads
        // to them.
        for (std::size_t c = 0; c < span; ++c) dense[c] = seen[c] != 0 ? next++ : 0;
        out.states = next;
        // If every value of the span occurs, dense maps each code to itself and the second pass is
        // not needed.
        if (next != span) {
            for (std::vector<std::uint32_t>& codes : out.trial) {
                parallelPass(codes.size(), chunk, threads,
                             [&](std::size_t first, std::size_t last, int) {
                    for (std::size_t i = first; i < last; ++i) {
                        if (codes[i] != kMissing) codes[i] = dense[codes[i]];
                    }
                });
            }
        }
        return out;
    }
    std::vector<double> distinct;
    for (const Trial& t : trials) {
        const double* v = seriesOf(t, series);
        for (std::size_t i = 0; i < t.length; ++i) {
            // NaN must stay out: it has no place in the order that std::sort requires.
            if (v[i] == v[i]) distinct.push_back(v[i]);
        }
    }
    std::sort(distinct.begin(), distinct.end());
    // -0 and 0 are equal, so one symbol.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    out.states = static_cast<std::uint32_t>(distinct.size());
    for (std::size_t r = 0; r < trials.size(); ++r) {
        const double* v = seriesOf(trials[r], series);
        std::vector<std::uint32_t>& codes = out.trial[r];
        codes.resize(trials[r].length);
        parallelPass(trials[r].length, kPollInterval * 16, threads,
                     [&](std::size_t first, std::size_t last, int) {
            for (std::size_t i = first; i < last; ++i) {
                const double x = v[i];
                // The position in the sorted list is the code. The values 2.5, 0.1, 2.5 give the
                // list 0.1, 2.5 and the codes 1, 0, 1. The search finds an equal entry because
                // every value that is not NaN was put in the list.
                codes[i] = x != x ? kMissing
                                  : static_cast<std::uint32_t>(
                                        std::lower_bound(distinct.begin(), distinct.end(), x) -
                                        distinct.begin());
            }
        });
    }
    return out;
}

// The codes of the series, by series index (0 the target, 1 the source, 2 + c
// condition c); null where a series is not coded.
using CodeView = std::vector<const SeriesCodes*>;

const char* const kMissingValue =
    "\"discrete\" needs a value at every coordinate of a point: a point has a missing value "
    "(leave such points out with na = \"omit_points\").";

// The states of the points in the space of `layout`.
States codeSpace(const Layout& layout, const CodeView& codes, const PointTimes& times, int threads) {
    // Joins the codes of a point's coordinates into one mixed-radix key, the first coordinate
    // leading, and numbers the keys densely. Each t - back must be a valid position in the point's
    // trial; nothing here tests it.
    const std::size_t n = static_cast<std::size_t>(times.count());
    for (const Coordinate& c : layout) {
        if (!codes[static_cast<std::size_t>(c.series)]->missing) continue;
        const SeriesCodes& sc = *codes[static_cast<std::size_t>(c.series)];
        for (std::size_t i = 0; i < n; ++i) {
            if (sc.trial[static_cast<std::size_t>(times.trial[i])][times.t[i] - c.back] ==
                kMissing) {
                throw std::invalid_argument(kMissingValue);
            }
        }
    }
    std::vector<std::uint64_t> key(n, 0);
    std::uint64_t range = 1;
    for (const Coordinate& c : layout) {
        const SeriesCodes& sc = *codes[static_cast<std::size_t>(c.series)];
        const std::uint64_t radix = sc.states;
        // True exactly when range * radix would not fit in 64 bits. Renumbering the partial keys
        // keeps both their equality and their order, so the final states come out the same as with
        // unlimited keys.
        if (range > std::numeric_limits<std::uint64_t>::max() / radix) {
            // The keys so far take at most one code per point.
            const States packed = denseStates(key, range, threads);
            for (std::size_t i = 0; i < n; ++i) key[i] = packed.id[i];
            range = packed.states;
        }
        parallelPass(n, kPollInterval, threads, [&](std::size_t first, std::size_t last, int) {
            for (std::size_t i = first; i < last; ++i) {
                const std::uint32_t code =
                    sc.trial[static_cast<std::size_t>(times.trial[i])][times.t[i] - c.back];
                // Keeps key below range once range has been multiplied. Codes 2 and 1 with radices
                // 3 and 4 give 2, then 2 * 4 + 1 = 9, below 12.
                key[i] = key[i] * radix + code;
            }
        });
        range *= radix;
    }
    return denseStates(key, range, threads);
}

// The states of the pairs (a, b) of every point.
States pairStates(const States& a, const States& b, int threads) {
    // Both arguments must describe the same points in the same order. As b's ids are below
    // b.states, each pair has its own key: with 4 states in b, (2, 3) gives 11. States are ordered
    // by a first, then by b.
    const std::size_t n = a.id.size();
    std::vector<std::uint64_t> key(n);
    const std::uint64_t radix = b.states;
    parallelPass(n, kPollInterval, threads, [&](std::size_t first, std::size_t last, int) {
        for (std::size_t i = first; i < last; ++i) key[i] = a.id[i] * radix + b.id[i];
    });
    // Both below 2^31 states (one per point at most): the product fits.
    return denseStates(key, static_cast<std::uint64_t>(a.states) * radix, threads);
}

// Sum over the states, in their order, of count^q.
double powerSum(const States& x, double q) {
    double sum = 0.0;
    for (std::uint32_t c : x.count) sum += std::pow(static_cast<double>(c), q);
    return sum;
}

}  // namespace

// Numbers the keys that occur from 0 in increasing order and counts the points of each. A small
// range is counted through a table, any other is sorted; both give the same ids. A nonzero range
// must be above every key, since the table is indexed by key without a test.
States denseStates(const std::vector<std::uint64_t>& keys, std::uint64_t range, int threads) {
    const std::size_t n = keys.size();
    States out;
    out.id.resize(n);
    // The table may have at most twice as many cells as there are keys, plus 65536; for 1000 keys
    // that is 67536. A range of 0 means unknown and goes to the sort.
    if (range != 0 && range <= 2 * static_cast<std::uint64_t>(n) + 65536) {
        std::vector<std::uint32_t> count(static_cast<std::size_t>(range), 0);
        for (std::size_t i = 0; i < n; ++i) {
            pollAt(i);
            ++count[static_cast<std::size_t>(keys[i])];
        }
        std::uint32_t next = 0;
        for (std::uint32_t& c : count) {
            if (c == 0) continue;
            out.count.push_back(c);
            // The cell's count is saved, so the cell is reused for the state's id. Keys 5, 2, 5 in
            // a range of 6 give the counts 1, 2 and the ids 1, 0, 1.
            c = next++;
        }
        out.states = next;
        parallelPass(n, kPollInterval, threads, [&](std::size_t first, std::size_t last, int) {
            for (std::size_t i = first; i < last; ++i) {
                out.id[i] = count[static_cast<std::size_t>(keys[i])];
            }
        });
        return out;
    }
    std::vector<std::uint64_t> distinct = keys;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    out.states = static_cast<std::uint32_t>(distinct.size());
    out.count.assign(distinct.size(), 0);
    parallelPass(n, kPollInterval, threads, [&](std::size_t first, std::size_t last, int) {
        for (std::size_t i = first; i < last; ++i) {
            out.id[i] = static_cast<std::uint32_t>(
                std::lower_bound(distinct.begin(), distinct.end(), keys[i]) - distinct.begin());
        }
    });
    // Done on one thread, as several points may add to the same count.
    for (std::size_t i = 0; i < n; ++i) ++out.count[out.id[i]];
    return out;
}

// Setting it to false makes fitsTable refuse, so that estimates go by dense states. The counting
// table inside denseStates does not depend on it.
bool tablePath = true;

struct DiscreteTarget::Codes {
    // Must have its final size before view is filled, because view points at its elements.
    std::vector<SeriesCodes> series;  // by series index; the source's unused
    // Entry 1, the source, stays null here; estimate sets it in a copy of its own.
    CodeView view;
};

namespace {

// Throws where a point has a missing value in the space of `layout`.
void checkPresent(const Layout& layout, const CodeView& codes, const PointTimes& times) {
    // Has to run before byTable, which does not look for kMissing: used as a digit of a key, it
    // would index beyond the table.
    const std::size_t n = static_cast<std::size_t>(times.count());
    for (const Coordinate& c : layout) {
        const SeriesCodes& sc = *codes[static_cast<std::size_t>(c.series)];
        if (!sc.missing) continue;
        for (std::size_t i = 0; i < n; ++i) {
            if (sc.trial[static_cast<std::size_t>(times.trial[i])][times.t[i] - c.back] ==
                kMissing) {
                throw std::invalid_argument(kMissingValue);
            }
        }
    }
}

// The product of the radices of the layout's coordinates times `range`, or 0
// beyond 2^64 (or where range is 0).
std::uint64_t rangeOf(const Layout& layout, const CodeView& codes, std::uint64_t range) {
    // A result of 0 stays 0 when passed in again as range, so calls can be chained, as the
    // DiscreteTarget constructor does for the future and the conditioning layouts.
    for (const Coordinate& c : layout) {
        const std::uint64_t radix = codes[static_cast<std::size_t>(c.series)]->states;
        if (range == 0 || range > std::numeric_limits<std::uint64_t>::max() / radix) return 0;
        range *= radix;
    }
    return range;
}

// The same limit as in denseStates. The 0 that rangeOf returns on overflow is refused here.
bool fitsTable(std::uint64_t range, std::size_t n) {
    return tablePath && range != 0 && range <= 2 * static_cast<std::uint64_t>(n) + 65536;
}

// Sum over the nonzero counts of a table, in its order, of count^q.
double powerSumOf(const std::vector<std::uint32_t>& count, double q) {
    double sum = 0.0;
    for (std::uint32_t c : count) {
        // Cells that no point fell into are not states. Without the test each would add 1 at q =
        // 0, where pow(0, 0) is 1.
        if (c != 0) sum += std::pow(static_cast<double>(c), q);
    }
    return sum;
}

std::size_t nonzero(const std::vector<std::uint32_t>& count) {
    std::size_t m = 0;
    for (std::uint32_t c : count) m += c != 0;
    return m;
}

// The estimate from one table of the joint keys ((f, zp), sp): the states in
// the order of their keys, which is the order of their dense codes, and the
// terms of estimate() in the same order, so the same bits.
double byTable(const Layouts& l, const CodeView& codes, const PointTimes& times,
               const GeneralSettings& s, std::uint64_t fzRange, std::uint64_t spRange,
               std::vector<double>* local, std::vector<int>* states, int threads) {
    const std::size_t n = static_cast<std::size_t>(times.count());
    // The order of the join fixes the digits of the key: the future leads, target and condition
    // follow, the source comes last. The divisions and remainders below depend on it.
    const Layout all = Layouts::join({&l.future, &l.target, &l.condition, &l.source});
    // The caller has already checked that this product neither overflows nor exceeds the table
    // limit.
    const std::size_t range = static_cast<std::size_t>(fzRange * spRange);
    const std::size_t zRange = static_cast<std::size_t>(fzRange) /
                               codes[0]->states;  // the future is the target's value
    const std::size_t sRange = static_cast<std::size_t>(spRange);
    // One table for each range of points taken by a thread, where they stay
    // small beside the points; added up afterwards, integers.
    const std::size_t chunk = kPollInterval * 16;
    const std::size_t parts = n / chunk + 1;
    // Separate tables are used only if their cells together do not outnumber the points: a range
    // of 1000 on 4 threads needs at least 4000 points. Otherwise clearing and adding them could
    // cost more than the counting.
    const bool split = threads > 1 && parts > 1 && range * static_cast<std::size_t>(threads) <= n;
    // Kept only when local values are wanted, to find each point's cell again at the end.
    std::vector<std::uint32_t> key(local != nullptr ? n : 0);
    std::vector<std::vector<std::uint32_t>> tables(split ? static_cast<std::size_t>(threads) : 1,
                                                   std::vector<std::uint32_t>(range, 0));
    // Each coordinate's radix, step back and codes in each trial.
    const std::size_t dim = all.size();
    std::vector<std::uint32_t> radix(dim);
    std::vector<std::int64_t> back(dim);
    // Row r holds the code arrays of trial r, one for each coordinate, so that counting a point
    // needs a single lookup by trial.
    std::vector<const std::uint32_t*> at(dim * codes[0]->trial.size());
    for (std::size_t c = 0; c < dim; ++c) {
        const SeriesCodes& sc = *codes[static_cast<std::size_t>(all[c].series)];
        radix[c] = sc.states;
        back[c] = all[c].back;
        for (std::size_t r = 0; r < sc.trial.size(); ++r) at[r * dim + c] = sc.trial[r].data();
    }
    const auto count = [&](std::size_t first, std::size_t last, std::vector<std::uint32_t>& table) {
        std::uint32_t* const cells = table.data();
        for (std::size_t i = first; i < last; ++i) {
            const std::uint32_t* const* const trial =
                &at[static_cast<std::size_t>(times.trial[i]) * dim];
            const std::int64_t t = times.t[i];
            std::uint64_t k = trial[0][t - back[0]];
            for (std::size_t c = 1; c < dim; ++c) k = k * radix[c] + trial[c][t - back[c]];
            ++cells[k];
            if (!key.empty()) key[i] = static_cast<std::uint32_t>(k);
        }
    };
    if (split) {
        // Tables belong to workers, not ranges, so a worker adds all its ranges to one table.
        // Which worker took which range does not matter, since integer sums come out the same in
        // any order.
        parallelPass(n, chunk, threads, [&](std::size_t first, std::size_t last, int worker) {
            count(first, last, tables[static_cast<std::size_t>(worker)]);
        });
        for (std::size_t w = 1; w < tables.size(); ++w) {
            for (std::size_t k = 0; k < range; ++k) tables[0][k] += tables[w][k];
        }
    } else {
        // Counting in pieces keeps the poll for interrupts out of the inner loop.
        for (std::size_t first = 0; first < n; first += kPollInterval) {
            pollAt(0);
            count(first, std::min(n, first + kPollInterval), tables[0]);
        }
    }
    const std::vector<std::uint32_t>& joint = tables[0];
    // The margins: (f, zp), (zp, sp), zp, and f and sp for their numbers.
    std::vector<std::uint32_t> fz(static_cast<std::size_t>(fzRange), 0), zs(zRange * sRange, 0),
        z(zRange, 0), f(static_cast<std::size_t>(fzRange) / zRange, 0), sp(sRange, 0);
    for (std::size_t k = 0; k < range; ++k) {
        const std::uint32_t c = joint[k];
        if (c == 0) continue;
        // Undoes the key. With zRange 3 and sRange 4, f = 1, zp = 2 and sp = 3 make (1 * 3 + 2) *
        // 4 + 3 = 23; then a = 5 and b = 3, a % zRange gives back 2 and a / zRange gives 1.
        const std::size_t a = k / sRange, b = k % sRange;
        fz[a] += c;
        zs[(a % zRange) * sRange + b] += c;
        sp[b] += c;
    }
    for (std::size_t a = 0; a < fz.size(); ++a) {
        z[a % zRange] += fz[a];
        f[a / zRange] += fz[a];
    }
    // Reports how many states occur, in the order future, source, conditioning past; not the
    // radices, which may be larger.
    if (states != nullptr) {
        *states = {static_cast<int>(nonzero(f)), static_cast<int>(nonzero(sp)),
                   static_cast<int>(nonzero(z))};
    }
    const double points = static_cast<double>(n);
    // Order 1 would divide by 1 - q = 0 and takes the logarithmic form below. Counts can stand in
    // for probabilities because the powers of the number of points cancel in the ratio. This
    // branch returns without writing local or adding the Miller-Madow term.
    if (s.renyi != 1.0) {
        const double q = s.renyi;
        return std::log((powerSumOf(fz, q) / powerSumOf(z, q)) /
                        (powerSumOf(joint, q) / powerSumOf(zs, q))) /
               (1.0 - q);
    }
    std::vector<double> value(local != nullptr ? range : 0);
    double sum = 0.0;
    for (std::size_t k = 0; k < range; ++k) {
        const std::uint32_t c = joint[k];
        if (c == 0) continue;
        const std::size_t a = k / sRange, b = k % sRange;
        const double j = static_cast<double>(c);
        // The log ratio of p(f | zp, sp) to p(f | zp), in nats; the number of points cancels.
        // Counts j = 2, z = 4, zs = 2 and fz = 2 give log(8 / 4) = 0.693. No margin is 0, as each
        // includes the j points of this cell.
        const double v = std::log((j * static_cast<double>(z[a % zRange])) /
                                  (static_cast<double>(zs[(a % zRange) * sRange + b]) *
                                   static_cast<double>(fz[a])));
        if (local != nullptr) value[k] = v;
        sum += j * v;
    }
    double correction = 0.0;
    if (s.millerMadow) {
        // The estimate is H(f,zp) + H(zp,sp) - H(zp) - H(f,zp,sp), and each entropy is corrected
        // by (states - 1) / 2n; the ones cancel. State numbers 4, 6, 2 and 10 with 100 points give
        // -2 / 200 = -0.01.
        correction = (static_cast<double>(nonzero(fz)) + static_cast<double>(nonzero(zs)) -
                      static_cast<double>(nonzero(z)) - static_cast<double>(nonzero(joint))) /
                     (2.0 * points);
    }
    if (local != nullptr) {
        local->resize(n);
        // The correction goes to every point, so that the mean of the local values agrees with the
        // returned estimate up to rounding.
        for (std::size_t i = 0; i < n; ++i) (*local)[i] = value[key[i]] + correction;
    }
    return sum / points + correction;
}

}  // namespace

// Does the work that does not depend on the source once: the codes of target and conditions, the
// check for missing values and the size of the joint key. Each call of estimate then adds only a
// source.
DiscreteTarget::DiscreteTarget(const std::vector<Trial>& trials, const Layouts& layouts,
                               const PointTimes& times, const GeneralSettings& settings,
                               int threads)
    : l_(layouts), times_(times), s_(settings), codes_(std::make_unique<Codes>()) {
    const std::size_t nSeries = 2 + settings.conditions.size();
    codes_->series.resize(nSeries);
    codes_->view.assign(nSeries, nullptr);
    for (std::size_t c = 0; c < nSeries; ++c) {
        // The source is coded by estimate, from the trials given to it.
        if (c == 1) continue;
        codes_->series[c] = codeSeries(trials, static_cast<int>(c), threads);
        codes_->view[c] = &codes_->series[c];
    }
    const Layout z = Layouts::join({&l_.target, &l_.condition});
    checkPresent(l_.future, codes_->view, times_);
    checkPresent(z, codes_->view, times_);
    fzRange_ = rangeOf(z, codes_->view, rangeOf(l_.future, codes_->view, 1));
    // Beyond a table for any source: the states are needed whatever it is.
    if (!fitsTable(fzRange_, times_.t.size())) makeStates(threads);
}

// Defined here because Codes is complete only in this file, and destroying the unique_ptr needs
// the complete type.
DiscreteTarget::~DiscreteTarget() = default;

void DiscreteTarget::makeStates(int threads) const {
    // Fills f_, z_ and fz_ at most once, even if several threads call estimate on one object; the
    // others wait until they are ready.
    std::call_once(made_, [&] {
        f_ = codeSpace(l_.future, codes_->view, times_, threads);
        z_ = codeSpace(Layouts::join({&l_.target, &l_.condition}), codes_->view, times_,
                       threads);
        fz_ = pairStates(f_, z_, threads);
    });
}

// Takes only the source from trials; target and conditions keep the codes made by the constructor.
// The times of the points are applied to these trials too, so their number and lengths must suit
// them.
double DiscreteTarget::estimate(const std::vector<Trial>& trials, std::vector<double>* local,
                                std::vector<int>* states, int threads) const {
    const std::size_t n = static_cast<std::size_t>(times_.count());
    SeriesCodes source = codeSeries(trials, 1, threads);
    // A copy, so that the shared view is left alone and concurrent calls can each have their own
    // source. It points at a local object and must not outlive the call.
    CodeView view = codes_->view;
    view[1] = &source;
    checkPresent(l_.source, view, times_);
    const std::uint64_t spRange = rangeOf(l_.source, view, 1);
    // The order matters: spRange is known to be nonzero before the division, and the product is
    // known to fit in 64 bits before it is formed.
    if (fitsTable(fzRange_, n) && spRange != 0 &&
        fzRange_ <= std::numeric_limits<std::uint64_t>::max() / spRange &&
        fitsTable(fzRange_ * spRange, n)) {
        return byTable(l_, view, times_, s_, fzRange_, spRange, local, states, threads);
    }
    makeStates(threads);
    const States sp = codeSpace(l_.source, view, times_, threads);
    const States zs = pairStates(z_, sp, threads);
    // Pairing (f, zp) with sp orders the joint states just as byTable orders its keys, so both add
    // the same terms in the same order.
    const States fzs = pairStates(fz_, sp, threads);
    if (states != nullptr) {
        *states = {static_cast<int>(f_.states), static_cast<int>(sp.states),
                   static_cast<int>(z_.states)};
    }
    const double points = static_cast<double>(n);
    if (s_.renyi != 1.0) {
        const double q = s_.renyi;
        return std::log((powerSum(fz_, q) / powerSum(z_, q)) /
                        (powerSum(fzs, q) / powerSum(zs, q))) /
               (1.0 - q);
    }
    // The value of each joint state, from a point of it (the first).
    std::vector<std::uint32_t> first(fzs.states, kMissing);
    for (std::size_t i = 0; i < n; ++i) {
        // Any point of a joint state would do, as they all share the same z_, zs and fz_ states;
        // the first is kept.
        if (first[fzs.id[i]] == kMissing) first[fzs.id[i]] = static_cast<std::uint32_t>(i);
    }
    std::vector<double> value(fzs.states);
    double sum = 0.0;
    for (std::uint32_t j = 0; j < fzs.states; ++j) {
        const std::size_t i = first[j];
        const double joint = static_cast<double>(fzs.count[j]);
        // Same expression as in byTable, operation for operation; a rearrangement in one place
        // only could make the last bits of the two differ.
        value[j] = std::log((joint * static_cast<double>(z_.count[z_.id[i]])) /
                            (static_cast<double>(zs.count[zs.id[i]]) *
                             static_cast<double>(fz_.count[fz_.id[i]])));
        sum += joint * value[j];
    }
    double correction = 0.0;
    if (s_.millerMadow) {
        // Dense states all occur, so their numbers serve directly where byTable has to count
        // nonzero cells.
        correction = (static_cast<double>(fz_.states) + static_cast<double>(zs.states) -
                      static_cast<double>(z_.states) - static_cast<double>(fzs.states)) /
                     (2.0 * points);
    }
    if (local != nullptr) {
        local->resize(n);
        for (std::size_t i = 0; i < n; ++i) (*local)[i] = value[fzs.id[i]] + correction;
    }
    return sum / points + correction;
}

}  // namespace discrete
