// "discrete" against a counting reference written here from the definition
// (the states of every point as vectors of values, counted in std::map), over
// histories 1 to 4, delays and lags, conditions, trials, missing points, Renyi
// orders, the Miller-Madow correction, and keys of long histories whose radices
// pass 2^64; and the same bits on any number of threads and for many sources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "discrete.h"
#include "order_statistics.h"
#include "general.h"

namespace {

using State = std::vector<double>;

// Owns the samples, indexed by trial and then by time. The trials built from it hold bare pointers
// into these vectors, so a Series must stay alive and must not be resized while such trials are in
// use.
struct Series {
    std::vector<std::vector<double>> target, source;
    std::vector<std::vector<std::vector<double>>> conditions;  // [c][trial]
};

// Symbols: `symbols` values (integers, or fractions when !whole), NaN at the
// rate `missing`.
std::vector<double> symbolsOf(std::mt19937_64& rng, std::size_t n, int symbols, bool whole,
                              double missing) {
    // Each element takes a symbol draw and then a draw for missingness, even at rate 0, where the
    // test can't succeed because u is never below 0. Three whole symbols give -2, -1 and 0, so
    // negative values occur; fractions start at 0.5 in steps of 1/7.
    std::vector<double> v(n);
    std::uniform_real_distribution<double> u;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = static_cast<double>(rng() % static_cast<unsigned>(symbols));
        v[i] = whole ? s - 2.0 : s / 7.0 + 0.5;
        if (u(rng) < missing) v[i] = std::numeric_limits<double>::quiet_NaN();
    }
    return v;
}

// The rows of cases() fill this by position, so a field that is added or moved here must be added
// or moved in every row too.
struct Case {
    const char* name;
    int history;         // of the target
    int sourceHistory;
    int delay;           // of the target and the source
    int lag;
    int conditions;      // each with history 2, lag 2
    std::vector<std::size_t> lengths;  // one per trial
    int symbols;
    bool whole;
    double missing;      // with omitMissing
    double renyi;
    bool millerMadow;
};

// The same case and seed give the same series, so a failing case can be repeated. All series of
// all trials come from one generator, which makes the order of the draws part of the result.
Series seriesOf(const Case& c, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    Series s;
    s.conditions.resize(static_cast<std::size_t>(c.conditions));
    for (std::size_t len : c.lengths) {
        s.source.push_back(symbolsOf(rng, len, c.symbols, c.whole, c.missing));
        // The target copies the source's last value half of the time.
        std::vector<double> t = symbolsOf(rng, len, c.symbols, c.whole, c.missing);
        // Starts at 1 because the copy reads index i - 1. The coupling is at lag 1 whatever lag
        // the case estimates with, and a NaN in the source is copied as well.
        for (std::size_t i = 1; i < len; ++i) {
            if (rng() % 2 == 0) t[i] = s.source.back()[i - 1];
        }
        s.target.push_back(t);
        for (auto& cond : s.conditions) cond.push_back(symbolsOf(rng, len, 3, true, c.missing));
    }
    return s;
}

// Copies no samples: every pointer refers to the vectors of `s`. Changing a value in `s`
// afterwards therefore changes what the trials see.
std::vector<Trial> trialsOf(const Series& s) {
    std::vector<Trial> trials(s.target.size());
    for (std::size_t r = 0; r < trials.size(); ++r) {
        trials[r].target = s.target[r].data();
        trials[r].source = s.source[r].data();
        for (const auto& cond : s.conditions) trials[r].conditions.push_back(cond[r].data());
        trials[r].length = s.target[r].size();
    }
    return trials;
}

GeneralSettings settingsOf(const Case& c) {
    GeneralSettings s;
    s.method = "discrete";
    s.target = {c.history, c.delay, 1};
    s.source = {c.sourceHistory, c.delay, c.lag};
    // These three numbers must describe the same values that reference() takes for a condition, at
    // t - 2 and t - 3; a change on one side alone makes the comparison fail.
    s.conditions.assign(static_cast<std::size_t>(c.conditions), PastValues{2, 1, 2});
    s.omitMissing = c.missing > 0;
    s.renyi = c.renyi;
    s.millerMadow = c.millerMadow;
    // Local values are asked for with the Shannon estimate only, since the combination with
    // another Renyi order is refused with an exception.
    s.local = c.renyi == 1.0;
    return s;
}

