// The "KSG" estimator against an all-pairs computation written here from its
// definition, bit for bit (the same terms summed in the same order), over
// spaces of every size, k from 1 to 8, Theiler windows, keys of several trials,
// ties, grids and copies; and its errors and interrupts.
#include <gtest/gtest.h>

#include <boost/math/special_functions/digamma.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "digamma_table.h"
#include "interrupts.h"
#include "ksg.h"
#include "stop_at.h"

namespace {

enum class Values { kNormal, kThreeValues, kTenths, kCopies };

struct Case {
    const char* name;
    int n;
    int source;  // coordinates of the source past
    int z;       // coordinates of Z
    Values values;
    int theiler;
    bool trials;    // keys of three trials, some points left out; else no keys
    bool shuffled;  // the points not in time order
};

// Rows of the four spaces, filled from one row per point of (future, source
// past, Z).
struct Data {
    int n, ds, dz;
    std::vector<double> joint, fz, sz, z;
    std::vector<double*> jointRows, fzRows, szRows, zRows;
    std::vector<std::int64_t> key;

    Data(const Case& c, std::uint32_t seed) : n(c.n), ds(c.source), dz(c.z) {
        std::mt19937_64 rng(seed);
        std::normal_distribution<double> normal;
        const int dj = 1 + ds + dz;
        joint.resize(static_cast<std::size_t>(n) * dj);
        for (int i = 0; i < n; ++i) {
            double* p = &joint[static_cast<std::size_t>(i) * dj];
            if (c.values == Values::kCopies && i > 0 && rng() % 3 == 0) {
                const std::size_t from = rng() % i;
                std::copy_n(&joint[from * dj], dj, p);
                continue;
            }
            for (int j = 0; j < dj; ++j) {
                const double v = normal(rng);
                switch (c.values) {
                    case Values::kThreeValues: p[j] = static_cast<double>(rng() % 3); break;
                    case Values::kTenths: p[j] = std::round(v * 10) / 10; break;
                    default: p[j] = v;
                }
            }
        }
        const auto fill = [&](std::vector<double>& to, std::vector<double*>& rows, bool future,
                              bool source) {
            const int d = future + (source ? ds : 0) + dz;
            to.resize(static_cast<std::size_t>(n) * d);
            for (int i = 0; i < n; ++i) {
                const double* p = &joint[static_cast<std::size_t>(i) * dj];
                double* q = &to[static_cast<std::size_t>(i) * d];
                if (future) *q++ = p[0];
                if (source) q = std::copy_n(p + 1, ds, q);
                std::copy_n(p + 1 + ds, dz, q);
            }
            for (int i = 0; i < n; ++i) rows.push_back(&to[static_cast<std::size_t>(i) * d]);
        };
        fill(fz, fzRows, true, false);
        fill(sz, szRows, false, true);
        fill(z, zRows, false, false);
        for (int i = 0; i < n; ++i) jointRows.push_back(&joint[static_cast<std::size_t>(i) * dj]);
        if (c.trials) {
            // Trial r's times are offset_r + t, the offsets far enough apart
            // that no window spans two trials; every seventh time is missing.
            std::int64_t t = 1000;
            for (int i = 0; i < n; ++i) {
                if (i % (n / 3 + 1) == 0) t += 1000000;
                t += 1 + (i % 7 == 3);
                key.push_back(t);
            }
        }
        if (c.shuffled) {
            if (key.empty()) {
                key.resize(static_cast<std::size_t>(n));
                std::iota(key.begin(), key.end(), std::int64_t{0});
            }
            std::shuffle(key.begin(), key.end(), rng);
        }
    }

