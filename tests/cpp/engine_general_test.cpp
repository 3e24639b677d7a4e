// The general estimation: which points it forms (histories, delays, lags,
// conditions, trials, points touching a NaN left out) against spaces filled
// here by the formula for the point at t, its local values, and its refusals.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "general.h"
#include "ksg.h"
#include "te.h"
#include "estimators.h"

namespace {

using Series = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct TrialData {
    Series x, y;
    std::vector<Series> z;
};

Series ar(std::mt19937& gen, std::size_t n, const Series* driver) {
    std::normal_distribution<double> e(0.0, 1.0);
    Series v(n);
    double prev = 0;
    for (std::size_t t = 0; t < n; ++t) {
        prev = 0.5 * prev + (driver != nullptr && t > 0 ? 0.6 * (*driver)[t - 1] : 0.0) + e(gen);
        v[t] = prev;
    }
    return v;
}

std::vector<Trial> viewOf(const std::vector<TrialData>& data) {
    std::vector<Trial> trials;
    for (const TrialData& d : data) {
        Trial t;
        t.target = d.x.data();
        t.source = d.y.data();
        for (const Series& z : d.z) t.conditions.push_back(z.data());
        t.length = d.x.size();
        trials.push_back(t);
    }
    return trials;
}

// The points by the formula, each space an array of rows.
struct Rows {
    std::vector<Series> future, target, source, condition;
    std::vector<std::int64_t> key;
};

Series pastOf(const Series& v, long t, const PastValues& p) {
    Series out;
    for (int m = 0; m < p.history; ++m) out.push_back(v[t + 1 - p.lag - m * p.delay]);
    return out;
}

Rows rowsOf(const std::vector<TrialData>& data, const GeneralSettings& s) {
    Rows r;
    std::int64_t offset = 0;
    PastValues target = s.target;
    target.lag = 1;
    for (const TrialData& d : data) {
        const long n = static_cast<long>(d.x.size());
        for (long t = 0; t <= n - 2; ++t) {
            bool exists = t + 1 - target.lag - (target.history - 1) * target.delay >= 0 &&
                          t + 1 - s.source.lag - (s.source.history - 1) * s.source.delay >= 0;
            for (const PastValues& c : s.conditions) {
                exists = exists && t + 1 - c.lag - (c.history - 1) * c.delay >= 0;
            }
            if (!exists) continue;
            Series all{d.x[t + 1]};
            const Series tp = pastOf(d.x, t, target), sp = pastOf(d.y, t, s.source);
            Series cp;
            for (std::size_t c = 0; c < s.conditions.size(); ++c) {
                const Series v = pastOf(d.z[c], t, s.conditions[c]);
                cp.insert(cp.end(), v.begin(), v.end());
            }
            all.insert(all.end(), tp.begin(), tp.end());
            all.insert(all.end(), sp.begin(), sp.end());
            all.insert(all.end(), cp.begin(), cp.end());
            bool missing = false;
            for (double v : all) missing = missing || std::isnan(v);
            if (missing && s.omitMissing) continue;
            r.future.push_back({d.x[t + 1]});
            r.target.push_back(tp);
            r.source.push_back(sp);
            r.condition.push_back(cp);
            r.key.push_back(offset + t);
        }
        offset += n + s.theiler + 1;
    }
    return r;
}

// An array of the rows' concatenated parts.
struct Array {
    double** pts = nullptr;
    int dim = 0;
    Array(const std::vector<const std::vector<Series>*>& parts, std::size_t n) {
        for (const auto* p : parts) dim += static_cast<int>(n > 0 ? (*p)[0].size() : 0);
        pts = annAllocPts(static_cast<int>(n), dim);
        for (std::size_t i = 0; i < n; ++i) {
            int c = 0;
            for (const auto* p : parts) {
                for (double v : (*p)[i]) pts[i][c++] = v;
            }
        }
    }
    ~Array() { annDeallocPts(pts); }
};

// The estimate on spaces filled by the formula.
double reference(const std::vector<TrialData>& data, const GeneralSettings& s) {
    const Rows r = rowsOf(data, s);
    const std::size_t n = r.future.size();
    const int np = static_cast<int>(n);
    if (s.method == "KSG") {
        Array joint({&r.future, &r.source, &r.target, &r.condition}, n);
        Array fz({&r.future, &r.target, &r.condition}, n);
        Array sz({&r.source, &r.target, &r.condition}, n);
        Array z({&r.target, &r.condition}, n);
        KsgInput in{joint.pts, joint.dim, fz.pts, fz.dim, sz.pts, sz.dim,
                    z.pts,     z.dim,     np,     r.key.data(), s.theiler};
        return ksgEstimate(in, s.k, nullptr);
    }
    Array xky({&r.future, &r.target, &r.source}, n), ky({&r.target, &r.source}, n);
    Array xk({&r.future, &r.target}, n), kk({&r.target}, n);
    double te;
    {
        Space XKY(xky.pts, np, xky.dim), KY(ky.pts, np, ky.dim);
        Space XK(xk.pts, np, xk.dim), K(kk.pts, np, kk.dim);
        te = s.method == "MI_diff"
                 ? miDifferenceOfPoints(np, s.k, XKY, KY, XK, K, nullptr)
                 : correlationSum(np, XKY, KY, XK, K, averageKthDistance(np, s.k, XKY));
    }
    annClose();
    return te;
}

struct Case {
    const char* name;
    const char* method;
    PastValues target, source;
    std::vector<PastValues> conditions;
    std::vector<std::size_t> trialLengths;
    int theiler;
    bool withNaN;
};

}  // namespace

