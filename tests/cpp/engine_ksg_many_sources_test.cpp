// "KSG" for many sources with one target on few points: the sorted neighbour
// lists give ksgEstimate's estimates and local values bit for bit, on tied
// data (few values, tenths, copies, infinite distances), Theiler windows, keys
// of two trials in and out of order, Z of one to four coordinates, source
// pasts of one to five and k from 1 to 8 and 12; and a batch that takes the
// lists gives what each source gives alone, failures included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "general.h"
#include "interrupts.h"
#include "ksg.h"
#include "ksg_sorted_lists.h"
#include "stop_at.h"

namespace {

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// kFar: tenths around 1e308, and now and then -1.5e308, whose distance from
// them is infinite: a point with fewer than k of those has an infinite eps.
enum class Values { kNormal, kThreeValues, kTenths, kCopies, kFar };

double drawn(Values values, std::mt19937_64& rng) {
    std::normal_distribution<double> normal;
    switch (values) {
        case Values::kThreeValues: return static_cast<double>(rng() % 3);
        case Values::kTenths: return std::round(normal(rng) * 10) / 10;
        case Values::kFar:
            if (rng() % 50 == 0) return -1.5e308;
            return 1e308 * (1 + std::round(normal(rng) * 10) / 100);
        default: return normal(rng);
    }
}

// One target's points (future, Z) and several sources' pasts, with the
// spaces of each source's input laid out as ksgEstimate takes them.
struct Points {
    int n, ds, dz;
    std::vector<double> target;               // n rows of (future, Z)
    std::vector<std::vector<double>> source;  // per source, n rows of ds
    std::vector<std::int64_t> key;

    // Copies repeat an earlier point's target and source values together.
    Points(int n_, int ds_, int dz_, int sources, Values values, bool trials, bool shuffled,
           std::uint32_t seed)
        : n(n_), ds(ds_), dz(dz_), source(static_cast<std::size_t>(sources)) {
        std::mt19937_64 rng(seed);
        const Values v = values == Values::kCopies ? Values::kTenths : values;
        std::vector<int> copyOf(static_cast<std::size_t>(n), -1);
        for (int i = 1; values == Values::kCopies && i < n; ++i) {
            if (rng() % 3 == 0) copyOf[i] = static_cast<int>(rng() % i);
        }
        const auto fill = [&](std::vector<double>& to, int d) {
            to.resize(static_cast<std::size_t>(n) * d);
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < d; ++c) {
                    to[static_cast<std::size_t>(i) * d + c] =
                        copyOf[i] >= 0 ? to[static_cast<std::size_t>(copyOf[i]) * d + c]
                                       : drawn(v, rng);
                }
            }
        };
        fill(target, 1 + dz);
        for (std::vector<double>& s : source) fill(s, ds);
        // The last source is constant: the joint distance is the fz distance.
        if (sources > 2) std::fill(source.back().begin(), source.back().end(), 1.5);
        if (trials) {
            // Two trials, far enough apart that no window spans both.
            for (int i = 0; i < n; ++i) key.push_back(i < n / 2 ? i : 1000000 + i);
        }
        if (shuffled) {
            if (key.empty()) {
                key.resize(static_cast<std::size_t>(n));
                std::iota(key.begin(), key.end(), std::int64_t{0});
            }
            std::shuffle(key.begin(), key.end(), rng);
        }
    }
};

// The rows of the four spaces of one source.
struct Spaces {
    std::vector<double> joint, fz, sz, z;
    std::vector<double*> jointRows, fzRows, szRows, zRows, sourceRows;
    KsgInput in;