    KsgInput input(int theiler) {
        return {jointRows.data(), 1 + ds + dz, fzRows.data(), 1 + dz,
                szRows.data(),    ds + dz,     zRows.data(),  dz,
                n,                key.empty() ? nullptr : key.data(), theiler};
    }
};

double distance(const double* a, const double* b, int d) {
    double m = 0;
    for (int j = 0; j < d; ++j) m = std::max(m, std::fabs(a[j] - b[j]));
    return m;
}

// The local values for k = 1 to 8 (index k - 1) from all pairs; empty where a
// point has fewer than k points outside its window.
// zeroEps counts the points whose eps is 0.
std::vector<std::vector<double>> allPairs(Data& data, int theiler, int& zeroEps) {
    const KsgInput in = data.input(theiler);
    const int n = in.nPts;
    std::vector<std::vector<double>> local(8, std::vector<double>(n));
    std::vector<bool> possible(8, true);
    for (int i = 0; i < n; ++i) {
        std::vector<double> dj, dfz, dsz, dz;
        for (int j = 0; j < n; ++j) {
            const std::int64_t ki = in.key ? in.key[i] : i, kj = in.key ? in.key[j] : j;
            if (std::llabs(ki - kj) <= theiler) continue;
            dj.push_back(distance(in.joint[i], in.joint[j], in.jointDim));
            dfz.push_back(distance(in.fz[i], in.fz[j], in.fzDim));
            dsz.push_back(distance(in.sz[i], in.sz[j], in.szDim));
            dz.push_back(distance(in.z[i], in.z[j], in.zDim));
        }
        std::vector<double> sorted = dj;
        std::sort(sorted.begin(), sorted.end());
        for (int k = 1; k <= 8; ++k) {
            if (static_cast<int>(sorted.size()) < k) {
                possible[k - 1] = false;
                continue;
            }
            const double eps = sorted[k - 1];
            zeroEps += eps == 0;
            const auto closer = [eps](const std::vector<double>& d) {
                return static_cast<int>(std::count_if(d.begin(), d.end(),
                                                      [eps](double v) { return v < eps; }));
            };
            using boost::math::digamma;
            local[k - 1][i] = digamma(static_cast<double>(k)) -
                              digamma(static_cast<double>(closer(dfz) + 1)) -
                              digamma(static_cast<double>(closer(dsz) + 1)) +
                              digamma(static_cast<double>(closer(dz) + 1));
        }
    }
    for (int k = 1; k <= 8; ++k) {
        if (!possible[k - 1]) local[k - 1].clear();
    }
    return local;
}

const Case kCases[] = {
    // Joint spaces of 3 to 11 coordinates.
    {"joint 3", 500, 1, 1, Values::kNormal, 0, false, false},
    {"joint 4, window 1", 400, 1, 2, Values::kNormal, 1, false, false},
    {"joint 5, trials, window 5", 600, 1, 3, Values::kNormal, 5, true, false},
    {"joint 6, source 3", 500, 3, 2, Values::kNormal, 0, true, false},
    {"joint 7", 400, 2, 4, Values::kNormal, 1, false, false},
    {"joint 8, window 5", 400, 3, 4, Values::kNormal, 5, false, false},
    {"joint 11", 300, 3, 7, Values::kNormal, 1, true, false},
    // Ties: three values (nearly every eps 0 or 1), tenths, exact copies.
    {"three values, joint 3", 600, 1, 1, Values::kThreeValues, 0, false, false},
    {"three values, joint 5, window 5", 500, 1, 3, Values::kThreeValues, 5, true, false},
    {"three values, joint 9", 400, 2, 6, Values::kThreeValues, 1, false, false},
    {"tenths, joint 3, window 1", 700, 1, 1, Values::kTenths, 1, false, false},
    {"tenths, joint 5", 600, 1, 3, Values::kTenths, 0, true, false},
    {"tenths, joint 6, window 5", 500, 2, 3, Values::kTenths, 5, false, false},
    {"copies, joint 4", 600, 1, 2, Values::kCopies, 0, false, false},
    {"copies, joint 5, window 5", 500, 1, 3, Values::kCopies, 5, true, false},
    {"copies, joint 10, window 1", 300, 3, 6, Values::kCopies, 1, false, false},
    // Keys not in the order of the points.
    {"shuffled, joint 5, window 5", 500, 1, 3, Values::kNormal, 5, false, true},
    {"shuffled trials, tenths, window 1", 500, 1, 2, Values::kTenths, 1, true, true},
    {"shuffled, copies, window 0", 500, 1, 2, Values::kCopies, 0, false, true},
    // Larger sets, where the trees have many levels.
    {"large, joint 5, window 5", 2000, 1, 3, Values::kNormal, 5, true, false},
    {"large, tenths, joint 4", 2000, 1, 2, Values::kTenths, 1, false, false},
};

}  // namespace

TEST(Ksg, AgreesBitForBitWithAllPairs) {
    std::uint32_t seed = 1;
    int zeroEps = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Data data(c, seed++);
        const std::vector<std::vector<double>> expected = allPairs(data, c.theiler, zeroEps);
        for (int k = 1; k <= 8; ++k) {
            const std::vector<double>& want = expected[k - 1];
            ASSERT_FALSE(want.empty()) << "k " << k;
            std::vector<double> local;
            const double estimate = ksgEstimate(data.input(c.theiler), k, &local);
            double sum = 0;
            for (double v : want) sum += v;
            EXPECT_EQ(estimate, sum / c.n) << "k " << k;
            ASSERT_EQ(local.size(), want.size());
            for (int i = 0; i < c.n; ++i) {
                ASSERT_EQ(local[i], want[i]) << "k " << k << ", point " << i;
            }
            // Without local values, the same estimate.
            EXPECT_EQ(ksgEstimate(data.input(c.theiler), k, nullptr), estimate);
        }
    }
    EXPECT_GT(zeroEps, 1000);  // points with eps 0 (all counts 0) must occur
}

