// The splitting procedures: where each one cuts a cell, along which dimension, and
// how it shares the points between the two sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ann/ann.h"

namespace {

// Runs each splitting procedure on small hand-worked cells and checks the cut it reports and the
// division of points it leaves behind. Every case pairs a splitter with a cell, its points and the
// expected result, and a single loop feeds them all through the same call. The splitter answers
// through three output arguments and by reordering an index array, so the low side is read back as
// the first entries of that array.
struct SplitCase {
    std::string name;
    ANNkd_splitter splitter;
    std::vector<double> cellLow;
    std::vector<double> cellHigh;
    std::vector<std::vector<double>> points;
    int cutDim;
    double cutVal;
    // Points lying on the cut may go to either side: with 1, 2, 2, 2, 3 cut at 2, one to four
    // points could go low, and n/2 = 2 is expected.
    int lowCount;
    std::vector<double> lowSide;  // sorted coordinates along cutDim that go low
};

TEST(AnnSplitRules, CutsOfTheWorkedCases) {
    // In the fair cases the cell is 9 by 3, and the cuts at 1 and 8 leave an end piece 1 wide
    // against a side of 3, a ratio of 3.
    const std::vector<SplitCase> cases = {
        {"sl_midpt points on the cut shared towards n/2", sl_midpt_split, {1}, {3},
         {{1}, {2}, {2}, {2}, {3}}, 0, 2, 2, {1, 2}},
        {"sl_midpt slides down to the highest point", sl_midpt_split, {0}, {5},
         {{0}, {0.1}, {0.2}}, 0, 0.2, 2, {0, 0.1}},
        {"sl_midpt slides up to the lowest point", sl_midpt_split, {0}, {5},
         {{4.5}, {5}, {4}}, 0, 4, 1, {4}},
        {"sl_midpt identical points in a flat cell", sl_midpt_split, {2, 2}, {2, 2},
         {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}}, 0, 2, 2, {2, 2}},
        {"sl_midpt near-longest side with the larger spread", sl_midpt_split, {0, 0},
         {10, 9.995}, {{1, 0}, {2, 9}}, 1, 4.9975, 1, {0}},
        {"sl_midpt side outside the tolerance", sl_midpt_split, {0, 0}, {10, 9.98},
         {{1, 0}, {2, 9}}, 0, 2, 1, {1}},
        {"midpt leaves the low side empty", midpt_split, {0}, {10},
         {{6}, {7}, {9}}, 0, 5, 0, {}},
        {"midpt does not slide", midpt_split, {0}, {10},
         {{1}, {2}, {9}}, 0, 5, 2, {1, 2}},
        {"kd median of five", kd_split, {0, 0}, {100, 100},
         {{0, 5}, {0, 1}, {0, 4}, {0, 2}, {0, 3}}, 1, 2.5, 2, {1, 2}},
        {"fair below lowCut", fair_split, {0, 0}, {9, 3},
         {{0, 1}, {0.5, 1}, {0.7, 1}, {5, 1}}, 0, 1, 3, {0, 0.5, 0.7}},
        {"fair at highCut", fair_split, {0, 0}, {9, 3},
         {{8.5, 1}, {9, 1}, {8, 1}, {2, 1}}, 0, 8, 2, {2, 8}},
        {"fair median", fair_split, {0, 0}, {9, 3},
         {{2, 1}, {5, 1}, {3, 1}, {4, 1}}, 0, 3.5, 2, {2, 3}},
        {"sl_fair slides down to the maximum", sl_fair_split, {0, 0}, {9, 3},
         {{0, 1}, {0.5, 1}, {0.2, 1}, {0.3, 1}}, 0, 0.5, 3, {0, 0.2, 0.3}},
        {"sl_fair slides up to the minimum", sl_fair_split, {0, 0}, {9, 3},
         {{8.5, 1}, {9, 1}, {8.7, 1}, {8.6, 1}}, 0, 8.5, 1, {8.5}},
        {"sl_fair keeps highCut when a point lies below it", sl_fair_split, {0, 0}, {9, 3},
         {{8.5, 1}, {9, 1}, {8, 1}, {2, 1}}, 0, 8, 2, {2, 8}},
        {"sl_fair keeps lowCut when a point lies above it", sl_fair_split, {0, 0}, {9, 3},
         {{0, 1}, {0.5, 1}, {0.7, 1}, {5, 1}}, 0, 1, 3, {0, 0.5, 0.7}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int dim = static_cast<int>(c.cellLow.size());
        const int n = static_cast<int>(c.points.size());
        // The cases are const, while the splitter takes writable pointers. pa points into this
        // copy, so it must stay unchanged in size while pa is used.
        std::vector<std::vector<double>> coords = c.points;
        std::vector<double*> pa;
        for (auto& p : coords) pa.push_back(p.data());
        std::vector<int> pidx(n);
        for (int i = 0; i < n; ++i) pidx[i] = i;
        std::vector<double> lo = c.cellLow, hi = c.cellHigh;
        ANNorthRect cell(dim, lo.data(), hi.data());

        // No case expects -1, so an output left unset fails the comparison.
        int cutDim = -1, lowCount = -1;
        double cutVal = -1;
        c.splitter(pa.data(), pidx.data(), cell, n, dim, cutDim, cutVal, lowCount);
        EXPECT_EQ(cutDim, c.cutDim);
        // Exact equality holds even for 4.9975, since halving 9.995 does not round.
        EXPECT_EQ(cutVal, c.cutVal);
        // Fatal on mismatch, because lowCount bounds the reads of pidx below.
        ASSERT_EQ(lowCount, c.lowCount);
        std::vector<double> low;
        for (int i = 0; i < lowCount; ++i) low.push_back(pa[pidx[i]][cutDim]);
        // Order within a side is not part of the expectation.
        std::sort(low.begin(), low.end());
        EXPECT_EQ(low, c.lowSide);
        for (int i = lowCount; i < n; ++i) EXPECT_GE(pa[pidx[i]][cutDim], cutVal);
        // The cell is read only.
        for (int d = 0; d < dim; ++d) {
            EXPECT_EQ(cell.low[d], c.cellLow[d]);
            EXPECT_EQ(cell.high[d], c.cellHigh[d]);
        }
    }
}

}  // namespace
