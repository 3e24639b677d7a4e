// The engine's fast paths (leaf-order passes, sorted future values, hashed
// duplicate search, digamma table) against the plain point-by-point algorithm,
// on data full of ties: values on coarse grids, repeated values, signed zeros,
// non-finite values and series of unequal lengths. Estimates must agree bit for
// bit and failures must give the same message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "general.h"
#include "plain_engine.h"
#include "sorted_values.h"
#include "te.h"
#include "space.h"

namespace {

using Series = std::vector<double>;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// An estimate or the message of the exception that ended it.
struct Outcome {
    std::string message;
    std::uint64_t value = 0;
    bool operator==(const Outcome& o) const { return message == o.message && value == o.value; }
};

template <class F>
Outcome outcomeOf(F f) {
    Outcome o;
    try {
        o.value = bits(f());
    } catch (const std::exception& ex) {
        o.message = ex.what();
    }
    return o;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << (o.message.empty() ? "value bits " + std::to_string(o.value) : o.message);
}

struct Built {
    SpaceOwner s;
    int nPts = 0;
    Built(const Series& X, const Series& Y, int e) {
        setDimensions(e);
        nPts = MakeSpaces(X, Y, e, false, s.XKYpts, s.KYpts, s.XKpts, s.Kpts, s.XKYtree,
                          s.KYtree, s.XKtree, s.Ktree);
    }
};

struct Data {
    std::string name;
    Series X, Y;
};

// A coupled pair rounded to a grid: step 1 over a wide range gives distinct
// enough values with many tied distances; a coarse step repeats values.
Data gridPair(const std::string& name, int n, double step, unsigned seed, int lenYDelta) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    Data d{name, {}, {}};
    double x = 0, y = 0;
    for (int t = 0; t < n + 50; ++t) {
        const double nx = 0.6 * x + 0.4 * y + noise(gen);
        y = 0.5 * y + noise(gen);
        x = nx;
        if (t >= 50) {
            d.X.push_back(std::round(x * 1000 / step) * step);
            d.Y.push_back(std::round(y * 1000 / step) * step);
        }
    }
    d.Y.resize(static_cast<std::size_t>(n + lenYDelta), 7.0);
    return d;
}

std::vector<Data> tiedData() {
    std::vector<Data> data = {
        gridPair("integer grid", 300, 1, 1, 0),
        gridPair("integer grid, Y shorter", 300, 1, 2, -7),
        gridPair("integer grid, Y longer", 300, 1, 3, 9),
        gridPair("coarse grid", 200, 64, 4, 0),
        gridPair("very coarse grid", 120, 1000, 5, -2),
    };
    Data special = gridPair("signed zeros and non-finite values", 250, 1, 6, 0);
    for (std::size_t t = 0; t < special.X.size(); t += 17) special.X[t] = (t % 2) ? 0.0 : -0.0;
    special.X[100] = kInf;
    special.X[140] = -kInf;
    special.Y[60] = kNaN;
    data.push_back(special);
    Data withNaN = gridPair("NaN in X", 150, 1, 7, 0);
    withNaN.X[70] = kNaN;
    data.push_back(withNaN);
    return data;
}

}  // namespace

