// Fuzz target of the estimation driver: every input is one compute_TE call (see
// te_input.h for how the bytes become series, embedding, k, method, radius and
// the safety-check flag). Besides the sanitizers' reports, an input fails when
//  - an exception other than the engine's own kinds leaves the call;
//  - the call leaves a tree node or the shared empty leaf behind (nodes come
//    from pools whose blocks stay reachable, so the leak detector misses them);
//  - the same call, repeated under the other name of its method, gives another
//    estimate or message: results are deterministic and the names are aliases;
//  - the estimate or message differs from that of the point-by-point algorithm
//    over the four trees, which the engine's fast paths must match bit for bit;
//  - the general estimation of the same series (under the settings that follow
//    them in the input) ends in an exception of another kind or leaves
//    something behind; where its settings are compute_TE's, gives another
//    estimate or message than compute_TE on the same points (or, where
//    compute_TE has no point, an estimate); or has local
//    values whose mean is not its estimate; or, on the threads the settings
//    give, another estimate or message than on one thread; or, for several
//    sources in one call, other estimates than each source's alone, or an
//    error other than that of the first source that fails alone.
#include "fp_contract.h"
#include <algorithm>
#include <boost/math/policies/error_handling.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "general.h"
#include "te_input.h"
#include "ann/kd_tree_nodes.h"
#include "ann/node_pool.h"
#include "plain_engine.h"
#include "te.h"
#include "space.h"

namespace {

// An estimate (its bits: NaN payloads and signed zeros count) or the message of
// the exception that ended it.
struct Outcome {
    bool failed = false;
    bool outOfMemory = false;
    std::string message;
    std::uint64_t bits = 0;

    bool operator==(const Outcome& o) const {
        return failed == o.failed && message == o.message && bits == o.bits;
    }
    std::string text() const {
        if (failed) return "exception: " + message;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g (bits %016llx)", v,
                      static_cast<unsigned long long>(bits));
        return buffer;
    }
};

// The exceptions the engine may end with: its own messages, Boost.Math's digamma
// errors and memory exhaustion. Any other leaves the fuzzer as a crash.
template <class Run>
Outcome outcomeOf(Run run) {
    Outcome o;
    try {
        const double te = run();
        std::memcpy(&o.bits, &te, sizeof te);
        return o;
    } catch (const std::bad_alloc& e) {
        o.outOfMemory = true;
        o.message = e.what();
    } catch (const std::invalid_argument& e) {
        o.message = e.what();
    } catch (const std::domain_error& e) {
        o.message = e.what();
    } catch (const std::overflow_error& e) {
        o.message = e.what();
    } catch (const boost::math::evaluation_error& e) {
        o.message = e.what();
    }
    o.failed = true;
    return o;
}

[[noreturn]] void fail(const te_input::Call& c, const std::string& what) {
    std::fprintf(stderr,
                 "compute_te_fuzz: %s\n  method '%s' embedding %d k %d epsDistance %.17g "
                 "safety check %d, %zu X and %zu Y values\n",
                 what.c_str(), c.method.c_str(), c.embedding, c.k, c.epsDistance,
                 c.doSafetyCheck ? 1 : 0, c.X.size(), c.Y.size());
    std::abort();
}

void expectNothingLeftBehind(const te_input::Call& c) {
    if (KD_TRIVIAL != nullptr) fail(c, "the shared empty leaf outlives the estimation");
    const std::size_t nodes =
        NodePool<sizeof(ANNkd_leaf)>::inUse() + NodePool<sizeof(ANNkd_split)>::inUse();
    if (nodes != 0) fail(c, std::to_string(nodes) + " tree nodes outlive the estimation");
}

Outcome viaDriver(const te_input::Call& c, const std::string& method) {
    // Copies: the driver must leave its series unchanged, and that is checked too.
    std::vector<double> X = c.X, Y = c.Y;
    const Outcome o = outcomeOf([&] {
        double te = 0.0;
        compute_TE(te, X, Y, c.embedding, c.k, method, c.epsDistance, c.doSafetyCheck);
        return te;
    });
    const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    };
    if (!same(X, c.X) || !same(Y, c.Y)) fail(c, "compute_TE changed its series");
    expectNothingLeftBehind(c);
    return o;
}