    Spaces(Points& p, std::size_t q, int theiler) {
        const int n = p.n, ds = p.ds, dz = p.dz;
        std::vector<double>& s = p.source[q];
        const auto row = [&](std::vector<double>& to, std::vector<double*>& rows, bool future,
                             bool source) {
            const int d = future + (source ? ds : 0) + dz;
            to.resize(static_cast<std::size_t>(n) * d);
            for (int i = 0; i < n; ++i) {
                const double* t = &p.target[static_cast<std::size_t>(i) * (1 + dz)];
                double* out = &to[static_cast<std::size_t>(i) * d];
                if (future) *out++ = t[0];
                if (source) out = std::copy_n(&s[static_cast<std::size_t>(i) * ds], ds, out);
                std::copy_n(t + 1, dz, out);
            }
            for (int i = 0; i < n; ++i) rows.push_back(&to[static_cast<std::size_t>(i) * d]);
        };
        row(joint, jointRows, true, true);
        row(fz, fzRows, true, false);
        row(sz, szRows, false, true);
        row(z, zRows, false, false);
        for (int i = 0; i < n; ++i) sourceRows.push_back(&s[static_cast<std::size_t>(i) * ds]);
        in = {jointRows.data(), 1 + ds + dz, fzRows.data(), 1 + dz, szRows.data(), ds + dz,
              zRows.data(),     dz,          n,             p.key.empty() ? nullptr : p.key.data(),
              theiler};
    }
};

}  // namespace

TEST(KsgManySources, SortedListsGiveTheEstimatesOfTheTrees) {
    struct Case {
        const char* name;
        int n, ds, dz;
        Values values;
        int theiler;
        bool trials, shuffled;
    };
    const Case cases[] = {
        {"normal, Z 1", 300, 1, 1, Values::kNormal, 0, false, false},
        {"three values, Z 1", 240, 1, 1, Values::kThreeValues, 0, false, false},
        {"three values, Z 2, source 2, window 1", 240, 2, 2, Values::kThreeValues, 1, true,
         false},
        {"three values, Z 4, source 3, window 5", 200, 3, 4, Values::kThreeValues, 5, false,
         false},
        {"tenths, Z 1, window 5, two trials", 300, 1, 1, Values::kTenths, 5, true, false},
        {"tenths, Z 3, source 2", 260, 2, 3, Values::kTenths, 0, false, false},
        {"tenths, Z 1, source 3, shuffled keys, window 1", 260, 3, 1, Values::kTenths, 1, true,
         true},
        {"copies, Z 1, window 1", 300, 1, 1, Values::kCopies, 1, false, false},
        {"copies, Z 2, window 5, shuffled", 260, 1, 2, Values::kCopies, 5, false, true},
        {"copies, Z 4, source 2, two trials", 220, 2, 4, Values::kCopies, 0, true, false},
        {"tenths, Z 1, source 4", 200, 4, 1, Values::kTenths, 0, false, false},
        {"copies, Z 2, source 5, window 1", 200, 5, 2, Values::kCopies, 1, false, false},
        {"infinite distances, Z 1", 200, 1, 1, Values::kFar, 0, false, false},
        {"infinite distances, Z 2, window 1", 200, 2, 2, Values::kFar, 1, false, false},
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Points p(c.n, c.ds, c.dz, 3, c.values, c.trials, c.shuffled, seed++);
        Spaces first(p, 0, c.theiler);
        const KsgSortedTarget sorted(first.in);
        for (std::size_t q = 0; q < p.source.size(); ++q) {
            Spaces sp(p, q, c.theiler);
            for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 12}) {
                SCOPED_TRACE("source " + std::to_string(q) + ", k " + std::to_string(k));
                std::vector<double> want, got;
                const double expected = ksgEstimate(sp.in, k, &want);
                const double estimate = sorted.estimate(sp.sourceRows.data(), c.ds, k, &got);
                EXPECT_EQ(bits(estimate), bits(expected));
                ASSERT_EQ(got.size(), want.size());
                for (std::size_t i = 0; i < want.size(); ++i) {
                    ASSERT_EQ(bits(got[i]), bits(want[i])) << "point " << i;
                }
            }
        }
    }
}

TEST(KsgManySources, RefusesWhatItCannotHold) {
    EXPECT_TRUE(KsgSortedTarget::fits(1));
    EXPECT_TRUE(KsgSortedTarget::fits(2500));
    EXPECT_FALSE(KsgSortedTarget::fits(3000));
    EXPECT_FALSE(KsgSortedTarget::fits(0));
    Points p(40, 1, 1, 1, Values::kNormal, false, false, 9);
    Spaces sp(p, 0, 0);
    const KsgSortedTarget sorted(sp.in);
    EXPECT_THROW(sorted.estimate(sp.sourceRows.data(), 1, 0, nullptr), std::invalid_argument);
    // More neighbours than any point has outside its window.
    EXPECT_THROW(sorted.estimate(sp.sourceRows.data(), 1, 40, nullptr), std::invalid_argument);
}

