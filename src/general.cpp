// The general estimation (general.h): checks the settings, has the points of
// every space laid out, collected from all trials (leaving out those that
// touch a NaN when asked) and filled (general_points.h), and runs the chosen
// estimator on them, for one source or many (source_batches.h).
//
// The spaces of "MI_diff" and "Correlation" are those of compute_TE with the
// source past in place of the one source value: XKY (future, target past,
// source past), KY (target past, source past), XK (future, target past) and
// K (target past), with the coordinates in the order compute_TE fills them. So
// where every history, delay and lag is 1 the points, and with them the trees,
// the tied neighbours and the estimates, are the very same.
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "discrete.h"
#include "gaussian.h"
#include "general.h"
#include "general_limits.h"
#include "general_points.h"
#include "ksg.h"
#include "ksg_sorted_lists.h"
#include "source_batches.h"
#include "te.h"
#include "estimators.h"

namespace {

using namespace general_points;

enum class Method { MIDiff, Correlation, KSG, Discrete, Gaussian };

Method methodOf(const std::string& name) {
    if (name == "MI_diff" || name == "mi_diff") return Method::MIDiff;
    if (name == "Correlation" || name == "correlation") return Method::Correlation;
    if (name == "KSG" || name == "ksg") return Method::KSG;
    if (name == "discrete") return Method::Discrete;
    if (name == "Gaussian" || name == "gaussian") return Method::Gaussian;
    throw std::invalid_argument(
        "Method not specified correctly. Please choose one of the following. "
        "(\"MI_diff\", \"Correlation\", \"KSG\", \"discrete\", \"Gaussian\")");
}

// Releases the library's shared state when the estimation ends; declared
// before every array and tree, so that it goes after them.
struct LibraryState {
    LibraryState() = default;
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;
    ~LibraryState() { annClose(); }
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

// Beyond some hundreds, threads only cost: the passes have no more to share.
int threadsOf(const GeneralSettings& s) { return std::min(std::max(1, s.threads), 256); }

// The settings of "discrete": the Renyi order and the bias correction.
void checkDiscreteSettings(Method method, const GeneralSettings& s) {
    if (!(s.renyi > 0.0) || !std::isfinite(s.renyi)) {
        throw std::invalid_argument("renyi must be a positive number");
    }
    if (method != Method::Discrete && (s.renyi != 1.0 || s.millerMadow)) {
        throw std::invalid_argument(
            "A Renyi order and a bias correction apply to the method \"discrete\" only.");
    }
    if (s.renyi != 1.0 && s.millerMadow) {
        throw std::invalid_argument(
            "The Miller-Madow correction applies to the Shannon estimate (renyi 1) only.");
    }
    if (s.renyi != 1.0 && s.local) {
        throw std::invalid_argument(
            "Local values are given by the Shannon estimate (renyi 1) only.");
    }
}

// The refusals of settings that come before anything else, in their order.
Method checkedMethod(const GeneralSettings& s) {
    const Method method = methodOf(s.method);
    const bool original = method == Method::MIDiff || method == Method::Correlation;
    if (original && !s.conditions.empty()) {
        throw std::invalid_argument(
            "Conditions apply to the methods \"KSG\", \"discrete\" and \"Gaussian\" only.");
    }
    checkAtLeast(s.theiler, 0, "theiler");
    if (method != Method::KSG && s.theiler > 0) {
        throw std::invalid_argument("A Theiler window applies to the method \"KSG\" only.");
    }
    if (method == Method::Correlation && s.local) {
        throw std::invalid_argument(
            "Local values are given by the methods \"KSG\", \"MI_diff\", \"discrete\" and "
            "\"Gaussian\" only.");
    }
    checkDiscreteSettings(method, s);
    return method;
}

// The estimate over no points, as compute_TE gives it, after the same check of
// k (which "Correlation" at a radius given does not use).
double estimateOfNoPoints(Method method, const GeneralSettings& s) {
    const bool usesK = method == Method::MIDiff || method == Method::KSG ||
                       (method == Method::Correlation && s.epsDistance == -1.0);
    if (usesK && s.k < 1) throw std::invalid_argument("k must be at least 1");
    // Divided at run time, as compute_TE's sums are: the NaN of the machine's
    // division, where a constant would be folded into another.
    volatile double none = 0.0;
    return none / none;
}

// One estimation of several sources with one target: the sources `which`
// (indices into sources), whose points are all at `times`.
struct Group {
    const std::vector<Trial>& trials;  // the target and the conditions
    const std::vector<std::vector<const double*>>& sources;
    const std::vector<std::size_t>& which;
    const PointTimes& times;
    const GeneralSettings& s;
    Method method;
    const Layouts& l;
    std::vector<Outcome>& out;
    std::vector<double>* local;  // for which[0], unless null
    std::vector<int>* states;    // "discrete": for which[0], unless null
};

// Whether the sources of the group may run side by side (source_batches.h):
// not where a value that is not finite (or a visit limit, or a radius that is
// not finite) sends a query to a designed tree.
bool mayShareThreads(const Group& g) {
    if (ANNmaxPtsVisited != 0) return false;
    if (g.method == Method::Correlation && g.s.epsDistance != -1.0 &&
        !std::isfinite(g.s.epsDistance)) {
        return false;
    }
    for (const Trial& trial : g.trials) {
        if (!allFinite(trial.target, trial.length)) return false;
        for (const double* c : trial.conditions) {
            if (!allFinite(c, trial.length)) return false;
        }
    }
    for (std::size_t j : g.which) {
        for (std::size_t r = 0; r < g.trials.size(); ++r) {
            if (!allFinite(g.sources[j][r], g.trials[r].length)) return false;
        }
    }
    return true;
}

// The split of the threads among batches of `per` sources of the group.
ThreadSplit splitOf(const Group& g, std::size_t per) {
    const std::size_t batches = (g.which.size() + per - 1) / per;
    const std::int64_t coordinates = static_cast<std::int64_t>(
        1 + 2 * (g.l.target.size() + g.l.source.size() + g.l.condition.size()));
    return splitThreads(batches, threadsOf(g.s), g.times.count(), coordinates,
                        [&] { return mayShareThreads(g); });
}

// Runs one(q, threads) for every source q of the group, side by side as
// splitOf allows, and keeps each outcome. Only the first failure in the order
// of the sources is reported, so a source after one that failed is not
// estimated. An interrupt ends them all.
template <class One>
void forEachSource(const Group& g, One one) {
    FirstFailure failed(g.which.size());
    forEachBatch(g.which.size(), 1, splitOf(g, 1), failed,
                 [&](std::size_t q, std::size_t, int each) {
        Outcome& o = g.out[g.which[q]];
        try {
            o.estimate = one(q, each);
        } catch (const Interrupted&) {
            throw;
        } catch (...) {
            o.error = std::current_exception();
            failed.record(q);
        }
    });
}

// "KSG" on the sorted lists of the target: the sources a few at a time
// (KsgSortedTarget::kSourcesAtOnce, which share each pass over the lists),
// those few side by side on the threads as forEachSource runs sources. The
// joint space's coordinates are the target's, which the lists were made of
// only if finite, and the source past's, checked here. Only the first failure
// in the order of the sources is reported, so a few after one that failed are
// not estimated.
void estimateOnSortedLists(const Group& g, const KsgSortedTarget& sorted, const char* notFinite) {
    const std::size_t count = g.which.size();
    const std::size_t per = KsgSortedTarget::kSourcesAtOnce;
    const int dim = static_cast<int>(g.l.source.size());
    const std::size_t size = static_cast<std::size_t>(g.times.count()) * dim;
    FirstFailure firstFailed(count);
    const auto failed = [&](std::size_t q, std::exception_ptr e) {
        g.out[g.which[q]].error = e;
        firstFailed.record(q);
    };
    forEachBatch(count, per, splitOf(g, per), firstFailed,
                 [&](std::size_t from, std::size_t to, int each) {
        std::vector<PointArray> pts(to - from);
        std::vector<double* const*> ready;
        std::vector<std::size_t> readyAt;
        for (std::size_t q = from; q < to; ++q) {
            const std::vector<Trial> trials = withSource(g.trials, g.sources[g.which[q]]);
            double**& p = pts[q - from].pts;
            fill(p, g.l.source, trials, g.times, each);
            if (!allFinite(p[0], size)) {
                failed(q, std::make_exception_ptr(std::invalid_argument(notFinite)));
                continue;
            }
            ready.push_back(p);
            readyAt.push_back(q);
        }
        if (ready.empty()) return;
        const bool local = g.local != nullptr && readyAt[0] == 0;
        std::vector<std::vector<double>> values;
        try {
            const std::vector<double> e =
                sorted.estimate(ready, dim, g.s.k, local ? &values : nullptr, each);
            for (std::size_t m = 0; m < e.size(); ++m) {
                g.out[g.which[readyAt[m]]].estimate = e[m];
            }
            if (local) *g.local = std::move(values[0]);
        } catch (const Interrupted&) {
            throw;
        } catch (...) {
            for (std::size_t q : readyAt) failed(q, std::current_exception());
        }
    });
}

void estimateKsg(const Group& g) {
    const GeneralSettings& s = g.s;
    const Layouts& l = g.l;
    const int n = g.times.count();
    const int threads = threadsOf(s);
    const Layout Z = Layouts::join({&l.target, &l.condition});
    const Layout joint = Layouts::join({&l.future, &l.source, &Z});
    const Layout sz = Layouts::join({&l.source, &Z});
    LibraryState library;
    PointArray fz, z;
    fill(fz.pts, Layouts::join({&l.future, &Z}), g.trials, g.times, threads);
    fill(z.pts, Z, g.trials, g.times, threads);
    // Trials are apart by more than the window: no point of one is within
    // the window of a point of another.
    std::vector<std::int64_t> key(static_cast<std::size_t>(n));
    std::vector<std::int64_t> offset(g.trials.size(), 0);
    for (std::size_t r = 1; r < g.trials.size(); ++r) {
        offset[r] = offset[r - 1] + static_cast<std::int64_t>(g.trials[r - 1].length) +
                    s.theiler + 1;
    }
    for (int i = 0; i < n; ++i) key[i] = offset[g.times.trial[i]] + g.times.t[i];
    KsgInput base;
    base.joint = nullptr;
    base.jointDim = static_cast<int>(joint.size());
    base.fz = fz.pts;
    base.fzDim = static_cast<int>(1 + Z.size());
    base.sz = nullptr;
    base.szDim = static_cast<int>(sz.size());
    base.z = z.pts;
    base.zDim = static_cast<int>(Z.size());
    base.nPts = n;
    base.key = key.data();
    base.theiler = s.theiler;
    base.threads = threads;
    const std::exception_ptr refused = sharedStep([&] { ksgCheck(base, s.k); });
    const char* const notFinite =
        "\"KSG\" needs finite values: a point has a missing or infinite coordinate.";
    // Many sources on few points: every point's neighbours in fz and z
    // sorted once, so that a source needs no tree of its own. The sorting
    // costs as much as some tens of estimates on the trees, and the lists
    // grow as the square of the points: hence the many sources, and one for
    // every 16 points.
    std::unique_ptr<KsgSortedTarget> sorted;
    if (!refused && g.which.size() >= 16 &&
        g.which.size() * 16 >= static_cast<std::size_t>(n) && KsgSortedTarget::fits(n) &&
        allFinite(fz.pts[0], static_cast<std::size_t>(n) * base.fzDim)) {
        sorted = std::make_unique<KsgSortedTarget>(base);
    }
    // Otherwise the trees of fz and z serve every source; for one source they
    // are built one at a time, as its passes need them, which keeps the peak
    // lower.
    std::unique_ptr<KsgTargetTrees> trees;
    if (!refused && !sorted && g.which.size() > 1) trees = std::make_unique<KsgTargetTrees>(base);

    if (sorted) return estimateOnSortedLists(g, *sorted, notFinite);

    forEachSource(g, [&](std::size_t q, int each) {
        const std::vector<Trial> trials = withSource(g.trials, g.sources[g.which[q]]);
        PointArray jointPts, szPts;
        fill(jointPts.pts, joint, trials, g.times, each);
        fill(szPts.pts, sz, trials, g.times, each);
        // The joint space holds every coordinate of a point.
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < base.jointDim; ++c) {
                if (!std::isfinite(jointPts.pts[i][c])) throw std::invalid_argument(notFinite);
            }
        }
        if (refused) std::rethrow_exception(refused);
        KsgInput in = base;
        in.joint = jointPts.pts;
        in.sz = szPts.pts;
        in.threads = each;
        return ksgEstimate(in, s.k, q == 0 ? g.local : nullptr, trees.get());
    });
}

