// The general estimation (general.h): checks the settings, lays out the
// coordinates of the points of every space, collects the points of all trials
// (leaving out those that touch a NaN when asked), fills the spaces and runs
// the chosen estimator on them.
//
// The spaces of "MI_diff" and "Correlation" are those of compute_TE with the
// source past in place of the one source value: XKY (future, target past,
// source past), KY (target past, source past), XK (future, target past) and
// K (target past), with the coordinates in the order compute_TE fills them. So
// where every history, delay and lag is 1 the points, and with them the trees,
// the tied neighbours and the estimates, are the very same.
#include "fp_contract.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "general.h"
#include "ksg.h"
#include "te.h"

namespace {

enum class Method { MIDiff, Correlation, KSG };

Method methodOf(const std::string& name) {
    if (name == "MI_diff" || name == "mi_diff") return Method::MIDiff;
    if (name == "Correlation" || name == "correlation") return Method::Correlation;
    if (name == "KSG" || name == "ksg") return Method::KSG;
    throw std::invalid_argument(
        "Method not specified correctly. Please choose one of the following. "
        "(\"MI_diff\", \"Correlation\", \"KSG\")");
}

// One coordinate of a point at time t: series[t - back] of the target (0), the
// source (1) or condition c (2 + c). The future value is the target's at back -1.
struct Coordinate {
    int series;
    std::int64_t back;
};
using Layout = std::vector<Coordinate>;

void checkAtLeast(int value, int least, const char* name) {
    if (value < least) {
        throw std::invalid_argument(std::string(name) + " must be at least " +
                                    std::to_string(least));
    }
}

// The past values of one series: most recent first.
void appendPast(Layout& layout, int series, const PastValues& past) {
    for (std::int64_t m = 0; m < past.history; ++m) {
        layout.push_back({series, static_cast<std::int64_t>(past.lag) - 1 +
                                      m * static_cast<std::int64_t>(past.delay)});
    }
}

// The coordinates of each space of an estimation.
struct Layouts {
    Layout future{{0, -1}};
    Layout target;     // the target past
    Layout source;     // the source past
    Layout condition;  // every condition's past, in the order of the conditions
    std::int64_t reach = 0;  // the farthest step back of any coordinate

    static Layout join(std::initializer_list<const Layout*> parts) {
        Layout all;
        for (const Layout* p : parts) all.insert(all.end(), p->begin(), p->end());
        return all;
    }
};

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
    target.lag = 1;
    appendPast(l.target, 0, target);
    appendPast(l.source, 1, s.source);
    for (std::size_t c = 0; c < s.conditions.size(); ++c) {
        appendPast(l.condition, 2 + static_cast<int>(c), s.conditions[c]);
    }
    for (const Layout* part : {&l.target, &l.source, &l.condition}) {
        for (const Coordinate& c : *part) l.reach = std::max(l.reach, c.back);
    }
    return l;
}

// The points of all trials: the trial and the time t of each, in trial order,
// then time order.
struct PointTimes {
    std::vector<int> trial;
    std::vector<int> t;
    int count() const { return static_cast<int>(t.size()); }
};

const double* seriesOf(const Trial& trial, int series) {
    if (series == 0) return trial.target;
    if (series == 1) return trial.source;
    return trial.conditions[static_cast<std::size_t>(series - 2)];
}