namespace {

using Series = std::vector<double>;

// An estimate of each source, or the message of the error.
struct Batch {
    std::string message;
    std::vector<std::uint64_t> value;  // estimate bits and number of points, per source
    bool operator==(const Batch& o) const { return message == o.message && value == o.value; }
};

std::ostream& operator<<(std::ostream& os, const Batch& b) {
    return os << (b.message.empty() ? "estimates" : b.message) << " (" << b.value.size() / 2
              << " sources)";
}

// A target on a grid of tenths, conditions that drive it, and sources that
// drive it at a lag and their shuffled copies.
struct TargetAndSources {
    std::vector<Trial> trials;
    std::vector<std::vector<const double*>> sources;
    std::vector<Series> store;

    TargetAndSources(std::size_t length, int conditions, int trialCount, int sourceCount,
            std::uint32_t seed) {
        std::mt19937_64 rng(seed);
        std::normal_distribution<double> normal;
        const auto tenths = [&] { return std::round(normal(rng) * 10) / 10; };
        store.reserve(static_cast<std::size_t>(trialCount) * (2 + conditions + sourceCount));
        for (int r = 0; r < trialCount; ++r) {
            Series drive(length), target(length);
            for (double& v : drive) v = tenths();
            for (std::size_t t = 0; t < length; ++t) {
                target[t] = t < 2 ? tenths()
                                  : std::round((drive[t - 2] + 0.5 * target[t - 1]) * 10) / 10;
            }
            store.push_back(target);
            Trial trial;
            trial.target = store.back().data();
            trial.length = length;
            for (int c = 0; c < conditions; ++c) {
                Series cond(length);
                for (double& v : cond) v = tenths();
                store.push_back(cond);
                trial.conditions.push_back(store.back().data());
            }
            trials.push_back(trial);
            store.push_back(drive);
        }
        for (int j = 0; j < sourceCount; ++j) {
            std::vector<const double*> per;
            for (int r = 0; r < trialCount; ++r) {
                Series s(store[static_cast<std::size_t>(r) * (2 + conditions) + 1 + conditions]);
                if (j > 0) std::shuffle(s.begin(), s.end(), rng);
                store.push_back(s);
                per.push_back(store.back().data());
            }
            sources.push_back(per);
        }
    }
};

Batch together(const TargetAndSources& d, const GeneralSettings& s) {
    Batch b;
    try {
        for (const SourceEstimate& e : estimateForSources(d.trials, d.sources, s)) {
            b.value.push_back(bits(e.estimate));
            b.value.push_back(static_cast<std::uint64_t>(e.nPoints));
        }
    } catch (const std::exception& e) {
        b.message = e.what();
    }
    return b;
}

// Each source alone, the first failure in their order the batch's error.
Batch alone(const TargetAndSources& d, GeneralSettings s) {
    Batch b;
    for (const std::vector<const double*>& source : d.sources) {
        std::vector<Trial> trials = d.trials;
        for (std::size_t r = 0; r < trials.size(); ++r) trials[r].source = source[r];
        try {
            const GeneralResult r = estimateGeneral(trials, s);
            b.value.push_back(bits(r.estimate));
            b.value.push_back(static_cast<std::uint64_t>(r.nPoints));
        } catch (const std::exception& e) {
            if (b.message.empty()) b.message = e.what();
        }
    }
    if (!b.message.empty()) b.value.clear();
    return b;
}

}  // namespace