struct Reference {
    double estimate = 0.0;
    // One value per point in order of trial and time; stays empty for a Renyi order other than 1.
    std::vector<double> local;
    std::vector<int> states;  // f, sp, zp
    int nPoints = 0;
};

// The points from their definition, counted by value.
Reference reference(const Series& s, const Case& c) {
    struct Point {
        State f, sp, zp;
    };
    std::vector<Point> points;
    for (std::size_t r = 0; r < s.target.size(); ++r) {
        const long len = static_cast<long>(s.target[r].size());
        for (long t = 1; t < len; ++t) {
            Point p;
            bool ok = true;
            // Clears `ok` for a time before the trial's start or for a NaN. A NaN is still pushed,
            // but the point is then dropped, which matters because NaN has no place in the
            // ordering that std::map needs.
            auto take = [&](const std::vector<double>& v, long at, State& into) {
                if (at < 0) {
                    ok = false;
                    return;
                }
                if (std::isnan(v[static_cast<std::size_t>(at)])) ok = false;
                into.push_back(v[static_cast<std::size_t>(at)]);
            };
            take(s.target[r], t, p.f);
            // With history 3 and delay 2 this takes t - 1, t - 3 and t - 5, so the first complete
            // point is t = 5, and a trial of 600 without missing values gives 595 points.
            for (int m = 0; m < c.history; ++m) take(s.target[r], t - 1 - m * c.delay, p.zp);
            for (std::size_t k = 0; k < s.conditions.size(); ++k) {
                // The conditions join the target's past in zp, so everything that is conditioned
                // on is counted as one state.
                for (int m = 0; m < 2; ++m) take(s.conditions[k][r], t - 2 - m, p.zp);
            }
            for (int m = 0; m < c.sourceHistory; ++m) {
                take(s.source[r], t - c.lag - m * c.delay, p.sp);
            }
            if (ok) points.push_back(p);
        }
    }
    std::map<State, int> nf, nsp, nz, nfz, nzs, nfzs;
    // Joining is unambiguous because the parts have the same lengths for every point of a case.
    // `a` is taken by value, so the point itself isn't changed.
    auto cat = [](State a, const State& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    for (const Point& p : points) {
        ++nf[p.f];
        ++nsp[p.sp];
        ++nz[p.zp];
        ++nfz[cat(p.f, p.zp)];
        ++nzs[cat(p.zp, p.sp)];
        ++nfzs[cat(cat(p.f, p.zp), p.sp)];
    }
    Reference out;
    out.nPoints = static_cast<int>(points.size());
    out.states = {static_cast<int>(nf.size()), static_cast<int>(nsp.size()),
                  static_cast<int>(nz.size())};
    const double n = static_cast<double>(points.size());
    // Order 1 needs its own branch, as 1 - renyi would be a division by zero. The counts aren't
    // divided by n: the factor n^renyi occurs twice above and twice below the line and cancels.
    if (c.renyi != 1.0) {
        auto sum = [&](const std::map<State, int>& m) {
            double v = 0.0;
            for (const auto& e : m) v += std::pow(static_cast<double>(e.second), c.renyi);
            return v;
        };
        out.estimate = std::log((sum(nfz) / sum(nz)) / (sum(nfzs) / sum(nzs))) / (1.0 - c.renyi);
        return out;
    }
    // The correction adds (states - 1) / 2n to each entropy. The estimate is H(f,z) + H(z,s) -
    // H(z) - H(f,z,s), so the four ones cancel and only the numbers of states remain.
    const double mm =
        c.millerMadow ? (static_cast<double>(nfz.size()) + static_cast<double>(nzs.size()) -
                         static_cast<double>(nz.size()) - static_cast<double>(nfzs.size())) /
                            (2.0 * n)
                      : 0.0;
    double sum = 0.0;
    for (const Point& p : points) {
        // The lookups insert nothing, since each key was counted in the loop above. The products
        // are formed in double: they can pass the range of int, yet are exact below 2^53, which
        // lets the local values be compared for equality. Counts of 3 (joint), 8 (z), 4 (z,s) and
        // 4 (f,z) give log(24 / 16) = log 1.5.
        const double joint = nfzs[cat(cat(p.f, p.zp), p.sp)];
        const double v = std::log((joint * nz[p.zp]) / (static_cast<double>(nzs[cat(p.zp, p.sp)]) *
                                                        nfz[cat(p.f, p.zp)]));
        // Adding the correction to every point keeps the mean of the local values equal to the
        // estimate.
        out.local.push_back(v + mm);
        sum += v;
    }
    out.estimate = sum / n + mm;
    return out;
}

// The order matters: the tests number their seeds along this list, and the test of refusals takes
// its case by index 1, which must stay a plain Shannon case without missing points.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"history 1, binary", 1, 1, 1, 1, 0, {400}, 2, true, 0.0, 1.0, false},
        {"history 2, three symbols", 2, 2, 1, 1, 0, {500}, 3, true, 0.0, 1.0, false},
        {"history 3, delays 2, lag 3", 3, 2, 2, 3, 0, {600}, 3, true, 0.0, 1.0, false},
        {"history 4, fractions", 4, 4, 1, 1, 0, {700}, 4, false, 0.0, 1.0, false},
        {"one condition", 2, 1, 1, 1, 1, {500}, 3, true, 0.0, 1.0, false},
        {"two conditions, three trials", 1, 2, 1, 2, 2, {200, 90, 300}, 2, true, 0.0, 1.0, false},
        {"trials with missing points", 2, 2, 1, 1, 1, {300, 250}, 3, true, 0.05, 1.0, false},
        {"Miller-Madow", 3, 3, 1, 1, 0, {400}, 3, true, 0.0, 1.0, true},
        {"Renyi 0.5", 2, 2, 1, 1, 0, {500}, 3, true, 0.0, 0.5, false},
        {"Renyi 2, a condition, trials", 2, 1, 1, 1, 1, {300, 200}, 4, true, 0.0, 2.0, false},
        // 300 symbols: radices of 300^9 pass 2^64 within the target's past.
        {"keys beyond 64 bits", 8, 4, 1, 1, 0, {2000}, 300, false, 0.0, 1.0, false},
        {"states seen once", 4, 4, 1, 1, 0, {60}, 5, true, 0.0, 1.0, true},
        {"many points, tables per thread", 2, 2, 1, 1, 0, {300000}, 2, true, 0.0, 1.0, false},
    };
    return all;
}

