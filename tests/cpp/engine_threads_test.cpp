// Threads change nothing: the general estimation gives the same bits (estimate
// and local values) or the same error on any number of threads; the estimates
// of many sources in one call are each source's own, failures included; and an
// interrupt ends a threaded estimation with every thread joined and nothing
// left behind. The data are tied (grids, few values, copies), and long enough
// that every pass is cut into ranges for several threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "general.h"
#include "interrupts.h"
#include "te.h"

namespace {

using Series = std::vector<double>;

// Comparing bit patterns is stricter than == on doubles: 0.0 and -0.0 differ, and a NaN matches a
// NaN with the same bits, so results that are not finite can be compared too.
std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// An estimate (with its local values) or the message of the error that ended it.
struct Outcome {
    // Empty after a successful run; otherwise value is empty, because the estimation threw before
    // anything was stored.
    std::string message;
    // Holds the bits of the estimate, then the point count, then the bits of each local value in
    // order. The tests below index the first two directly.
    std::vector<std::uint64_t> value;
    bool operator==(const Outcome& o) const { return message == o.message && value == o.value; }
};

// Lets a failed EXPECT_EQ print a readable outcome.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    if (!o.message.empty()) return os << o.message;
    return os << "value bits " << (o.value.empty() ? 0 : o.value[0]) << " and "
              << (o.value.empty() ? 0 : o.value.size() - 1) << " local values";
}

// Runs f and turns an exception derived from std::exception into its message, so that a failing
// setting can be compared between thread counts just like a succeeding one.
template <class F>
Outcome outcomeOf(F f) {
    Outcome o;
    try {
        const GeneralResult r = f();
        o.value.push_back(bits(r.estimate));
        o.value.push_back(static_cast<std::uint64_t>(r.nPoints));
        for (double v : r.local) o.value.push_back(bits(v));
    } catch (const std::exception& e) {
        o.message = e.what();
    }
    return o;
}

// A coupled pair (and a condition that drives both) on a grid of the given
// step: step 1 leaves many tied distances, a coarse step few values and many
// copies.
struct Data {
    std::string name;
    Series x, y, z;
};

// The fixed seed makes the series repeatable. In trialsOf x becomes the target, y the source and z
// the condition, so the source's past really does act on the target.
Data coupled(const std::string& name, int n, double step, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    Data d{name, {}, {}, {}};
    double x = 0, y = 0, z = 0;
    for (int t = 0; t < n; ++t) {
        // x is computed from the previous y and z, hence before they are updated, and y likewise
        // before z. Reordering these lines would couple values of the same time step.
        const double nx = 0.5 * x + 0.4 * y + 0.3 * z + noise(gen);
        y = 0.5 * y + 0.3 * z + noise(gen);
        z = 0.7 * z + noise(gen);
        x = nx;
        // Rounds to a multiple of step after scaling by 100: with step 40, an x of 1.234 becomes
        // 123.4 / 40 = 3.085, then 3, then 120.
        d.x.push_back(std::round(x * 100 / step) * step);
        d.y.push_back(std::round(y * 100 / step) * step);
        d.z.push_back(std::round(z * 100 / step) * step);
    }
    return d;
}

std::vector<Data> tiedData() {
    // One bad value lies near the start and one near the end of the 5000, in different series.
    // Whether a setting then fails or returns a value, it must do the same on every thread count
    // tried.
    Data special = coupled("non-finite values", 5000, 1, 4);
    special.x[300] = std::numeric_limits<double>::infinity();
    special.y[4500] = std::numeric_limits<double>::quiet_NaN();
    return {coupled("fine grid", 9000, 1, 1), coupled("coarse grid", 6000, 40, 2),
            coupled("few values", 5000, 300, 3), special};
}

struct Setting {
    const char* name;
    GeneralSettings s;
    bool withCondition;
    bool twoTrials;
};

