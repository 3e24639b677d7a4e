// The points of the general estimation (general_points.h).
#include "fp_contract.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "general_points.h"
#include "interrupts.h"
#include "parallel_pass.h"

namespace general_points {

// Turns the settings into lists of coordinates, finds the times at which those coordinates lie
// inside a trial, and copies the series values into point arrays. The order is layoutsOf, then
// pointTimes with a layout and its reach, then fill with the times found. A coordinate is a pair
// of series and step back, which seriesOf and the subtraction t - back resolve to one value in
// both later steps. The remaining helpers exchange the source of the trials, test values for
// finiteness and compare two sets of times.
void checkAtLeast(int value, int least, const char* name) {
    if (value < least) {
        throw std::invalid_argument(std::string(name) + " must be at least " +
                                    std::to_string(least));
    }
}

// The past values of one series: most recent first.
void appendPast(Layout& layout, int series, const PastValues& past) {
    // history: checked by checkGeneralLimits (below the longest trial's length).
    for (std::int64_t m = 0; m < past.history; ++m) {
        // Lag 1 starts at back 0, the value at t itself. With history 3, delay 2 and lag 1 the
        // backs are 0, 2 and 4; lag 3 shifts them to 2, 4 and 6. The 64-bit product keeps a large
        // delay from overflowing an int.
        layout.push_back({series, static_cast<std::int64_t>(past.lag) - 1 +
                                      m * static_cast<std::int64_t>(past.delay)});
    }
}

Layouts layoutsOf(const GeneralSettings& s) {
    checkAtLeast(s.target.history, 1, "embedding");
    checkAtLeast(s.target.delay, 1, "target_delay");
    checkAtLeast(s.source.history, 1, "source_embedding");
    checkAtLeast(s.source.delay, 1, "source_delay");
    checkAtLeast(s.source.lag, 1, "lag");
    for (const PastValues& c : s.conditions) {
        checkAtLeast(c.history, 1, "condition_embedding");
        checkAtLeast(c.delay, 1, "condition_delay");
        checkAtLeast(c.lag, 1, "condition_lag");
    }
    // A point has more coordinates than it could hold in an int only when no
    // series is long enough to give one, but the spaces are not even laid out then.
    std::int64_t dims = 1 + static_cast<std::int64_t>(s.target.history) + s.source.history;
    for (const PastValues& c : s.conditions) dims += c.history;
    if (dims > INT_MAX - 2) throw std::invalid_argument("embedding too large");

    Layouts l;
    PastValues target = s.target;
    // The target's own lag setting is ignored: its past starts at t, one step before the future
    // value at back -1.
    target.lag = 1;
    appendPast(l.target, 0, target);
    appendPast(l.source, 1, s.source);
    for (std::size_t c = 0; c < s.conditions.size(); ++c) {
        // The offset of 2 must match seriesOf, which subtracts it again.
        appendPast(l.condition, 2 + static_cast<int>(c), s.conditions[c]);
    }
    for (const Layout* part : {&l.target, &l.source, &l.condition}) {
        for (const Coordinate& c : *part) l.reach = std::max(l.reach, c.back);
    }
    return l;
}

const double* seriesOf(const Trial& trial, int series) {
    if (series == 0) return trial.target;
    if (series == 1) return trial.source;
    return trial.conditions[static_cast<std::size_t>(series - 2)];
}

// Reach must be at least the largest back in the layout, or the NaN test would read before the
// start of a trial.
PointTimes pointTimes(const std::vector<Trial>& trials, const Layout& all, std::int64_t reach,
                      bool omitMissing) {
    PointTimes p;
    std::int64_t total = 0;
    for (const Trial& trial : trials) {
        // The future value sits at t + 1, so the last usable t is length - 2. Length 10 with reach
        // 4 gives t = 4 to 8, five points; a trial shorter than reach + 2 gives none.
        const std::int64_t last = static_cast<std::int64_t>(trial.length) - 2;
        if (last >= reach) total += last - reach + 1;
    }
    // Counted before any NaN is left out, so a series can be refused although fewer points would
    // remain. The cap keeps count() within an int.
    if (total > static_cast<std::int64_t>(INT_MAX) - 1) {
        throw std::invalid_argument("series too long: at most 2147483646 points");
    }
    p.trial.reserve(static_cast<std::size_t>(total));  // bounded by the data's size
    p.t.reserve(static_cast<std::size_t>(total));
    std::size_t visited = 0;
    for (std::size_t r = 0; r < trials.size(); ++r) {
        const Trial& trial = trials[r];
        const std::int64_t last = static_cast<std::int64_t>(trial.length) - 2;
        for (std::int64_t t = reach; t <= last; ++t) {
            // Counts on across trials, so many short trials do not poll at each one's start.
            pollAt(visited++);
            bool missing = false;
            for (std::size_t c = 0; omitMissing && !missing && c < all.size(); ++c) {
                // Only NaN drops a point; an infinite value stays.
                missing = std::isnan(seriesOf(trial, all[c].series)[t - all[c].back]);
            }
            if (missing) continue;
            p.trial.push_back(static_cast<int>(r));
            p.t.push_back(static_cast<int>(t));
        }
    }
    return p;
}

// Fills pts (allocated here) with the points of the layout.
void fill(double**& pts, const Layout& layout, const std::vector<Trial>& trials,
          const PointTimes& times, int threads) {
    const int n = times.count();
    const int dim = static_cast<int>(layout.size());
    pts = annAllocPts(n, dim);  // points x coordinates: checked by checkGeneralLimits
    // The caller's pointer is already set before the pass, so an owner such as PointArray can
    // release the rows if the pass throws. Each step writes row i alone.
    double** const out = pts;
    parallelPass(static_cast<std::size_t>(n), kPollInterval, threads,
                 [&](std::size_t first, std::size_t last, int) {
                     for (std::size_t i = first; i < last; ++i) {
                         const Trial& trial = trials[static_cast<std::size_t>(times.trial[i])];
                         const std::int64_t t = times.t[i];
                         double* p = out[i];
                         for (int c = 0; c < dim; ++c) {
                             p[c] = seriesOf(trial, layout[c].series)[t - layout[c].back];
                         }
                     }
                 });
}

std::vector<Trial> withSource(const std::vector<Trial>& trials,
                              const std::vector<const double*>& source) {
    std::vector<Trial> out = trials;
    // Needs one source per trial, in trial order; the sizes are not compared.
    for (std::size_t r = 0; r < out.size(); ++r) out[r].source = source[r];
    return out;
}

bool allFinite(const double* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) return false;
    }
    return true;
}

bool sameTimes(const PointTimes& a, const PointTimes& b) {
    // Both vectors matter, since the same t can occur in several trials.
    return a.trial == b.trial && a.t == b.t;
}

}  // namespace general_points