TEST(Discrete, AgreesWithCountingByValue) {
    std::uint64_t seed = 1;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Series s = seriesOf(c, seed++);
        const Reference ref = reference(s, c);
        const GeneralResult got = estimateGeneral(trialsOf(s), settingsOf(c));
        EXPECT_EQ(got.nPoints, ref.nPoints);
        EXPECT_EQ(got.states, ref.states);
        // The absolute part keeps the bound usable when the reference is at or near zero.
        EXPECT_NEAR(got.estimate, ref.estimate, 1e-12 * std::fabs(ref.estimate) + 1e-15);
        // Each local value is the log of the same counts.
        EXPECT_EQ(got.local, ref.local);
        // The uncorrected Shannon estimate is a Kullback-Leibler divergence of the counted
        // frequencies and can't be negative beyond rounding. The correction can push it below
        // zero, and other Renyi orders carry no such guarantee.
        if (c.renyi == 1.0 && c.millerMadow == false) {
            EXPECT_GT(got.estimate, -1e-12);
        }
    }
}

TEST(Discrete, SameBitsOnAnyNumberOfThreadsAndForManySources) {
    std::uint64_t seed = 100;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Series s = seriesOf(c, seed++);
        GeneralSettings settings = settingsOf(c);
        const std::vector<Trial> trials = trialsOf(s);
        const GeneralResult one = estimateGeneral(trials, settings);
        for (int threads : {2, 7, 15}) {
            settings.threads = threads;
            const GeneralResult many = estimateGeneral(trials, settings);
            // Comparing bytes is stricter than ==, as it tells 0.0 from -0.0, and it lets
            // identical NaNs pass.
            EXPECT_EQ(std::memcmp(&many.estimate, &one.estimate, sizeof(double)), 0);
            EXPECT_EQ(many.local, one.local);
        }
        // The sources of one call: the trial's own and two others.
        const Series other = seriesOf(c, seed + 1000);
        const Series third = seriesOf(c, seed + 2000);
        // Indexed by source, then by trial. The trial's own source stands in the middle, so a
        // result returned at the wrong position shows up, and the third entry uses a target
        // series, which has the right length for each trial.
        std::vector<std::vector<const double*>> sources(3);
        for (std::size_t r = 0; r < trials.size(); ++r) {
            sources[0].push_back(other.source[r].data());
            sources[1].push_back(s.source[r].data());
            sources[2].push_back(third.target[r].data());
        }
        // `settings.threads` is still 15 from the loop above, here and in the single estimates
        // below.
        const std::vector<SourceEstimate> each = estimateForSources(trials, sources, settings);
        for (std::size_t j = 0; j < sources.size(); ++j) {
            std::vector<Trial> alone = trials;
            for (std::size_t r = 0; r < alone.size(); ++r) alone[r].source = sources[j][r];
            const GeneralResult a = estimateGeneral(alone, settings);
            EXPECT_EQ(std::memcmp(&each[j].estimate, &a.estimate, sizeof(double)), 0);
            // The sources have their own missing values, so with omitMissing the number of points
            // can differ from one source to the next.
            EXPECT_EQ(each[j].nPoints, a.nPoints);
        }
    }
}

