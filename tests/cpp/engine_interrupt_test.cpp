// Stopping an estimation through the interrupt check: whichever poll of a run
// says stop, the call ends with Interrupted, asks the check no more, and
// leaves nothing behind (the sanitizer build sees any leak): the next call
// gives what a fresh one gives.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "interrupts.h"
#include "te.h"

namespace {

using Series = std::vector<double>;

// Says stop at its stopAt-th poll (never when 0) and counts the polls.
struct CountingCheck {
    long polls = 0;
    long stopAt = 0;
    static bool check(void* data) {
        CountingCheck& c = *static_cast<CountingCheck*>(data);
        return ++c.polls == c.stopAt;
    }
};

struct Case {
    const char* name;
    Series X, Y;
    int embedding;
    std::string method;
    double eps;
    bool check;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The estimate's bits, or the message of the error that ended the call.
std::string outcome(const Case& c) {
    Series X = c.X, Y = c.Y;
    double te = 0;
    try {
        compute_TE(te, X, Y, c.embedding, 4, c.method, c.eps, c.check);
    } catch (const std::invalid_argument& e) {
        return std::string("error: ") + e.what();
    }
    std::uint64_t bits;
    std::memcpy(&bits, &te, sizeof bits);
    return std::to_string(bits);
}

// More points than one poll interval, so that every loop over points polls
// inside as well as at its start.
Series normal(std::uint64_t seed, double step = 0) {
    std::mt19937_64 g(seed);
    std::normal_distribution<double> d;
    Series s(4500);
    for (double& v : s) v = step > 0 ? std::round(d(g) / step) * step : d(g);
    return s;
}

std::vector<Case> cases() {
    Series withNaN = normal(5);
    withNaN[2345] = std::numeric_limits<double>::quiet_NaN();
    // The first points come again at the end: the check scans everything,
    // then fails.
    Series dupX = normal(7), dupY = normal(8);
    for (int i = 0; i < 4; ++i) {
        dupX.push_back(dupX[i]);
        dupY.push_back(dupY[i]);
    }
    return {
        {"MI_diff", normal(1), normal(2), 2, "MI_diff", -1, false},
        // One-dimensional counts in the K space: the sorted values.
        {"MI_diff, embedding 1, safety check", normal(1), normal(2), 1, "MI_diff", -1, true},
        {"Correlation, safety check", normal(3), normal(4), 1, "Correlation", -1, true},
        // Tied k-th distances, which the lazily built tree decides.
        {"Correlation, ties", normal(3, 0.25), normal(4, 0.25), 1, "Correlation", -1, false},
        // Not finite: the kd-tree and its compact copy.
        {"Correlation, a NaN", withNaN, normal(6), 1, "Correlation", 0.05, false},
        {"duplicate points, safety check", dupX, dupY, 2, "MI_diff", -1, true},
    };
}

class Interrupt : public ::testing::TestWithParam<Case> {};

TEST_P(Interrupt, AnyPollEndsTheCallAndTheNextCallIsUnchanged) {
    const Case& c = GetParam();
    const std::string fresh = outcome(c);
    CountingCheck counter;
    {
        const InterruptCheck installed(CountingCheck::check, &counter);
        EXPECT_EQ(outcome(c), fresh);  // polling changes nothing
    }
    ASSERT_GE(counter.polls, 8);
    for (long n = 1; n <= counter.polls; ++n) {
        CountingCheck stopper;
        stopper.stopAt = n;
        {
            const InterruptCheck installed(CountingCheck::check, &stopper);
            EXPECT_THROW(outcome(c), Interrupted) << "stopped at poll " << n;
        }
        EXPECT_EQ(outcome(c), fresh) << "after stopping at poll " << n;
        EXPECT_EQ(stopper.polls, n);  // none after the stop, none once uninstalled
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Interrupt, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

}  // namespace