// "MI_diff" and "Correlation", on compute_TE's spaces.
void estimateOnFourSpaces(const Group& g) {
    const GeneralSettings& s = g.s;
    const Layouts& l = g.l;
    const int n = g.times.count();
    const int threads = threadsOf(s);
    const int kh = static_cast<int>(l.target.size());
    const int sh = static_cast<int>(l.source.size());
    const Layout xky = Layouts::join({&l.future, &l.target, &l.source});
    const Layout ky = Layouts::join({&l.target, &l.source});
    LibraryState library;
    PointArray xk, k;
    fill(xk.pts, Layouts::join({&l.future, &l.target}), g.trials, g.times, threads);
    fill(k.pts, l.target, g.trials, g.times, threads);
    std::vector<double> future;
    if (s.safetyCheck) {
        future.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) future[i] = xk.pts[i][0];
    }
    // The duplicate check of every source first, as a single estimation makes
    // it before anything else: on data of few values a search would take long
    // where the check fails at once.
    std::vector<std::exception_ptr> duplicates(g.which.size());
    bool anyDistinct = !s.safetyCheck;
    for (std::size_t q = 0; s.safetyCheck && q < g.which.size(); ++q) {
        const std::vector<Trial> trials = withSource(g.trials, g.sources[g.which[q]]);
        PointArray xkyPts, kyPts;
        fill(xkyPts.pts, xky, trials, g.times, threads);
        fill(kyPts.pts, ky, trials, g.times, threads);
        const SpaceToCheck spaces[4] = {
            {xkyPts.pts, 1 + kh + sh}, {kyPts.pts, kh + sh}, {xk.pts, 1 + kh}, {k.pts, kh}};
        duplicates[q] =
            sharedStep([&] { checkDistinctPoints(spaces, future.data(), n, n, threads); });
        anyDistinct = anyDistinct || !duplicates[q];
        // A later source cannot decide the error: it is not checked, nor
        // estimated.
        if (duplicates[q]) {
            std::fill(duplicates.begin() + static_cast<std::ptrdiff_t>(q) + 1, duplicates.end(),
                      duplicates[q]);
            break;
        }
    }
    // What the target's spaces give, for "MI_diff": its failure (k) is
    // reported where a source passes its duplicate check.
    std::unique_ptr<MiDiffTarget> target;
    std::exception_ptr refused;
    if (g.method == Method::MIDiff && anyDistinct) {
        Space XK(xk.pts, n, 1 + kh), K(k.pts, n, kh);
        XK.setThreads(threads);
        K.setThreads(threads);
        refused = sharedStep([&] {
            target = std::make_unique<MiDiffTarget>(n, s.k, XK, K, g.local != nullptr);
        });
    }

    forEachSource(g, [&](std::size_t q, int each) {
        const std::vector<Trial> trials = withSource(g.trials, g.sources[g.which[q]]);
        if (duplicates[q]) std::rethrow_exception(duplicates[q]);
        if (refused) std::rethrow_exception(refused);
        PointArray xkyPts, kyPts;
        fill(xkyPts.pts, xky, trials, g.times, each);
        fill(kyPts.pts, ky, trials, g.times, each);
        Space XKY(xkyPts.pts, n, 1 + kh + sh), KY(kyPts.pts, n, kh + sh);
        XKY.setThreads(each);
        KY.setThreads(each);
        if (g.method == Method::MIDiff) {
            return target->estimate(XKY, KY, q == 0 ? g.local : nullptr);
        }
        Space XK(xk.pts, n, 1 + kh), K(k.pts, n, kh);
        XK.setThreads(each);
        K.setThreads(each);
        double eps = s.epsDistance;
        if (eps == -1.0) eps = averageKthDistance(n, s.k, XKY);
        return correlationSum(n, XKY, KY, XK, K, eps);
    });
}