TEST(FastPaths, EstimatesAreBitIdenticalToThePointByPointAlgorithm) {
    int estimates = 0, failures = 0;
    const std::vector<int> ks = {1, 2, 4, 7};
    for (const Data& d : tiedData()) {
        for (int e = 1; e <= 4; ++e) {
            // The driver builds trees only where a query needs one; run it first,
            // as its end releases the library's shared empty leaf (annClose).
            std::vector<Outcome> driverMi, driverCorr;
            for (int k : ks) {
                for (const char* method : {"MI_diff", "Correlation"}) {
                    const Outcome o = outcomeOf([&] {
                        Series X = d.X, Y = d.Y;
                        double te = 0.0;
                        compute_TE(te, X, Y, e, k, method, -1.0, false);
                        return te;
                    });
                    (method[0] == 'M' ? driverMi : driverCorr).push_back(o);
                }
            }
            Built b(d.X, d.Y, e);
            for (std::size_t ki = 0; ki < ks.size(); ++ki) {
                const int k = ks[ki];
                SCOPED_TRACE(d.name + ", e = " + std::to_string(e) + ", k = " +
                             std::to_string(k));
                const Outcome fast = outcomeOf([&] {
                    return TE_mutual_information_difference(b.nPts, k, e, b.s.XKYtree,
                                                            b.s.KYtree, b.s.XKtree, b.s.Ktree,
                                                            d.X, b.s.XKYpts, b.s.KYpts,
                                                            b.s.XKpts, b.s.Kpts);
                });
                const Outcome plainMi =
                    outcomeOf([&] { return plain::miDiff(b.nPts, k, e, b.s, d.X); });
                EXPECT_EQ(fast, plainMi);
                EXPECT_EQ(driverMi[ki], plainMi);
                ++(fast.message.empty() ? estimates : failures);

                const double r = compute_avg_distance_MI_diff(b.nPts, k, b.s.XKYtree, b.s.XKYpts);
                EXPECT_EQ(bits(r), bits(plain::avgDistance(b.nPts, k, b.s.XKYtree, b.s.XKYpts)));
                const Outcome plainCorr{"", bits(plain::correlation(b.nPts, b.s, r))};
                EXPECT_EQ(driverCorr[ki], plainCorr);
                for (double radius : {r, std::floor(r), 3.0}) {
                    const double fastCorr = TE_generalize_correlation_sum(
                        b.nPts, k, e, b.s.XKYtree, b.s.KYtree, b.s.XKtree, b.s.Ktree, b.s.XKYpts,
                        b.s.KYpts, b.s.XKpts, b.s.Kpts, radius);
                    EXPECT_EQ(bits(fastCorr), bits(plain::correlation(b.nPts, b.s, radius)));
                }
            }
        }
    }
    // The data must exercise both outcomes, or half the comparison is idle.
    EXPECT_GT(estimates, 20);
    EXPECT_GT(failures, 10);
}

TEST(FastPaths, SortedValuesEqualTheLinearScan) {
    for (const Data& d : tiedData()) {
        for (std::size_t first : {std::size_t{1}, std::size_t{3}, d.X.size() - 1, d.X.size(),
                                  d.X.size() + 2}) {
            const SortedValues counts(d.X, first);
            for (std::size_t i = 0; i < d.X.size(); i += 3) {
                const double u0 = d.X[i];
                // Radii at the exact gaps to other values (where rounding decides
                // inclusion), one step either side, and the extremes.
                std::vector<double> radii = {0.0, -1.0, kInf, kNaN, 1e-300};
                for (std::size_t j = 0; j < d.X.size(); j += 11) {
                    const double gap = std::fabs(u0 - d.X[j]);
                    radii.insert(radii.end(),
                                 {gap, std::nextafter(gap, 0.0), std::nextafter(gap, kInf)});
                }
                for (double r : radii) {
                    const int expected = plain::futureCount(d.X, first, u0, r);
                    ASSERT_EQ(counts.count(u0, r), expected)
                        << d.name << ": first " << first << ", u0 " << u0 << ", radius " << r;
                    // The searches from the values' known places, for a value of the
                    // set (one radius for all).
                    if (i >= first) {
                        std::vector<int> each(d.X.size() - first);
                        counts.countEachAt(&r, 0, each.data(), each.size());
                        ASSERT_EQ(each[i - first], expected)
                            << d.name << ": first " << first << ", value " << i << ", radius "
                            << r;
                    }
                }
            }
        }
    }
}