TEST(Discrete, OneTableOfJointKeysGivesTheBitsOfTheDenseStates) {
    std::uint64_t seed = 300;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Series s = seriesOf(c, seed++);
        GeneralSettings settings = settingsOf(c);
        for (int threads : {1, 4}) {
            settings.threads = threads;
            // A global switch, so it must be set before each estimate. The test leaves it at true
            // for whatever runs after it in the same process.
            discrete::tablePath = false;
            const GeneralResult dense = estimateGeneral(trialsOf(s), settings);
            discrete::tablePath = true;
            const GeneralResult table = estimateGeneral(trialsOf(s), settings);
            EXPECT_EQ(std::memcmp(&dense.estimate, &table.estimate, sizeof(double)), 0);
            EXPECT_EQ(dense.local, table.local);
            EXPECT_EQ(dense.states, table.states);
        }
    }
}

TEST(Discrete, DenseStatesByTableAndBySortingAgree) {
    std::mt19937_64 rng(7);
    std::vector<std::uint64_t> keys(5000);
    for (auto& k : keys) k = rng() % 3000;
    // All keys lie below the 3000 given here, while the next call gives 0 for the same keys. Equal
    // `id` vectors require the same numbering of the states, not merely the same grouping.
    const discrete::States table = discrete::denseStates(keys, 3000, 3);
    const discrete::States sorted = discrete::denseStates(keys, 0, 3);
    EXPECT_EQ(table.id, sorted.id);
    EXPECT_EQ(table.count, sorted.count);
    EXPECT_EQ(table.states, sorted.states);
    for (auto& k : keys) k = rng();  // spread over 64 bits
    const discrete::States wide = discrete::denseStates(keys, 0, 1);
    std::map<std::uint64_t, int> byKey;
    for (std::uint64_t k : keys) ++byKey[k];
    // Fatal, because the loop below indexes `count` by the number of distinct keys.
    ASSERT_EQ(wide.states, byKey.size());
    std::uint32_t j = 0;
    // The map runs through its keys in ascending order, so this also checks that states are
    // numbered by ascending key.
    for (const auto& e : byKey) EXPECT_EQ(wide.count[j++], static_cast<std::uint32_t>(e.second));
}