// "Gaussian": each source in turn on the sources' share of the threads; it
// refuses too few points itself, none included.
void estimateGaussian(const Group& g) {
    forEachSource(g, [&](std::size_t q, int each) {
        const std::vector<Trial> trials = withSource(g.trials, g.sources[g.which[q]]);
        return gaussianEstimate(trials, g.times, g.l, each, q == 0 ? g.local : nullptr);
    });
}

// "discrete": what the target gives made once, then the sources side by side.
void estimateDiscrete(const Group& g) {
    std::unique_ptr<discrete::DiscreteTarget> target;
    const std::exception_ptr refused = sharedStep([&] {
        target = std::make_unique<discrete::DiscreteTarget>(g.trials, g.l, g.times, g.s,
                                                            threadsOf(g.s));
    });
    forEachSource(g, [&](std::size_t q, int each) {
        if (refused) std::rethrow_exception(refused);
        const std::vector<Trial> trials = withSource(g.trials, g.sources[g.which[q]]);
        return target->estimate(trials, q == 0 ? g.local : nullptr,
                                q == 0 ? g.states : nullptr, each);
    });
}

void estimateGroup(const Group& g) {
    if (g.method == Method::Gaussian) return estimateGaussian(g);
    if (g.times.count() == 0) {
        for (std::size_t j : g.which) {
            g.out[j].error = sharedStep([&] { g.out[j].estimate = estimateOfNoPoints(g.method, g.s); });
        }
        if (g.local != nullptr) g.local->clear();
        return;
    }
    if (g.method == Method::KSG) return estimateKsg(g);
    if (g.method == Method::Discrete) return estimateDiscrete(g);
    estimateOnFourSpaces(g);
}