// The batches here have enough sources for the sorted lists, and each source
// alone is estimated on the trees.
TEST(KsgManySources, ABatchGivesWhatEachSourceGivesAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::size_t length;
        int conditions, trials;
        int history, sourceHistory, theiler, k;
        bool omitMissing;
        double spoilTarget, spoilSource;  // written at time 50 unless 0
    };
    const Case cases[] = {
        {"no condition", 200, 0, 1, 1, 1, 0, 4, false, 0, 0},
        {"two conditions, source history 2, window 3", 180, 2, 1, 1, 2, 3, 3, false, 0, 0},
        {"two trials, target history 2, k 8", 120, 1, 2, 2, 1, 1, 8, false, 0, 0},
        {"a source with a NaN fails", 200, 0, 1, 1, 1, 0, 4, false, 0, nan},
        {"a source with an infinity fails", 200, 1, 1, 1, 2, 0, 4, false, 0, HUGE_VAL},
        {"a source with a NaN left out", 200, 0, 1, 1, 1, 0, 4, true, 0, nan},
        {"a target with an infinity fails", 200, 0, 1, 1, 1, 0, 4, false, -HUGE_VAL, 0},
        {"k too large for the window", 60, 0, 1, 1, 1, 30, 4, false, 0, 0},
        {"k 0", 200, 0, 1, 1, 1, 0, 0, false, 0, 0},
    };
    std::uint32_t seed = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetAndSources d(c.length, c.conditions, c.trials, 40, seed++);
        if (c.spoilTarget != 0) d.store[0][50] = c.spoilTarget;
        if (c.spoilSource != 0) {
            // The seventh source's series of the first trial.
            const double* s = d.sources[6][0];
            for (Series& v : d.store) {
                if (v.data() == s) v[50] = c.spoilSource;
            }
        }
        GeneralSettings s;
        s.method = "KSG";
        s.k = c.k;
        s.target.history = c.history;
        s.source.history = c.sourceHistory;
        s.conditions.assign(static_cast<std::size_t>(c.conditions), PastValues{});
        s.theiler = c.theiler;
        s.omitMissing = c.omitMissing;
        const Batch want = alone(d, s);
        for (int threads : {1, 6}) {
            s.threads = threads;
            EXPECT_EQ(together(d, s), want) << threads << " threads";
        }
    }
}

TEST(ThreadsKsgManySources, TheListsAndTheirEstimatesAreTheSameOnAnyNumberOfThreads) {
    Points p(400, 2, 2, 3, Values::kTenths, true, false, 31);
    Spaces sp(p, 1, 2);
    const KsgSortedTarget one(sp.in);
    std::vector<double> want;
    const double expected = one.estimate(sp.sourceRows.data(), 2, 5, &want);
    for (int threads : {2, 7}) {
        KsgInput in = sp.in;
        in.threads = threads;
        const KsgSortedTarget sorted(in);
        for (int each : {1, 3, 7}) {
            std::vector<double> got;
            EXPECT_EQ(bits(sorted.estimate(sp.sourceRows.data(), 2, 5, &got, each)),
                      bits(expected))
                << threads << " threads for the lists, " << each << " for the estimate";
            EXPECT_EQ(got, want);
        }
    }
    // A batch of sources side by side on the threads.
    TargetAndSources d(300, 1, 1, 48, 32);
    GeneralSettings s;
    s.method = "KSG";
    s.conditions.assign(1, PastValues{});
    s.theiler = 1;
    const Batch serial = together(d, s);
    ASSERT_TRUE(serial.message.empty()) << serial;
    for (int threads : {4, 15}) {
        s.threads = threads;
        EXPECT_EQ(together(d, s), serial) << threads << " threads";
    }
}


// Any poll of a batch on the lists ends it, every thread joined; the next
// batch gives the same.
TEST(ThreadsKsgManySources, AnyPollEndsABatch) {
    TargetAndSources d(200, 0, 1, 32, 40);
    GeneralSettings s;
    s.method = "KSG";
    for (int threads : {1, 5}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        s.threads = threads;
        const Batch fresh = together(d, s);
        StopAt counter;
        {
            const InterruptCheck installed(StopAt::check, &counter);
            EXPECT_EQ(together(d, s), fresh);
        }
        // On more threads the calling thread polls before the ranges it takes
        // and while it waits, as the others' pace decides: only the first
        // polls, before the first pass on the threads, are sure to come.
        ASSERT_GE(counter.polls, threads == 1 ? 8 : 4);
        const long last = threads == 1 ? counter.polls : 4;
        for (long n = 1; n <= last; n += threads == 1 ? 7 : 1) {
            StopAt stopper;
            stopper.stopAt = n;
            const InterruptCheck installed(StopAt::check, &stopper);
            EXPECT_THROW(estimateForSources(d.trials, d.sources, s), Interrupted) << n;
        }
        EXPECT_EQ(together(d, s), fresh);
    }
}