// The estimation as the algorithm states it, one tree query per point and
// space; MakeSpaces builds the trees, the all-pairs search stands in for the
// duplicate check.
Outcome pointByPoint(const te_input::Call& c, bool miDiff) {
    setDimensions(c.embedding);
    Outcome o;
    {
        SpaceOwner s;
        o = outcomeOf([&] {
            const int nPts = MakeSpaces(c.X, c.Y, c.embedding, false, s.XKYpts, s.KYpts,
                                        s.XKpts, s.Kpts, s.XKYtree, s.KYtree, s.XKtree,
                                        s.Ktree);
            if (c.doSafetyCheck) {
                const char* message = plain::safetyCheck(c.X, c.embedding, s, nPts);
                if (*message != '\0') throw std::invalid_argument(message);
            }
            if (miDiff) return plain::miDiff(nPts, c.k, c.embedding, s, c.X);
            const double radius =
                c.epsDistance == -1.0 ? plain::avgDistance(nPts, c.k, s.XKYtree, s.XKYpts)
                                      : c.epsDistance;
            return plain::correlation(nPts, s, radius);
        });
    }
    expectNothingLeftBehind(c);
    return o;
}

// The same estimation on the threads the settings give, and in one call for
// several sources (its own, it backwards, and it again) with each alone.
void checkThreadsAndSources(const te_input::Call& c, const std::vector<Trial>& trials,
                            GeneralSettings s, int threads, const Outcome& oneThread) {
    if (threads > 1) {
        GeneralSettings on = s;
        on.threads = threads;
        const Outcome o = outcomeOf([&] { return estimateGeneral(trials, on).estimate; });
        expectNothingLeftBehind(c);
        if (!o.outOfMemory && !(o == oneThread)) {
            fail(c, "on " + std::to_string(threads) + " threads the estimate is " + o.text() +
                        ", on one " + oneThread.text());
        }
    }
    if (threads < 1) {
        // Refused, unless the method's own refusals come first, as on one thread.
        GeneralSettings on = s;
        on.threads = threads;
        std::vector<const double*> source;
        for (const Trial& t : trials) source.push_back(t.source);
        for (int routine = 0; routine < 2; ++routine) {
            const Outcome o = outcomeOf([&] {
                return routine == 0 ? estimateGeneral(trials, on).estimate
                                    : estimateForSources(trials, {source}, on)[0].estimate;
            });
            expectNothingLeftBehind(c);
            if (!o.failed || (o.message != "threads must be at least 1" &&
                              !(oneThread.failed && o.message == oneThread.message))) {
                fail(c, "on " + std::to_string(threads) + " threads the estimate is " + o.text());
            }
        }
        return;
    }
    s.local = false;
    std::vector<std::vector<double>> backwards;
    for (const Trial& t : trials) {
        backwards.emplace_back(t.source, t.source + t.length);
        std::reverse(backwards.back().begin(), backwards.back().end());
    }
    std::vector<std::vector<const double*>> sources(3);
    for (std::size_t r = 0; r < trials.size(); ++r) {
        sources[0].push_back(trials[r].source);
        sources[1].push_back(backwards[r].data());
        sources[2].push_back(trials[r].source);
    }
    Outcome firstFailing;
    std::vector<Outcome> alone;
    for (const std::vector<const double*>& source : sources) {
        std::vector<Trial> with = trials;
        for (std::size_t r = 0; r < with.size(); ++r) with[r].source = source[r];
        alone.push_back(outcomeOf([&] { return estimateGeneral(with, s).estimate; }));
        if (alone.back().outOfMemory) return;
        if (alone.back().failed && !firstFailing.failed) firstFailing = alone.back();
    }
    GeneralSettings on = s;
    on.threads = threads;
    std::vector<SourceEstimate> together;
    const Outcome batch = outcomeOf([&] {
        together = estimateForSources(trials, sources, on);
        return together[0].estimate;
    });
    expectNothingLeftBehind(c);
    if (batch.outOfMemory) return;
    if (firstFailing.failed || batch.failed) {
        if (!(batch == firstFailing)) {
            fail(c, "several sources in one call gave " + batch.text() +
                        ", the first failing source alone " + firstFailing.text());
        }
        return;
    }
    for (std::size_t j = 0; j < sources.size(); ++j) {
        const Outcome o = outcomeOf([&] { return together[j].estimate; });
        if (!(o == alone[j])) {
            fail(c, "source " + std::to_string(j) + " in one call with others gave " + o.text() +
                        ", alone " + alone[j].text());
        }
    }
}