TEST(Discrete, RefusesWhatItCannotEstimate) {
    const Case c = cases()[1];
    Series s = seriesOf(c, 3);
    GeneralSettings base = settingsOf(c);
    struct Refusal {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        void (*change)(GeneralSettings&);
        const char* message;
    };
    const Refusal refusals[] = {
        {"a Theiler window", [](GeneralSettings& g) { g.theiler = 2; },
         "A Theiler window applies to the method \"KSG\" only."},
        {"renyi 0", [](GeneralSettings& g) { g.renyi = 0.0; }, "renyi must be a positive number"},
        {"renyi NaN", [](GeneralSettings& g) { g.renyi = std::nan(""); },
         "renyi must be a positive number"},
        {"Renyi with Miller-Madow",
         [](GeneralSettings& g) {
             g.renyi = 2.0;
             g.millerMadow = true;
             // The base case has local values on, which are refused for renyi 2 as well; turning
             // them off leaves one reason to refuse, so the message is determined.
             g.local = false;
         },
         "The Miller-Madow correction applies to the Shannon estimate (renyi 1) only."},
        {"Renyi with local values", [](GeneralSettings& g) { g.renyi = 2.0; },
         "Local values are given by the Shannon estimate (renyi 1) only."},
        {"renyi for KSG",
         [](GeneralSettings& g) {
             g.method = "KSG";
             g.renyi = 2.0;
         },
         "A Renyi order and a bias correction apply to the method \"discrete\" only."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        GeneralSettings g = base;
        r.change(g);
        try {
            estimateGeneral(trialsOf(s), g);
            // Reached only if nothing was thrown. The failure isn't fatal, so the remaining
            // refusals are still tried.
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
    // A missing value not left out.
    s.source[0][50] = std::numeric_limits<double>::quiet_NaN();
    GeneralSettings g = base;
    g.omitMissing = false;
    EXPECT_THROW(estimateGeneral(trialsOf(s), g), std::invalid_argument);
}

}  // namespace

namespace {

// Order statistics against a sorted copy: small and large series, ties,
// sorted and reversed input, ranks at the ends and near the cuts of quantiles.
TEST(OrderStatistics, AreThoseOfTheSortedSeries) {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> normal;
    for (std::size_t n : {1u, 7u, 1000u, 70000u, 300001u}) {
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<double> x(n);
            for (double& v : x) v = normal(rng);
            if (kind == 1) for (double& v : x) v = std::round(v * 2.0);  // few values
            if (kind == 2) std::sort(x.begin(), x.end());
            // Sorting through reverse iterators leaves the series in descending order.
            if (kind == 3) std::sort(x.rbegin(), x.rend());
            std::vector<double> sorted = x;
            std::sort(sorted.begin(), sorted.end());
            std::vector<std::size_t> ranks;
            // For small n some ranks coincide or fall outside: n = 7 gives 0, 6, 0, 1, 6, 3, and n
            // = 1 drops the rank 1. Unordered and repeated ranks are thus part of the test, and
            // results must come back in the order asked for.
            for (std::size_t r : {std::size_t{0}, n - 1, n / 20, n / 20 + 1, n - 1 - n / 20, n / 2}) {
                if (r < n) ranks.push_back(r);
            }
            for (int threads : {1, 5}) {
                const std::vector<double> got = orderStatistics(x.data(), n, ranks, threads);
                for (std::size_t q = 0; q < ranks.size(); ++q) {
                    // Exact equality is right here, since an order statistic is one of the series'
                    // own values and involves no arithmetic.
                    EXPECT_EQ(got[q], sorted[ranks[q]]) << n << " " << kind << " " << ranks[q];
                }
            }
        }
    }
}

}  // namespace