TEST(General, FormsThePointsOfEveryEmbeddingConditionAndTrial) {
    const std::vector<Case> cases = {
        {"target history 3, delay 2", "MI_diff", {3, 2, 1}, {1, 1, 1}, {}, {300}, 0, false},
        {"source history 2, delay 3, lag 4", "MI_diff", {2, 1, 1}, {2, 3, 4}, {}, {300}, 0, false},
        {"lag beyond the history", "Correlation", {1, 1, 1}, {1, 1, 5}, {}, {250}, 0, false},
        {"three trials of unequal lengths", "MI_diff", {2, 1, 1}, {2, 1, 2}, {}, {90, 140, 60}, 0, false},
        {"missing values left out", "Correlation", {2, 2, 1}, {1, 1, 1}, {}, {200, 120}, 0, true},
        {"missing values left out", "MI_diff", {1, 1, 1}, {3, 1, 1}, {}, {260}, 0, true},
        {"a condition", "KSG", {2, 1, 1}, {1, 1, 1}, {{2, 2, 1}}, {200}, 0, false},
        {"two conditions, trials, window", "KSG", {1, 1, 1}, {2, 1, 2}, {{1, 1, 3}, {2, 1, 1}}, {120, 90}, 3, false},
        {"condition with missing values", "KSG", {1, 1, 1}, {1, 1, 1}, {{3, 1, 1}}, {180}, 1, true},
    };
    std::mt19937 gen(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + c.method);
        std::vector<TrialData> data;
        for (std::size_t len : c.trialLengths) {
            TrialData d;
            d.y = ar(gen, len, nullptr);
            for (std::size_t j = 0; j < c.conditions.size(); ++j) d.z.push_back(ar(gen, len, nullptr));
            d.x = ar(gen, len, &d.y);
            if (c.withNaN) {
                d.x[len / 3] = kNaN;
                d.y[len / 2] = kNaN;
                for (Series& z : d.z) z[len / 4] = kNaN;
            }
            data.push_back(d);
        }
        GeneralSettings s;
        s.method = c.method;
        s.k = 3;
        s.target = c.target;
        s.source = c.source;
        s.conditions = c.conditions;
        s.theiler = c.theiler;
        s.omitMissing = c.withNaN;
        const bool correlation = std::string(c.method) == "Correlation";
        s.local = !correlation;
        const GeneralResult g = estimateGeneral(viewOf(data), s);
        EXPECT_EQ(bits(g.estimate), bits(reference(data, s)));
        EXPECT_EQ(static_cast<std::size_t>(g.nPoints), rowsOf(data, s).future.size());

        // Local values: one per point, at its trial and predicted value, with
        // the estimate as their mean.
        if (correlation) continue;
        ASSERT_EQ(g.local.size(), static_cast<std::size_t>(g.nPoints));
        double sum = 0;
        for (double v : g.local) sum += v;
        EXPECT_NEAR(sum / g.nPoints, g.estimate, 1e-12 * std::fabs(g.estimate) + 1e-15);
        const Rows r = rowsOf(data, s);
        for (std::size_t i = 0; i < r.future.size(); i += 37) {
            const TrialData& d = data[static_cast<std::size_t>(g.trial[i])];
            EXPECT_EQ(bits(d.x[static_cast<std::size_t>(g.time[i])]), bits(r.future[i][0]));
        }
    }
}

