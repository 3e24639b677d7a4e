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

constexpr std::uint32_t kMissing = std::numeric_limits<std::uint32_t>::max();

// The dense codes of one series' values in each trial (kMissing for NaN).
struct SeriesCodes {
    std::vector<std::vector<std::uint32_t>> trial;
    std::uint32_t states = 1;
    bool missing = false;
};

// Whole numbers within this span are coded through a table of the span;
// other values by sorting.
constexpr double kTableSpan = 1 << 24;

SeriesCodes codeSeries(const std::vector<Trial>& trials, int series) {
    SeriesCodes out;
    out.trial.resize(trials.size());
    bool whole = true;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    std::size_t visited = 0;
    for (const Trial& t : trials) {
        const double* v = seriesOf(t, series);
        for (std::size_t i = 0; i < t.length; ++i) {
            pollAt(visited++);
            const double x = v[i];
            if (std::isnan(x)) {
                out.missing = true;
                continue;
            }
            if (whole && (std::fabs(x) > 2147483647.0 || x != std::floor(x))) whole = false;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    if (!(lo <= hi)) return out;  // no value: every code is missing
    std::vector<std::uint32_t> table;
    std::vector<double> distinct;
    if (whole && hi - lo < kTableSpan) {
        table.assign(static_cast<std::size_t>(hi - lo) + 1, 0);
        for (const Trial& t : trials) {
            const double* v = seriesOf(t, series);
            for (std::size_t i = 0; i < t.length; ++i) {
                if (!std::isnan(v[i])) table[static_cast<std::size_t>(v[i] - lo)] = 1;
            }
        }
        std::uint32_t next = 0;
        for (std::uint32_t& c : table) c = c != 0 ? next++ : 0;
        out.states = next;
    } else {
        for (const Trial& t : trials) {
            const double* v = seriesOf(t, series);
            for (std::size_t i = 0; i < t.length; ++i) {
                if (!std::isnan(v[i])) distinct.push_back(v[i]);
            }
        }
        std::sort(distinct.begin(), distinct.end());
        // -0 and 0 are equal, so one symbol.
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        out.states = static_cast<std::uint32_t>(distinct.size());
    }
    for (std::size_t r = 0; r < trials.size(); ++r) {
        const double* v = seriesOf(trials[r], series);
        std::vector<std::uint32_t>& codes = out.trial[r];
        codes.resize(trials[r].length);
        for (std::size_t i = 0; i < trials[r].length; ++i) {
            pollAt(visited++);
            const double x = v[i];
            if (std::isnan(x)) {
                codes[i] = kMissing;
            } else if (!table.empty()) {
                codes[i] = table[static_cast<std::size_t>(x - lo)];
            } else {
                codes[i] = static_cast<std::uint32_t>(
                    std::lower_bound(distinct.begin(), distinct.end(), x) - distinct.begin());
            }
        }
    }
    return out;
}

// The codes of the series, by series index (0 the target, 1 the source, 2 + c
// condition c); null where a series is not coded.
using Codes = std::vector<const SeriesCodes*>;

const char* const kMissingValue =
    "\"discrete\" needs a value at every coordinate of a point: a point has a missing value "
    "(leave such points out with na = \"omit_points\").";

// The states of the points in the space of `layout`.
States codeSpace(const Layout& layout, const Codes& codes, const PointTimes& times, int threads) {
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
                key[i] = key[i] * radix + code;
            }
        });
        range *= radix;
    }
    return denseStates(key, range, threads);
}

// The states of the pairs (a, b) of every point.
States pairStates(const States& a, const States& b, int threads) {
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

States denseStates(const std::vector<std::uint64_t>& keys, std::uint64_t range, int threads) {
    const std::size_t n = keys.size();
    States out;
    out.id.resize(n);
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
    for (std::size_t i = 0; i < n; ++i) ++out.count[out.id[i]];
    return out;
}

namespace {

// The codes of the series of the layouts that trials give, the source's
// (series 1) only if withSource.
struct OwnedCodes {
    std::vector<SeriesCodes> series;
    Codes view;
};

void addCodes(OwnedCodes& o, const std::vector<Trial>& trials, int series) {
    o.series[static_cast<std::size_t>(series)] = codeSeries(trials, series);
    o.view[static_cast<std::size_t>(series)] = &o.series[static_cast<std::size_t>(series)];
}

}  // namespace

DiscreteTarget::DiscreteTarget(const std::vector<Trial>& trials, const Layouts& layouts,
                               const PointTimes& times, const GeneralSettings& settings,
                               int threads)
    : l_(layouts), times_(times), s_(settings) {
    OwnedCodes codes;
    const std::size_t nSeries = 2 + settings.conditions.size();
    codes.series.resize(nSeries);
    codes.view.assign(nSeries, nullptr);
    addCodes(codes, trials, 0);
    for (std::size_t c = 0; c < settings.conditions.size(); ++c) {
        addCodes(codes, trials, 2 + static_cast<int>(c));
    }
    f_ = codeSpace(l_.future, codes.view, times_, threads);
    z_ = codeSpace(Layouts::join({&l_.target, &l_.condition}), codes.view, times_, threads);
    fz_ = pairStates(f_, z_, threads);
}

double DiscreteTarget::estimate(const std::vector<Trial>& trials, std::vector<double>* local,
                                std::vector<int>* states, int threads) const {
    const std::size_t n = static_cast<std::size_t>(times_.count());
    OwnedCodes codes;
    codes.series.resize(2);
    codes.view.assign(2, nullptr);
    addCodes(codes, trials, 1);
    const States sp = codeSpace(l_.source, codes.view, times_, threads);
    const States zs = pairStates(z_, sp, threads);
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
        if (first[fzs.id[i]] == kMissing) first[fzs.id[i]] = static_cast<std::uint32_t>(i);
    }
    std::vector<double> value(fzs.states);
    double sum = 0.0;
    for (std::uint32_t j = 0; j < fzs.states; ++j) {
        const std::size_t i = first[j];
        const double joint = static_cast<double>(fzs.count[j]);
        value[j] = std::log((joint * static_cast<double>(z_.count[z_.id[i]])) /
                            (static_cast<double>(zs.count[zs.id[i]]) *
                             static_cast<double>(fz_.count[fz_.id[i]])));
        sum += joint * value[j];
    }
    double correction = 0.0;
    if (s_.millerMadow) {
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
