// "Gaussian": the estimate against the least-squares fits by Gram-Schmidt on
// the points formed here by the formula, its local values, its refusals, and
// the same bits on any number of threads and for many sources at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "general.h"

namespace {

using Series = std::vector<double>;

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

Series ar(std::mt19937& gen, std::size_t n, const Series* driver, double scale = 1.0) {
    std::normal_distribution<double> e(0.0, 1.0);
    Series v(n);
    double prev = 0;
    for (std::size_t t = 0; t < n; ++t) {
        prev = 0.6 * prev + (driver != nullptr && t > 1 ? 0.4 * (*driver)[t - 2] : 0.0) + e(gen);
        v[t] = scale * prev + 3.0;
    }
    return v;
}

struct Data {
    std::vector<Series> x, y;
    std::vector<std::vector<Series>> z;  // per trial, per condition

    std::vector<Trial> view() const {
        std::vector<Trial> trials;
        for (std::size_t r = 0; r < x.size(); ++r) {
            Trial t;
            t.target = x[r].data();
            t.source = y[r].data();
            for (const Series& c : z[r]) t.conditions.push_back(c.data());
            t.length = x[r].size();
            trials.push_back(t);
        }
        return trials;
    }
};

Data data(unsigned seed, std::vector<std::size_t> lengths, std::size_t conditions) {
    std::mt19937 gen(seed);
    Data d;
    for (std::size_t n : lengths) {
        d.y.push_back(ar(gen, n, nullptr, 2.0));
        std::vector<Series> z;
        for (std::size_t c = 0; c < conditions; ++c) z.push_back(ar(gen, n, nullptr));
        d.x.push_back(ar(gen, n, &d.y.back()));
        d.z.push_back(z);
    }
    return d;
}

// The residual sum of squares of y on the columns and an intercept, by
// modified Gram-Schmidt on the raw columns (no scatter matrix).
double rss(std::vector<Series> cols, Series y) {
    cols.insert(cols.begin(), Series(y.size(), 1.0));
    for (std::size_t j = 0; j < cols.size(); ++j) {
        Series& q = cols[j];
        for (std::size_t k = 0; k < j; ++k) {
            double dot = 0;
            for (std::size_t i = 0; i < q.size(); ++i) dot += q[i] * cols[k][i];
            for (std::size_t i = 0; i < q.size(); ++i) q[i] -= dot * cols[k][i];
        }
        double norm = 0;
        for (double v : q) norm += v * v;
        norm = std::sqrt(norm);
        for (double& v : q) v /= norm;
        double dot = 0;
        for (std::size_t i = 0; i < y.size(); ++i) dot += y[i] * q[i];
        for (std::size_t i = 0; i < y.size(); ++i) y[i] -= dot * q[i];
    }
    double s = 0;
    for (double v : y) s += v * v;
    return s;
}

// The reference estimate: the points by the formula for the point at t.
struct Reference {
    double te;
    std::size_t points;
};
Reference reference(const Data& d, const GeneralSettings& s) {
    std::vector<Series> z, sp;
    Series f;
    const auto past = [](std::vector<Series>& cols, std::size_t at, const Series& v,
                         const PastValues& p, std::size_t t, bool first) {
        for (int m = 0; m < p.history; ++m) {
            if (first) cols.emplace_back();
            cols[at + m].push_back(v[t - (p.lag - 1) - m * p.delay]);
        }
    };
    bool first = true;
    for (std::size_t r = 0; r < d.x.size(); ++r) {
        int reach = (s.target.history - 1) * s.target.delay;
        reach = std::max(reach, s.source.lag - 1 + (s.source.history - 1) * s.source.delay);
        for (const PastValues& c : s.conditions) {
            reach = std::max(reach, c.lag - 1 + (c.history - 1) * c.delay);
        }
        for (std::size_t t = reach; t + 1 < d.x[r].size(); ++t) {
            std::vector<Series> pz, ps;
            Series pf{d.x[r][t + 1]};
            PastValues target = s.target;
            target.lag = 1;
            past(pz, 0, d.x[r], target, t, true);
            for (std::size_t c = 0; c < s.conditions.size(); ++c) {
                std::vector<Series> pc;
                past(pc, 0, d.z[r][c], s.conditions[c], t, true);
                pz.insert(pz.end(), pc.begin(), pc.end());
            }
            past(ps, 0, d.y[r], s.source, t, true);
            bool missing = std::isnan(pf[0]);
            for (const auto* part : {&pz, &ps}) {
                for (const Series& v : *part) missing = missing || std::isnan(v[0]);
            }
            if (s.omitMissing && missing) continue;
            if (first) {
                z.resize(pz.size());
                sp.resize(ps.size());
                first = false;
            }
            f.push_back(pf[0]);
            for (std::size_t j = 0; j < pz.size(); ++j) z[j].push_back(pz[j][0]);
            for (std::size_t j = 0; j < ps.size(); ++j) sp[j].push_back(ps[j][0]);
        }
    }
    std::vector<Series> all = z;
    all.insert(all.end(), sp.begin(), sp.end());
    return {0.5 * std::log(rss(z, f) / rss(all, f)), f.size()};
}

GeneralSettings gaussian() {
    GeneralSettings s;
    s.method = "Gaussian";
    return s;
}

TEST(Gaussian, AgreesWithTheLeastSquaresFits) {
    const struct {
        const char* name;
        std::vector<std::size_t> lengths;
        std::size_t conditions;
        void (*change)(GeneralSettings&);
    } cases[] = {
        {"unit settings", {400}, 0, [](GeneralSettings&) {}},
        {"histories and delays", {500}, 0,
         [](GeneralSettings& s) {
             s.target = {3, 2, 1};
             s.source = {2, 3, 2};
         }},
        {"lag", {300}, 0, [](GeneralSettings& s) { s.source.lag = 4; }},
        {"conditions", {400}, 2,
         [](GeneralSettings& s) { s.conditions = {{2, 1, 1}, {1, 1, 3}}; }},
        {"trials", {120, 90, 200}, 1,
         [](GeneralSettings& s) {
             s.target.history = 2;
             s.conditions = {{1, 2, 2}};
         }},
        {"lower-case name", {200}, 0, [](GeneralSettings& s) { s.method = "gaussian"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Data d = data(11, c.lengths, c.conditions);
        GeneralSettings s = gaussian();
        c.change(s);
        const GeneralResult r = estimateGeneral(d.view(), s);
        const Reference ref = reference(d, s);
        EXPECT_EQ(static_cast<std::size_t>(r.nPoints), ref.points);
        EXPECT_NEAR(r.estimate, ref.te, 1e-11 * std::fabs(ref.te));
        EXPECT_GT(r.estimate, 0.0);
    }
}

TEST(Gaussian, LeavesOutPointsThatTouchAMissingValue) {
    Data d = data(3, {300}, 1);
    d.y[0][40] = std::numeric_limits<double>::quiet_NaN();
    d.z[0][0][100] = std::numeric_limits<double>::quiet_NaN();
    d.x[0][7] = std::numeric_limits<double>::quiet_NaN();
    GeneralSettings s = gaussian();
    s.source.history = 2;
    s.conditions = {{1, 1, 2}};
    s.omitMissing = true;
    const GeneralResult r = estimateGeneral(d.view(), s);
    const Reference ref = reference(d, s);
    EXPECT_EQ(static_cast<std::size_t>(r.nPoints), ref.points);
    EXPECT_EQ(ref.points, 293u);  // 298 points, 5 of them touch a NaN
    EXPECT_NEAR(r.estimate, ref.te, 1e-11 * std::fabs(ref.te));
    s.omitMissing = false;
    EXPECT_THROW(estimateGeneral(d.view(), s), std::invalid_argument);
}

TEST(Gaussian, LocalValuesAverageToTheEstimate) {
    const Data d = data(5, {250, 150}, 1);
    GeneralSettings s = gaussian();
    s.target.history = 2;
    s.conditions = {PastValues{}};
    s.local = true;
    const GeneralResult r = estimateGeneral(d.view(), s);
    ASSERT_EQ(r.local.size(), static_cast<std::size_t>(r.nPoints));
    ASSERT_EQ(r.trial.size(), r.local.size());
    double sum = 0;
    for (double v : r.local) sum += v;
    EXPECT_NEAR(sum / r.nPoints, r.estimate, 1e-12);
    // Not a constant: the points the source explains gain the most.
    double least = r.local[0], most = r.local[0];
    for (double v : r.local) {
        least = std::min(least, v);
        most = std::max(most, v);
    }
    EXPECT_LT(least, 0.0);
    EXPECT_GT(most, 1.0);
    s.local = false;
    EXPECT_EQ(bits(estimateGeneral(d.view(), s).estimate), bits(r.estimate));
}

TEST(Gaussian, IsTheSameBitsOnAnyNumberOfThreads) {
    // More points than one block, so that the blocks run on several threads.
    const Data d = data(8, {300000, 4000}, 1);
    GeneralSettings s = gaussian();
    s.target.history = 3;
    s.source.history = 2;
    s.conditions = {PastValues{}};
    s.local = true;
    const GeneralResult one = estimateGeneral(d.view(), s);
    for (int threads : {2, 7, 15}) {
        s.threads = threads;
        const GeneralResult many = estimateGeneral(d.view(), s);
        EXPECT_EQ(bits(many.estimate), bits(one.estimate)) << threads;
        ASSERT_EQ(many.local.size(), one.local.size());
        for (std::size_t i = 0; i < one.local.size(); ++i) {
            ASSERT_EQ(bits(many.local[i]), bits(one.local[i])) << threads << " " << i;
        }
    }
}

TEST(Gaussian, ManySourcesInOneCallAreEachSourceAlone) {
    const Data d = data(9, {400, 200}, 0);
    std::mt19937 gen(2);
    std::vector<std::vector<Series>> series;
    for (int j = 0; j < 6; ++j) {
        series.push_back({ar(gen, 400, nullptr), ar(gen, 200, nullptr)});
    }
    series[3] = d.y;
    std::vector<std::vector<const double*>> sources;
    for (const auto& s : series) sources.push_back({s[0].data(), s[1].data()});
    GeneralSettings s = gaussian();
    s.source.history = 2;
    s.threads = 4;
    const std::vector<SourceEstimate> all = estimateForSources(d.view(), sources, s);
    ASSERT_EQ(all.size(), sources.size());
    for (std::size_t j = 0; j < sources.size(); ++j) {
        std::vector<Trial> trials = d.view();
        for (std::size_t r = 0; r < trials.size(); ++r) trials[r].source = sources[j][r];
        const GeneralResult alone = estimateGeneral(trials, s);
        EXPECT_EQ(bits(all[j].estimate), bits(alone.estimate)) << j;
        EXPECT_EQ(all[j].nPoints, alone.nPoints);
    }
    // The first failing source decides the error.
    const Series flat(400, 2.5), flat2(200, 2.5);
    sources[4] = {flat.data(), flat2.data()};
    try {
        estimateForSources(d.view(), sources, s);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "\"Gaussian\": the source past is constant over the points used; transfer "
                     "entropy is not defined.");
    }
}

TEST(Gaussian, RefusesDataWithoutAFit) {
    const std::string collinear =
        " is a linear function of the coordinates before it (the target past, the conditions "
        "and the source past, in this order) at every point used; the least-squares fit is not "
        "defined. Leave out the repeated series or values.";
    const struct {
        const char* message;
        void (*change)(Data&, GeneralSettings&);
    } cases[] = {
        {"\"Gaussian\": the source past is constant over the points used; transfer entropy is "
         "not defined.",
         [](Data& d, GeneralSettings&) { d.y[0].assign(d.y[0].size(), 0.1); }},
        {"\"Gaussian\": the condition past is constant over the points used; transfer entropy "
         "is not defined.",
         [](Data& d, GeneralSettings& s) {
             d.z[0] = {Series(d.x[0].size(), 7.0)};
             s.conditions = {PastValues{}};
         }},
        // The source is the target: its past is the target's.
        {"source past",
         [](Data& d, GeneralSettings&) { d.y[0] = d.x[0]; }},
        // A condition that is an affine function of the source.
        {"source past",
         [](Data& d, GeneralSettings& s) {
             Series c = d.y[0];
             for (double& v : c) v = 3.0 * v - 1.0;
             d.z[0] = {c};
             s.conditions = {PastValues{}};
         }},
        {"\"Gaussian\": the target's next value is a linear function of the target past and "
         "the conditions at every point used; the transfer entropy is not defined.",
         [](Data& d, GeneralSettings&) {
             d.x[0][0] = 5;
             for (std::size_t t = 1; t < d.x[0].size(); ++t) d.x[0][t] = 0.5 * d.x[0][t - 1] + 1;
         }},
        {"\"Gaussian\": the target's next value is a linear function of the target past, the "
         "conditions and the source past at every point used; the transfer entropy is "
         "infinite.",
         [](Data& d, GeneralSettings&) {
             for (std::size_t t = 1; t < d.x[0].size(); ++t) d.x[0][t] = 2.0 * d.y[0][t - 1];
         }},
        {"\"Gaussian\" needs finite values: a point has a missing or infinite coordinate.",
         [](Data& d, GeneralSettings&) { d.y[0][20] = HUGE_VAL; }},
        {"\"Gaussian\" needs more points than coordinates and intercept: 4 points for 5 "
         "coordinates; use longer series or shorter histories.",
         [](Data& d, GeneralSettings& s) {
             s.target.history = 2;
             s.source.history = 2;
             d.x[0].resize(6);
             d.y[0].resize(6);
         }},
        {"A Theiler window applies to the method \"KSG\" only.",
         [](Data&, GeneralSettings& s) { s.theiler = 2; }},
    };
    for (const auto& c : cases) {
        Data d = data(4, {200}, 0);
        GeneralSettings s = gaussian();
        c.change(d, s);
        try {
            estimateGeneral(d.view(), s);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::invalid_argument& e) {
            const std::string expected = std::string(c.message) == "source past"
                                             ? "\"Gaussian\": the source past" + collinear
                                             : c.message;
            EXPECT_EQ(e.what(), expected);
        }
    }
}

}  // namespace