// The estimates of every source; result (unless null) receives the number
// of points and, with local values, those of source 0 and their trials and
// times.
std::vector<SourceEstimate> estimateSources(const std::vector<Trial>& trials,
                                            const std::vector<std::vector<const double*>>& sources,
                                            const GeneralSettings& s, GeneralResult* result) {
    const Method method = checkedMethod(s);
    checkAtLeast(s.threads, 1, "threads");
    std::vector<Outcome> out(sources.size());
    std::vector<std::size_t> valid;
    for (std::size_t j = 0; j < sources.size(); ++j) {
        if (sources[j].size() != trials.size()) {
            out[j].error = std::make_exception_ptr(
                std::invalid_argument("a source must have one series for each trial"));
            continue;
        }
        out[j].error = sharedStep([&] { checkTrials(withSource(trials, sources[j]), s); });
        if (!out[j].error) valid.push_back(j);
    }
    std::vector<SourceEstimate> estimates(sources.size());
    if (!valid.empty()) {
        checkGeneralLimits(trials, s);
        const Layouts l = layoutsOf(s);
        const Layout all = Layouts::join({&l.future, &l.target, &l.source, &l.condition});
        // Without missing values left out, every source has the same points;
        // with them, those whose points differ from the first's go alone.
        std::vector<PointTimes> times;
        std::vector<std::vector<std::size_t>> groups;
        for (std::size_t j : valid) {
            if (!times.empty() && !s.omitMissing) {
                groups[0].push_back(j);
                continue;
            }
            PointTimes t = pointTimes(withSource(trials, sources[j]), all, l.reach, s.omitMissing);
            if (!times.empty() && sameTimes(t, times[0])) {
                groups[0].push_back(j);
                continue;
            }
            times.push_back(std::move(t));
            groups.push_back({j});
        }
        for (std::size_t gi = 0; gi < groups.size(); ++gi) {
            const bool first = gi == 0 && groups[gi][0] == 0;
            std::vector<double>* local =
                first && result != nullptr && s.local ? &result->local : nullptr;
            std::vector<int>* states =
                first && result != nullptr && method == Method::Discrete ? &result->states
                                                                         : nullptr;
            const Group g{trials, sources, groups[gi], times[gi], s, method, l, out, local, states};
            estimateGroup(g);
            for (std::size_t j : groups[gi]) estimates[j].nPoints = times[gi].count();
            if (first && result != nullptr) {
                result->nPoints = times[gi].count();
                if (s.local) {
                    result->trial = times[gi].trial;
                    result->time.resize(times[gi].t.size());
                    for (std::size_t i = 0; i < times[gi].t.size(); ++i) {
                        result->time[i] = times[gi].t[i] + 1;
                    }
                }
            }
        }
    }
    for (std::size_t j = 0; j < sources.size(); ++j) {
        if (out[j].error) std::rethrow_exception(out[j].error);
        estimates[j].estimate = out[j].estimate;
    }
    return estimates;
}

}  // namespace

GeneralResult estimateGeneral(const std::vector<Trial>& trials, const GeneralSettings& s) {
    std::vector<const double*> source(trials.size());
    for (std::size_t r = 0; r < trials.size(); ++r) source[r] = trials[r].source;
    GeneralResult result;
    result.estimate = estimateSources(trials, {source}, s, &result)[0].estimate;
    return result;
}

std::vector<SourceEstimate> estimateForSources(
    const std::vector<Trial>& trials, const std::vector<std::vector<const double*>>& sources,
    const GeneralSettings& settings) {
    GeneralSettings s = settings;
    s.local = false;
    return estimateSources(trials, sources, s, nullptr);
}