TEST(FastPaths, SafetyCheckGivesTheMessageOfTheAllPairsSearch) {
    // Small alphabets make coinciding points in every space, first met at
    // varying pairs; the grids above add the passing and the X-only cases.
    std::vector<Data> data = tiedData();
    std::mt19937 gen(11);
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 8 + trial;
        const int xValues = 2 + trial % 5, yValues = 1 + trial % 3;
        Data d{"alphabet trial " + std::to_string(trial), {}, {}};
        for (int t = 0; t < n; ++t) {
            d.X.push_back(static_cast<double>(gen() % xValues) * (trial % 2 ? 1 : -1));
            d.Y.push_back(static_cast<double>(gen() % yValues));
        }
        if (trial % 4 == 0) d.Y.resize(n - 2);
        data.push_back(d);
    }
    std::set<std::string> seen;
    for (const Data& d : data) {
        for (int e = 1; e <= 3; ++e) {
            Built b(d.X, d.Y, e);
            const char* expected = plain::safetyCheck(d.X, e, b.s, b.nPts);
            std::string got;
            try {
                safetyCheck(d.X, d.Y, e, b.s.XKYpts, b.s.KYpts, b.s.XKpts, b.s.Kpts, b.nPts);
            } catch (const std::invalid_argument& ex) {
                got = ex.what();
            }
            EXPECT_EQ(got, expected) << d.name << ", e = " << e;
            seen.insert(expected);
        }
    }
    // Every one of the five messages, and a pass.
    EXPECT_EQ(seen.size(), 6u);
}

// The general estimation at unit settings (one trial, every history, delay and
// lag 1, no condition) is compute_TE: same bits, same failures, on the same
// tied data; and at a lag u it is compute_TE on the series shifted so that the
// source value u steps back meets each predicted value.
TEST(FastPaths, GeneralEstimationIsComputeTEWhereTheirSettingsMeet) {
    int compared = 0;
    for (const Data& d : tiedData()) {
        for (int e = 1; e <= 4; ++e) {
            for (int lag = 1; lag <= 3; ++lag) {
                for (int k : {1, 2, 4, 7}) {
                    for (const char* method : {"MI_diff", "Correlation"}) {
                        SCOPED_TRACE(d.name + ", e = " + std::to_string(e) + ", lag = " +
                                     std::to_string(lag) + ", k = " + std::to_string(k) +
                                     ", " + method);
                        // One trial of n values: as far as the source values are
                        // there (the padding of y is never read).
                        const std::size_t n =
                            std::min(d.X.size(), d.Y.size() + static_cast<std::size_t>(lag));
                        Series x(d.X.begin(), d.X.begin() + n);
                        Series y(d.Y.begin(), d.Y.begin() + std::min(n, d.Y.size()));
                        y.resize(n, 0.0);
                        // compute_TE's point j pairs X[j + 1] with Y[j], from j = e - 1;
                        // the general point at t pairs x[t + 1] with y[t + 1 - lag],
                        // from t = max(e, lag) - 1. So X[j] = x[j + s] and
                        // Y[j] = y[j + s + 1 - lag], where Y's first e - 1 values
                        // (padding, where the index is negative) are never read.
                        const long s = lag > e ? lag - e : 0;
                        if (static_cast<long>(n) <= s + 2) continue;
                        const Outcome designed = outcomeOf([&] {
                            Series X(x.begin() + s, x.end());
                            Series Y(X.size(), 0.0);
                            for (long j = 0; j < static_cast<long>(Y.size()); ++j) {
                                const long at = j + s + 1 - lag;
                                if (at >= 0) Y[j] = y[at];
                            }
                            double te = 0.0;
                            compute_TE(te, X, Y, e, k, method, -1.0, false);
                            return te;
                        });
                        const Outcome general = outcomeOf([&] {
                            Trial t;
                            t.target = x.data();
                            t.source = y.data();
                            t.length = n;
                            GeneralSettings g;
                            g.method = method;
                            g.k = k;
                            g.target.history = e;
                            g.source.lag = lag;
                            return estimateGeneral({t}, g).estimate;
                        });
                        EXPECT_EQ(general, designed);
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 300);
}