// Gives three settings per method. s is changed step by step, so each later setting inherits what
// the earlier ones set, such as the target history of 2.
std::vector<Setting> settings() {
    std::vector<Setting> out;
    for (const char* method : {"MI_diff", "Correlation", "KSG"}) {
        GeneralSettings s;
        s.method = method;
        s.k = 4;
        s.target.history = 2;
        s.local = std::string(method) != "Correlation";
        out.push_back({"embedding 2, local", s, false, false});
        s.k = 1;
        s.source.history = 2;
        s.source.lag = 2;
        s.local = false;
        out.push_back({"k 1, source past 2 at lag 2", s, false, false});
        if (std::string(method) == "Correlation") {
            s.epsDistance = 25.0;
            out.push_back({"a radius given", s, false, false});
        }
        if (std::string(method) == "MI_diff") {
            s.safetyCheck = true;
            out.push_back({"safety check", s, false, false});
        }
        if (std::string(method) == "KSG") {
            // Works on a copy of s, with the source history and lag set above still in force.
            GeneralSettings c = s;
            c.k = 3;
            c.theiler = 5;
            c.conditions = {PastValues{2, 1, 1}};
            out.push_back({"a condition, a window, two trials", c, true, true});
        }
    }
    return out;
}

// The trials borrow pointers into d, which must outlive them. With twoTrials, 9000 values become
// two stretches of 4500 that start at 0 and 4500.
std::vector<Trial> trialsOf(const Data& d, bool withCondition, bool twoTrials) {
    const std::size_t n = d.x.size();
    const std::size_t half = twoTrials ? n / 2 : n;
    std::vector<Trial> trials;
    for (std::size_t from = 0; from < n; from += half) {
        Trial t;
        t.target = d.x.data() + from;
        t.source = d.y.data() + from;
        if (withCondition) t.conditions.push_back(d.z.data() + from);
        // Cuts the last stretch short when the length is odd: 9 values would give trials of 4, 4
        // and 1.
        t.length = std::min(half, n - from);
        trials.push_back(t);
    }
    return trials;
}

}  // namespace

TEST(ThreadsEstimates, AreTheSameOnAnyNumberOfThreads) {
    for (const Data& d : tiedData()) {
        for (const Setting& c : settings()) {
            SCOPED_TRACE(d.name + ", " + c.s.method + ", " + c.name);
            const std::vector<Trial> trials = trialsOf(d, c.withCondition, c.twoTrials);
            const auto on = [&](int threads) {
                // Each run gets its own copy of the settings, so that only the thread count
                // differs between runs.
                GeneralSettings s = c.s;
                s.threads = threads;
                return outcomeOf([&] { return estimateGeneral(trials, s); });
            };
            // The run on one thread is the reference, also when it ends in an error: the other
            // runs must then give the same message.
            const Outcome one = on(1);
            for (int threads : {2, 7, 15}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                EXPECT_EQ(on(threads), one);
            }
        }
    }
}

