// Leak checks of the driver: a thousand rounds of every way compute_TE can fail
// and of successful estimations on every path (both methods, with and without
// the safety check, a given and the default radius, the trees built for tied
// neighbours and for a value that is not finite). The node pools must return to
// where they started, since their slots stay reachable and no leak detector
// reports them, and every round must give the same results, bit for bit. Built
// with AddressSanitizer, LeakSanitizer must also find nothing after each loop.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ann/kd_tree_nodes.h"
#include "te.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_LEAK_CHECK 1
#endif
#ifdef ORVANE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using Series = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kRounds = 1000;

struct Call {
    Series X, Y;
    int e, k;
    std::string method;
    double eps;
    bool check;
};

// The estimate's bits, or the failure's message.
std::string outcome(const Call& c) {
    Series X = c.X, Y = c.Y;
    double te = 0;
    try {
        compute_TE(te, X, Y, c.e, c.k, c.method, c.eps, c.check);
    } catch (const std::exception& ex) {
        return ex.what();
    }
    std::uint64_t bits;
    std::memcpy(&bits, &te, sizeof bits);
    return "TE bits " + std::to_string(bits);
}

struct PoolCounts {
    std::size_t leaves = NodePool<sizeof(ANNkd_leaf)>::inUse();
    std::size_t splits = NodePool<sizeof(ANNkd_split)>::inUse();
};

// Runs every call kRounds times; each must repeat its first outcome, which
// expected gives where it is not empty.
void runRounds(const std::vector<Call>& calls, const std::vector<std::string>& expected) {
    annClose();  // the shared empty leaf that another test may have left
    const PoolCounts before;
    std::vector<std::string> first;
    for (const Call& c : calls) first.push_back(outcome(c));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!expected[i].empty()) {
            EXPECT_EQ(first[i], expected[i]) << "call " << i;
        }
    }
    for (int round = 1; round < kRounds; ++round) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            ASSERT_EQ(outcome(calls[i]), first[i]) << "call " << i << ", round " << round;
        }
    }
    const PoolCounts after;
    EXPECT_EQ(after.leaves, before.leaves);
    EXPECT_EQ(after.splits, before.splits);
#ifdef ORVANE_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

const Series tieX = {0, 0, 1, 0.5, 2};
const Series tieY = {0, 0.5, 0, 5, 99};
const Series X12 = {0.3, 1.7, 0.2, 2.9, 1.1, 0.6, 2.2, 1.3, 0.8, 2.5, 0.05, 1.95};
const Series Y12 = {1.5, 0.4, 2.6, 0.9, 1.8, 0.1, 3.0, 0.7, 2.1, 1.2, 2.4, 0.35};
// One value that is not finite: the spaces' trees are built for it.
const Series nanX12 = {0.3, 1.7, kNaN, 2.9, 1.1, 0.6, 2.2, 1.3, 0.8, 2.5, 0.05, 1.95};

}  // namespace

// One call of each failure the driver reports, before and after the spaces
// exist, and after trees are built. (A series too long for int point counts is
// refused before anything is allocated too; it would need 16 GB to show.)
TEST(EngineLeaks, FailingCallsReleaseEverything) {
    const std::string same = "Points with same coordinates in the ";
    const std::string fewer =
        "Fewer than k neighbours at a positive distance. Please use a smaller k or run the "
        "program with safety check.";
    const std::string data =
        "There is a problem in the data. Please run the program with safety check.";
    const struct {
        Call call;
        std::string message;
    } cases[] = {
        {{tieX, tieY, 1, 1, "MI-diff", -1, false},
         "Method not specified correctly. Please choose one of the following. (\"MI_diff\", "
         "\"Correlation\")"},
        {{tieX, tieY, 0, 1, "MI_diff", -1, false}, "embedding must be at least 1"},
        {{tieX, tieY, INT_MAX, 1, "Correlation", -1, false}, "embedding too large"},
        {{tieX, tieY, 1, 0, "MI_diff", -1, false}, "k must be at least 1"},
        {{tieX, tieY, 1, 0, "Correlation", -1, false}, "k must be at least 1"},
        {{tieX, tieY, 1, 4, "MI_diff", -1, false}, fewer},
        {{{1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, {3, 1, 4, 1, 5, 9, 2, 6, 5, 3}, 1, 1, "MI_diff", -1,
          false},
         data},
        {{nanX12, Y12, 1, 1, "MI_diff", -1, false}, data},
        {{nanX12, Y12, 2, 2, "MI_diff", -1, false}, fewer},
        {{{1, 2, 1, 2, 7}, {0, 0, 0, 0, 0}, 1, 1, "MI_diff", -1, true},
         same + "XKY tree (add noise)."},
        {{{1, 2, 1, 3, 4}, {5, 0, 5, 0, 0}, 1, 1, "Correlation", -1, true},
         same + "KY tree (add noise)."},
        {{{1, 2, 1, 2, 5}, {0, 1, 2, 3, 4}, 1, 1, "MI_diff", -1, true},
         same + "XK tree (add noise)."},
        {{{1, 2, 1, 3, 4}, {0, 1, 2, 3, 4}, 1, 1, "Correlation", 0.5, true},
         same + "K tree (add noise)."},
        {{{1, 2, 3, 4, 5, 3}, {0, 1, 2, 3, 4, 5}, 1, 1, "MI_diff", -1, true},
         same + "X tree (add noise)."},
    };
    std::vector<Call> calls;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        calls.push_back(c.call);
        expected.push_back(c.message);
    }
    runRounds(calls, expected);
}

TEST(EngineLeaks, SuccessfulCallsReleaseEverything) {
    const std::vector<Call> calls = {
        {X12, Y12, 2, 2, "MI_diff", -1, false},
        {X12, Y12, 2, 2, "MI_diff", -1, true},
        {X12, Y12, 1, 3, "Correlation", -1, false},
        {X12, Y12, 1, 3, "Correlation", -1, true},
        {X12, Y12, 2, 2, "Correlation", 0.8, false},
        {X12, Y12, 2, 2, "Correlation", 0.8, true},
        {X12, Y12, 2, 2, "Correlation", kNaN, false},  // the radius is used as given
        {tieX, tieY, 1, 1, "MI_diff", -1, false},      // neighbours tied at the k-th distance
        {tieX, tieY, 1, 1, "Correlation", -1, true},
        {nanX12, Y12, 1, 2, "MI_diff", -1, false},
        {nanX12, Y12, 1, 2, "Correlation", -1, false},
        {{1, 2, 3}, {1, 2, 3}, 3, 4, "MI_diff", -1, true},  // no points: NaN
    };
    const std::vector<std::string> expected(calls.size());
    runRounds(calls, expected);
}