TEST(Ksg, RefusesWhatItCannotEstimate) {
    Case c{"small", 12, 1, 1, Values::kNormal, 0, false, false};
    Data data(c, 3);
    struct Refusal {
        int k;
        int theiler;
        const char* message;
    };
    const char* tooFew =
        "Fewer than k neighbours outside the Theiler window. Please use a smaller k or a "
        "smaller theiler.";
    const Refusal refusals[] = {
        {0, 0, "k must be at least 1"},
        {-3, 0, "k must be at least 1"},
        {12, 0, tooFew},  // 11 other points
        {6, 3, tooFew},  // the first point has 8 points outside its window, the middle ones 5
        {1, 11, tooFew},  // every window holds every point
        {2, -1, "theiler must be at least 0"},
    };
    for (const Refusal& r : refusals) {
        try {
            ksgEstimate(data.input(r.theiler), r.k, nullptr);
            ADD_FAILURE() << "k " << r.k << ", theiler " << r.theiler << ": no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), r.message) << "k " << r.k << ", theiler " << r.theiler;
        }
    }
    EXPECT_NO_THROW(ksgEstimate(data.input(3), 5, nullptr));
    EXPECT_NO_THROW(ksgEstimate(data.input(0), 11, nullptr));

    // A window as wide as the series is refused before any search, which
    // would pass over every point of every window (here minutes).
    Case large{"large", 100000, 1, 2, Values::kNormal, 0, true, true};
    Data many(large, 4);
    EXPECT_THROW(ksgEstimate(many.input(2000000), 1, nullptr), std::invalid_argument);
}

// A coordinate that is not finite: the bucket trees refuse the points, and
// the all-pairs fallback answers as the trees would over finite ones.
TEST(Ksg, PointsTheTreesRefuseAreCountedByAllPairs) {
    Case c{"small", 300, 1, 2, Values::kTenths, 1, false, false};
    Data data(c, 8);
    std::vector<double> tree, fallback;
    const double viaTrees = ksgEstimate(data.input(1), 3, &tree);
    // A far coordinate, then an infinite one in its place: the points stay
    // as far from every other as before in the max norm.
    data.joint[1] = 1e300;
    data.sz[0] = 1e300;
    std::vector<double> far;
    const double farAway = ksgEstimate(data.input(1), 3, &far);
    data.joint[1] = HUGE_VAL;
    data.sz[0] = HUGE_VAL;
    EXPECT_EQ(ksgEstimate(data.input(1), 3, &fallback), farAway);
    EXPECT_EQ(fallback, far);
    EXPECT_NE(farAway, viaTrees);
}

TEST(Ksg, DigammaTableGivesBoostsValues) {
    DigammaTable psi;
    for (int pass = 0; pass < 2; ++pass) {  // computed, then looked up
        for (int count : {1, 2, 3, 10, 1000, 65535, 65536, 70000, 2147483647}) {
            const double want = boost::math::digamma(static_cast<double>(count));
            const double got = psi(count);
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "count " << count;
        }
    }
}


// Every poll of a run (each pass, and the copies' descents) can stop it; the
// next run gives the same estimate.
TEST(Ksg, AnyPollStopsTheEstimate) {
    for (Values values : {Values::kNormal, Values::kThreeValues}) {
        Case c{"polls", 9000, 1, 2, values, 2, true, false};
        Data data(c, 5);
        const double fresh = ksgEstimate(data.input(2), 4, nullptr);
        StopAt counter;
        {
            const InterruptCheck installed(StopAt::check, &counter);
            EXPECT_EQ(ksgEstimate(data.input(2), 4, nullptr), fresh);
        }
        ASSERT_GE(counter.polls, 8);
        for (long n = 1; n <= counter.polls; ++n) {
            StopAt stopper;
            stopper.stopAt = n;
            {
                const InterruptCheck installed(StopAt::check, &stopper);
                EXPECT_THROW(ksgEstimate(data.input(2), 4, nullptr), Interrupted) << n;
            }
            EXPECT_EQ(stopper.polls, n);
        }
        EXPECT_EQ(ksgEstimate(data.input(2), 4, nullptr), fresh);
    }
}