PointTimes pointTimes(const std::vector<Trial>& trials, const Layout& all, std::int64_t reach,
                      bool omitMissing) {
    PointTimes p;
    std::int64_t total = 0;
    for (const Trial& trial : trials) {
        const std::int64_t last = static_cast<std::int64_t>(trial.length) - 2;
        if (last >= reach) total += last - reach + 1;
    }
    if (total > static_cast<std::int64_t>(INT_MAX) - 1) {
        throw std::invalid_argument("series too long: at most 2147483646 points");
    }
    p.trial.reserve(static_cast<std::size_t>(total));
    p.t.reserve(static_cast<std::size_t>(total));
    std::size_t visited = 0;
    for (std::size_t r = 0; r < trials.size(); ++r) {
        const Trial& trial = trials[r];
        const std::int64_t last = static_cast<std::int64_t>(trial.length) - 2;
        for (std::int64_t t = reach; t <= last; ++t) {
            pollAt(visited++);
            bool missing = false;
            for (std::size_t c = 0; omitMissing && !missing && c < all.size(); ++c) {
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
          const PointTimes& times) {
    const int n = times.count();
    const int dim = static_cast<int>(layout.size());
    pts = annAllocPts(n, dim);
    for (int i = 0; i < n; ++i) {
        pollAt(static_cast<std::size_t>(i));
        const Trial& trial = trials[static_cast<std::size_t>(times.trial[i])];
        const std::int64_t t = times.t[i];
        double* p = pts[i];
        for (int c = 0; c < dim; ++c) p[c] = seriesOf(trial, layout[c].series)[t - layout[c].back];
    }
}

// The arrays of the "KSG" spaces, released (with the library's shared state)
// however the estimation ends.
struct KsgArrays {
    double** joint = nullptr;
    double** fz = nullptr;
    double** sz = nullptr;
    double** z = nullptr;
    KsgArrays() = default;
    KsgArrays(const KsgArrays&) = delete;
    KsgArrays& operator=(const KsgArrays&) = delete;
    ~KsgArrays() {
        annDeallocPts(joint);
        annDeallocPts(fz);
        annDeallocPts(sz);
        annDeallocPts(z);
        annClose();
    }
};

void checkTrials(const std::vector<Trial>& trials, const GeneralSettings& s) {
    for (const Trial& trial : trials) {
        if (trial.conditions.size() != s.conditions.size()) {
            throw std::invalid_argument(
                "every trial must have one series for each condition");
        }
        if (trial.length > 0 &&
            (trial.target == nullptr || trial.source == nullptr)) {
            throw std::invalid_argument("a trial is missing its target or source series");
        }
        for (const double* c : trial.conditions) {
            if (trial.length > 0 && c == nullptr) {
                throw std::invalid_argument("a trial is missing a condition series");
            }
        }
    }
}

}  // namespace

GeneralResult estimateGeneral(const std::vector<Trial>& trials, const GeneralSettings& s) {
    const Method method = methodOf(s.method);
    if (method != Method::KSG && !s.conditions.empty()) {
        throw std::invalid_argument("Conditions apply to the method \"KSG\" only.");
    }
    checkAtLeast(s.theiler, 0, "theiler");
    if (method != Method::KSG && s.theiler > 0) {
        throw std::invalid_argument("A Theiler window applies to the method \"KSG\" only.");
    }
    if (method == Method::Correlation && s.local) {
        throw std::invalid_argument(
            "Local values are given by the methods \"KSG\" and \"MI_diff\" only.");
    }
    checkTrials(trials, s);
    const Layouts l = layoutsOf(s);
    const Layout all = Layouts::join({&l.future, &l.target, &l.source, &l.condition});
    const PointTimes times = pointTimes(trials, all, l.reach, s.omitMissing);
    const int n = times.count();

    GeneralResult result;
    result.nPoints = n;
    std::vector<double>* local = s.local ? &result.local : nullptr;
    if (s.local) {
        result.trial = times.trial;
        result.time.resize(times.t.size());
        for (std::size_t i = 0; i < times.t.size(); ++i) result.time[i] = times.t[i] + 1;
    }
    if (n == 0) {
        // The mean over no points, as compute_TE gives it, after the same check of
        // k (which "Correlation" at a radius given does not use).
        const bool usesK = method != Method::Correlation || s.epsDistance == -1.0;
        if (usesK && s.k < 1) throw std::invalid_argument("k must be at least 1");
        // Divided at run time, as compute_TE's sums are: the NaN of the machine's
        // division, where a constant would be folded into another.
        volatile double none = 0.0;
        result.estimate = none / none;
        if (local != nullptr) local->clear();
        return result;
    }

    if (method == Method::KSG) {
        const Layout Z = Layouts::join({&l.target, &l.condition});
        KsgArrays a;
        fill(a.joint, Layouts::join({&l.future, &l.source, &Z}), trials, times);
        fill(a.fz, Layouts::join({&l.future, &Z}), trials, times);
        fill(a.sz, Layouts::join({&l.source, &Z}), trials, times);
        fill(a.z, Z, trials, times);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < static_cast<int>(all.size()); ++c) {
                if (!std::isfinite(a.joint[i][c])) {
                    throw std::invalid_argument(
                        "\"KSG\" needs finite values: a point has a missing or infinite "
                        "coordinate.");
                }
            }
        }
        // Trials are apart by more than the window: no point of one is within
        // the window of a point of another.
        std::vector<std::int64_t> key(static_cast<std::size_t>(n));
        std::vector<std::int64_t> offset(trials.size(), 0);
        for (std::size_t r = 1; r < trials.size(); ++r) {
            offset[r] = offset[r - 1] + static_cast<std::int64_t>(trials[r - 1].length) +
                        s.theiler + 1;
        }
        for (int i = 0; i < n; ++i) key[i] = offset[times.trial[i]] + times.t[i];
        KsgInput in;
        in.joint = a.joint;
        in.jointDim = static_cast<int>(1 + l.source.size() + Z.size());
        in.fz = a.fz;
        in.fzDim = static_cast<int>(1 + Z.size());
        in.sz = a.sz;
        in.szDim = static_cast<int>(l.source.size() + Z.size());
        in.z = a.z;
        in.zDim = static_cast<int>(Z.size());
        in.nPts = n;
        in.key = key.data();
        in.theiler = s.theiler;
        result.estimate = ksgEstimate(in, s.k, local);
        return result;
    }

    SpaceOwner o;
    fill(o.XKYpts, Layouts::join({&l.future, &l.target, &l.source}), trials, times);
    fill(o.KYpts, Layouts::join({&l.target, &l.source}), trials, times);
    fill(o.XKpts, Layouts::join({&l.future, &l.target}), trials, times);
    fill(o.Kpts, l.target, trials, times);
    const int kh = static_cast<int>(l.target.size());
    const int sh = static_cast<int>(l.source.size());
    if (s.safetyCheck) {
        const SpaceToCheck spaces[4] = {
            {o.XKYpts, 1 + kh + sh}, {o.KYpts, kh + sh}, {o.XKpts, 1 + kh}, {o.Kpts, kh}};
        std::vector<double> future(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) future[i] = o.XKpts[i][0];
        checkDistinctPoints(spaces, future.data(), n, n);
    }
    // Declared after o, so that a tree built here goes before the arrays and annClose.
    Space XKY(o.XKYpts, n, 1 + kh + sh), KY(o.KYpts, n, kh + sh);
    Space XK(o.XKpts, n, 1 + kh), K(o.Kpts, n, kh);
    if (method == Method::MIDiff) {
        result.estimate = miDifferenceOfPoints(n, s.k, XKY, KY, XK, K, local);
    } else {
        double eps = s.epsDistance;
        if (eps == -1.0) eps = averageKthDistance(n, s.k, XKY);
        result.estimate = correlationSum(n, XKY, KY, XK, K, eps);
    }
    return result;
}