TEST(ThreadsEstimates, ManySourcesInOneCallAreEachSourceAlone) {
    const Data d = coupled("coarse grid", 5000, 20, 5);
    const std::size_t n = d.x.size();
    // Sources that succeed, one with missing values (whose points differ when
    // missing points are left out), one constant (which some settings refuse).
    std::vector<Series> sources = {d.y};
    std::mt19937 gen(11);
    for (int j = 0; j < 5; ++j) {
        Series s = d.y;
        // Shuffling keeps the values, and with them the ties, but breaks their order in time, so
        // each source should get its own estimate.
        std::shuffle(s.begin(), s.end(), gen);
        sources.push_back(s);
    }
    Series missing = d.y;
    missing[100] = missing[2000] = std::numeric_limits<double>::quiet_NaN();
    Series constant(n, 3.0);

    struct Case {
        const char* name;
        const char* method;
        bool omitMissing;
        bool safetyCheck;
        std::vector<Series> extra;  // appended to the sources
        // Only the last case overrides this; its k of 0 makes the first source fail already.
        int k = 4;
    };
    const std::vector<Case> cases = {
        {"MI_diff", "MI_diff", false, false, {}},
        {"Correlation", "Correlation", false, false, {}},
        {"KSG", "KSG", false, false, {}},
        {"KSG, a constant source", "KSG", false, false, {constant}},
        {"MI_diff, missing points left out", "MI_diff", true, false, {missing}},
        {"KSG, missing points left out", "KSG", true, false, {missing}},
        {"MI_diff, a constant source fails", "MI_diff", false, false, {constant}},
        {"MI_diff, a constant source fails the safety check", "MI_diff", false, true,
         {constant}},
        {"KSG, missing points kept fail", "KSG", false, false, {missing}},
        {"k 0 fails for all", "MI_diff", false, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Series> all = sources;
        // The extra source in the middle, so that a failure is not the last.
        all.insert(all.begin() + 4, c.extra.begin(), c.extra.end());
        GeneralSettings s;
        s.method = c.method;
        s.k = c.k;
        s.target.history = 2;
        s.omitMissing = c.omitMissing;
        s.safetyCheck = c.safetyCheck;
        // The source is left unset here: the runs alone fill it in on a copy, and the joint call
        // takes its sources from pointers.
        Trial t;
        t.target = d.x.data();
        t.length = n;
        std::vector<Outcome> alone;
        std::string firstFailure;
        for (const Series& source : all) {
            Trial one = t;
            one.source = source.data();
            alone.push_back(outcomeOf([&] { return estimateGeneral({one}, s); }));
            // Keeps the first message in source order. The joint call must report this one,
            // whichever thread meets an error first.
            if (firstFailure.empty()) firstFailure = alone.back().message;
        }
        std::vector<std::vector<const double*>> pointers;
        for (const Series& source : all) pointers.push_back({source.data()});
        for (int threads : {1, 7}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            s.threads = threads;
            std::string failure;
            std::vector<SourceEstimate> together;
            try {
                // If this throws, together stays empty and the loop below compares nothing; the
                // message alone then decides.
                together = estimateForSources({t}, pointers, s);
            } catch (const std::exception& e) {
                failure = e.what();
            }
            EXPECT_EQ(failure, firstFailure);
            for (std::size_t j = 0; j < together.size(); ++j) {
                // Exactly two entries, the estimate and the point count, mean that the source
                // succeeded alone and that no local values were stored.
                ASSERT_EQ(alone[j].value.size(), 2u + 0u) << "source " << j;
                EXPECT_EQ(bits(together[j].estimate), alone[j].value[0]) << "source " << j;
                EXPECT_EQ(static_cast<std::uint64_t>(together[j].nPoints), alone[j].value[1])
                    << "source " << j;
            }
        }
    }
}

namespace {

// Says stop at its stopAt-th poll.
struct CountingCheck {
    long polls = 0;
    long stopAt = 0;
    static bool check(void* data) {
        CountingCheck& c = *static_cast<CountingCheck*>(data);
        // Equality makes it say stop only once. A caller that asked again would be told to go on,
        // and the extra poll would show in the count.
        return ++c.polls == c.stopAt;
    }
};

}  // namespace

TEST(ThreadsEstimates, AnInterruptEndsEveryThreadAndLeavesNothingBehind) {
    const Data d = coupled("fine grid", 12000, 1, 6);
    Trial t;
    t.target = d.x.data();
    t.source = d.y.data();
    t.length = d.x.size();
    // Six sources that all point to the same d.y.
    std::vector<std::vector<const double*>> shuffled(6, {d.y.data()});
    for (const char* method : {"MI_diff", "Correlation", "KSG"}) {
        GeneralSettings s;
        s.method = method;
        s.target.history = 3;
        s.threads = 7;
        // Taken before any interrupt, as the reference for the run after each one.
        const Outcome fresh = outcomeOf([&] { return estimateGeneral({t}, s); });
        // Stops at the first poll and at two later ones. The estimation must poll at least 12
        // times on this data, or the last case would finish without throwing.
        for (long stopAt : {1L, 3L, 12L}) {
            SCOPED_TRACE(std::string(method) + ", stop at poll " + std::to_string(stopAt));
            CountingCheck counter;
            counter.stopAt = stopAt;
            {
                const InterruptCheck check(CountingCheck::check, &counter);
                EXPECT_THROW(estimateGeneral({t}, s), Interrupted);
                const long asked = counter.polls;
                // Rearms the same counter so that the next call is stopped at its very first poll.
                // If the first call stopped at poll 3, this one must stop at poll 4 and leave the
                // count there.
                counter.stopAt = counter.polls + 1;
                EXPECT_THROW(estimateForSources({t}, shuffled, s), Interrupted);
                EXPECT_EQ(counter.polls, asked + 1) << "asked again after it said stop";
            }
        }
        // Runs after the block has destroyed the check. A result with other bits would mean that
        // an interrupted run left some state behind.
        EXPECT_EQ(outcomeOf([&] { return estimateGeneral({t}, s); }), fresh);
    }
}