// The general estimation of the call's series: target X, source Y (as long as
// X, padded with Y's values read backwards, or 0), conditions made from them,
// cut into trials of near-equal lengths.
void checkGeneral(const te_input::Call& c, const te_input::General& g) {
    const std::size_t n = c.X.size();
    std::vector<double> x = c.X, y(n, 0.0), z1(n, 0.0), z2(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (i < c.Y.size()) y[i] = c.Y[i];
        else if (!c.Y.empty()) y[i] = c.Y[c.Y.size() - 1 - i % c.Y.size()];
        z1[i] = c.Y.empty() ? 0.0 : c.Y[(i * 7) % c.Y.size()];
        z2[i] = x[(i + 3) % n] - y[i];
    }
    std::vector<Trial> trials;
    const std::size_t per = (n + g.trials - 1) / static_cast<std::size_t>(g.trials);
    for (std::size_t from = 0; from < n || trials.empty(); from += per) {
        Trial t;
        t.length = per == 0 ? 0 : std::min(per, n - from);
        t.target = x.data() + from;
        t.source = y.data() + from;
        if (g.conditions >= 1) t.conditions.push_back(z1.data() + from);
        if (g.conditions >= 2) t.conditions.push_back(z2.data() + from);
        trials.push_back(t);
        if (per == 0) break;
    }
    GeneralSettings s;
    s.method = g.ksg ? "KSG" : c.method;
    s.k = c.k;
    s.epsDistance = c.epsDistance;
    s.safetyCheck = c.doSafetyCheck;
    // The call's own embedding, unless the settings after the series give another.
    s.target = {g.targetHistory == 1 ? c.embedding : g.targetHistory, g.targetDelay, 1};
    s.source = {g.sourceHistory, g.sourceDelay, g.lag};
    for (int i = 0; i < g.conditions; ++i) {
        s.conditions.push_back({g.conditionHistory, g.conditionDelay, g.conditionLag});
    }
    s.theiler = g.theiler;
    s.local = g.local;
    s.omitMissing = g.omitMissing;
    GeneralResult result;
    const Outcome general = outcomeOf([&] {
        result = estimateGeneral(trials, s);
        return result.estimate;
    });
    expectNothingLeftBehind(c);
    if (general.outOfMemory) return;
    checkThreadsAndSources(c, trials, s, g.threads, general);
    const bool knownName = c.method == "MI_diff" || c.method == "mi_diff" ||
                           c.method == "Correlation" || c.method == "correlation";
    // "Correlation" has no local values: the general estimation refuses them.
    const bool localRefused = s.local && (c.method == "Correlation" || c.method == "correlation");
    // Where compute_TE has no point, the general estimation refuses the
    // embedding (or the series) before anything else.
    const bool noPoint = c.embedding >= 1 && static_cast<std::size_t>(c.embedding) >= n;
    if (g.unit() && knownName && !localRefused && noPoint && !general.failed) {
        fail(c, "the general estimation gave " + general.text() + " on no point");
    }
    if (g.unit() && knownName && !localRefused && !noPoint && c.Y.size() + 1 >= n) {
        // The same points as compute_TE on x and y: the padding is never read.
        te_input::Call same = c;
        same.X = x;
        same.Y = y;
        const Outcome designed = viaDriver(same, c.method);
        if (!designed.outOfMemory && !(designed == general)) {
            fail(c, "the general estimation gave " + general.text() + ", compute_TE " +
                        designed.text());
        }
    }
    if (!general.failed && s.local && std::isfinite(result.estimate)) {
        double sum = 0;
        for (double v : result.local) sum += v;
        const double mean = sum / result.nPoints;
        if (!(std::fabs(mean - result.estimate) <= 1e-9 * (1 + std::fabs(result.estimate)))) {
            fail(c, "the mean of the local values is not the general estimate " +
                        general.text());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    te_input::General general;
    const te_input::Call c = te_input::decode(data, size, &general);
    checkGeneral(c, general);
    const Outcome first = viaDriver(c, c.method);

    const char* alias = nullptr;
    if (c.method == "MI_diff") alias = "mi_diff";
    if (c.method == "mi_diff") alias = "MI_diff";
    if (c.method == "Correlation") alias = "correlation";
    if (c.method == "correlation") alias = "Correlation";
    if (alias == nullptr) {
        if (!first.failed) fail(c, "an unknown method name gave an estimate");
        return 0;
    }
    const Outcome again = viaDriver(c, alias);
    if (first.outOfMemory || again.outOfMemory) return 0;
    if (!(again == first)) {
        fail(c, "the call under '" + std::string(alias) + "' gave " + again.text() +
                    ", under its own name " + first.text());
    }

    const Outcome plainOutcome = pointByPoint(c, c.method[0] != 'C' && c.method[0] != 'c');
    if (!plainOutcome.outOfMemory && !(plainOutcome == first)) {
        fail(c, "the driver gave " + first.text() + ", the point-by-point algorithm " +
                    plainOutcome.text());
    }
    return 0;
}