TEST(General, RefusesSettingsItCannotUse) {
    std::mt19937 gen(5);
    TrialData d;
    d.y = ar(gen, 100, nullptr);
    d.x = ar(gen, 100, &d.y);
    d.z = {ar(gen, 100, nullptr)};
    const struct {
        const char* message;
        void (*change)(GeneralSettings&);
    } cases[] = {
        {"Method not specified correctly. Please choose one of the following. "
         "(\"MI_diff\", \"Correlation\", \"KSG\", \"discrete\", \"Gaussian\")",
         [](GeneralSettings& s) { s.method = "Kraskov"; }},
        {"Conditions apply to the methods \"KSG\", \"discrete\" and \"Gaussian\" only.",
         [](GeneralSettings& s) { s.method = "MI_diff"; }},
        {"A Theiler window applies to the method \"KSG\" only.",
         [](GeneralSettings& s) { s.conditions.clear(); s.method = "Correlation"; s.theiler = 1; }},
        {"Local values are given by the methods \"KSG\", \"MI_diff\", \"discrete\" and \"Gaussian\" only.",
         [](GeneralSettings& s) { s.conditions.clear(); s.method = "Correlation"; s.local = true; }},
        {"theiler must be at least 0", [](GeneralSettings& s) { s.theiler = -1; }},
        {"embedding must be at least 1", [](GeneralSettings& s) { s.target.history = 0; }},
        {"source_delay must be at least 1", [](GeneralSettings& s) { s.source.delay = -3; }},
        {"lag must be at least 1", [](GeneralSettings& s) { s.source.lag = 0; }},
        {"condition_lag must be at least 1", [](GeneralSettings& s) { s.conditions[0].lag = 0; }},
        {"k must be at least 1", [](GeneralSettings& s) { s.k = 0; }},
        {"Fewer than k neighbours outside the Theiler window. Please use a smaller k or a "
         "smaller theiler.",
         [](GeneralSettings& s) { s.theiler = 60; s.k = 40; }},
        {"every trial must have one series for each condition",
         [](GeneralSettings& s) { s.conditions.push_back({}); }},
    };
    for (const auto& c : cases) {
        GeneralSettings s;
        s.method = "KSG";
        s.conditions = {PastValues{}};
        c.change(s);
        try {
            estimateGeneral(viewOf({d}), s);
            ADD_FAILURE() << "no failure for: " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Settings that reach beyond the data, or whose points no memory could hold,
// are refused before anything is sized by them, naming the setting, its value
// and its limit; also where a method's spaces would have held no point at all.
TEST(General, RefusesSettingsBeyondTheData) {
    std::mt19937 gen(9);
    TrialData d;
    d.y = ar(gen, 300, nullptr);
    d.x = ar(gen, 300, &d.y);
    d.z = {ar(gen, 300, nullptr), ar(gen, 300, nullptr)};
    TrialData shorter = d;
    for (Series* v : {&shorter.x, &shorter.y, &shorter.z[0], &shorter.z[1]}) v->resize(50);
    TrialData one{{1.0}, {2.0}, {{3.0}, {4.0}}};
    const std::string beyond = ", which leaves no point: the series have 300 values, and ";
    const struct {
        std::string message;
        std::vector<TrialData> data;
        void (*change)(GeneralSettings&);
    } cases[] = {
        {"embedding is 1000000000" + beyond + "with target_delay 1, embedding can be at most 299.",
         {d}, [](GeneralSettings& s) { s.target.history = 1000000000; }},
        {"embedding is 300" + beyond + "with target_delay 1, embedding can be at most 299.", {d},
         [](GeneralSettings& s) { s.target.history = 300; }},
        {"embedding is 400" + beyond + "with target_delay 2, embedding can be at most 150.", {d},
         [](GeneralSettings& s) { s.target = {400, 2, 1}; }},
        {"target_delay is 4" + beyond + "with embedding 100, target_delay can be at most 3.", {d},
         [](GeneralSettings& s) { s.target = {100, 4, 1}; }},
        {"target_delay is 2147483647" + beyond + "with embedding 2, target_delay can be at most 298.",
         {d}, [](GeneralSettings& s) { s.target = {2, INT_MAX, 1}; }},
        {"lag is 2147483647" + beyond + "lag can be at most 299.", {d},
         [](GeneralSettings& s) { s.source.lag = INT_MAX; }},
        {"source_delay is 5" + beyond +
             "with source_embedding 100 and lag 2, source_delay can be at most 3.",
         {d}, [](GeneralSettings& s) { s.source = {100, 5, 2}; }},
        {"condition_embedding of condition 2 is 1000" + beyond +
             "with condition_delay 1, condition_embedding can be at most 299.",
         {d}, [](GeneralSettings& s) { s.conditions[1].history = 1000; }},
        {"condition_lag of condition 1 is 1000000" + beyond + "condition_lag can be at most 299.",
         {d}, [](GeneralSettings& s) { s.conditions[0].lag = 1000000; }},
        {"embedding is 400, which leaves no point: the longest trial has 300 values, and with "
         "target_delay 1, embedding can be at most 299.",
         {shorter, d}, [](GeneralSettings& s) { s.target.history = 400; }},
        {"The series are too short for one point: the series have 1 value, and a point needs at "
         "least 2.",
         {one}, [](GeneralSettings&) {}},
        {"There are no trials to estimate from.", {}, [](GeneralSettings&) {}},
        // A setting below 1 is the settings' own check's, whatever else is wrong.
        {"embedding must be at least 1", {d},
         [](GeneralSettings& s) { s.target.history = 0; s.source.history = INT_MAX; }},
    };
    for (const char* method : {"KSG", "MI_diff", "Correlation"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(method) + ": " + c.message);
            GeneralSettings s;
            s.method = method;
            if (s.method == "KSG") s.conditions = {PastValues{}, PastValues{}};
            const std::vector<TrialData> data =
                s.method == "KSG" ? c.data : [&] {
                    std::vector<TrialData> out = c.data;
                    for (TrialData& t : out) t.z.clear();
                    return out;
                }();
            if (c.message.rfind("condition", 0) == 0 && s.method != "KSG") continue;
            c.change(s);
            const std::vector<Trial> trials = viewOf(data);
            std::vector<const double*> sources;
            for (const Trial& t : trials) sources.push_back(t.source);
            for (int routine = 0; routine < 2; ++routine) {
                try {
                    if (routine == 0) estimateGeneral(trials, s);
                    if (routine == 1) estimateForSources(trials, {sources, sources}, s);
                    ADD_FAILURE() << "no failure";
                } catch (const std::invalid_argument& e) {
                    EXPECT_EQ(e.what(), c.message);
                }
            }
        }
    }
    // At the limit, the points there are.
    GeneralSettings s;
    s.method = "KSG";
    s.k = 1;
    s.target.history = 296;
    EXPECT_EQ(estimateGeneral(viewOf({{d.x, d.y, {}}}), s).nPoints, 4);
}

// Points that no memory could hold (here some 15 TB): refused before anything
// is allocated, naming the history that adds the most coordinates.
TEST(General, RefusesPointsBeyondTheMemory) {
    TrialData d{Series(1000000, 0.5), Series(1000000, 0.25), {Series(1000000, 1.0)}};
    for (const char* method : {"KSG", "MI_diff"}) {
        GeneralSettings s;
        s.method = method;
        s.target.history = 500000;
        if (s.method != "KSG") d.z.clear();
        if (s.method == "KSG") s.conditions = {PastValues{}};
        try {
            estimateGeneral(viewOf({d}), s);
            ADD_FAILURE() << "no failure for " << method;
        } catch (const std::invalid_argument& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("embedding is 500000: with it the points of the spaces would need ", 0),
                      0u) << m;
            EXPECT_NE(m.find(" GB of memory this process can have."), std::string::npos) << m;
        }
        s.target.history = 1;
        s.source.history = 400000;
        if (s.method == "KSG") s.conditions[0].history = 300000;
        try {
            estimateGeneral(viewOf({d}), s);
            ADD_FAILURE() << "no failure for " << method;
        } catch (const std::invalid_argument& e) {
            const std::string named = s.method == "KSG" ? "condition_embedding of condition 1 is 300000"
                                                        : "source_embedding is 400000";
            EXPECT_EQ(std::string(e.what()).rfind(named + ":", 0), 0u) << e.what();
        }
    }
}
