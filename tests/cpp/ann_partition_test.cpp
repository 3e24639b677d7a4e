// Partition and box utilities: plane, median and box partitions of index arrays,
// spreads, enclosing boxes and the box / half-space conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ann/ann.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One-dimensional points with an index array 0..n-1 over them.
struct Line {
    std::vector<double> values;
    // Points into values, so values must not be resized once this is filled, and a copied Line
    // would still refer to the original's numbers.
    std::vector<double*> rows;
    std::vector<int> idx;

    explicit Line(std::vector<double> v) : values(std::move(v)) {
        for (double& x : values) rows.push_back(&x);
        for (size_t i = 0; i < values.size(); ++i) idx.push_back(static_cast<int>(i));
    }
    double** pa() { return rows.data(); }
    int* pidx() { return idx.data(); }
    int n() const { return static_cast<int>(values.size()); }
    // pos is a place in the index array, not a point number: after a partition has reordered idx,
    // at(0) is the value of whichever point now comes first.
    double at(int pos) const { return values[idx[pos]]; }
    std::vector<double> ordered() const {
        std::vector<double> out;
        for (int i : idx) out.push_back(values[i]);
        return out;
    }
    // Sorts a copy, so the order under test survives, and compares it with 0..n-1: a lost,
    // repeated or out-of-range index shows up as a mismatch.
    bool isPermutation() const {
        std::vector<int> sorted = idx;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i] != static_cast<int>(i)) return false;
        return true;
    }
};

// For {3, 1, 2, 2, 5} cut at 2, one value lies below and two on the cut, so the groups start at 0,
// 1 and 3. An empty group has equal bounds: {3, 4, 5} cut at 2 gives 0 for both starts.
TEST(AnnPlaneSplit, GroupsBelowAtAndAboveTheCut) {
    struct Case {
        std::vector<double> values;
        double cv;
        int atStart;
        int aboveStart;
    };
    const std::vector<Case> cases = {
        {{3, 1, 2, 2, 5}, 2, 1, 3},
        {{2, 2, 2}, 2, 0, 3},
        {{3, 4, 5}, 2, 0, 0},
        {{0, -1, 1}, 2, 3, 3},
        {{}, 0, 0, 0},
        {{1, 9, 2, 8, 2, 7, 2}, 2, 1, 4},
    };
    for (const Case& c : cases) {
        Line line(c.values);
        int atStart = -1, aboveStart = -1;
        annPlaneSplit(line.pa(), line.pidx(), line.n(), 0, c.cv, atStart, aboveStart);
        EXPECT_EQ(atStart, c.atStart);
        EXPECT_EQ(aboveStart, c.aboveStart);
        EXPECT_TRUE(line.isPermutation());
        for (int i = 0; i < line.n(); ++i) {
            if (i < atStart) {
                EXPECT_LT(line.at(i), c.cv);
            } else if (i < aboveStart) {
                EXPECT_EQ(line.at(i), c.cv);
            } else {
                EXPECT_GT(line.at(i), c.cv);
            }
        }
    }
    // Stricter than the loop above: this pins the order inside the upper group too, 3 before 5,
    // where the group checks would also accept 5 before 3.
    Line example({3, 1, 2, 2, 5});
    int atStart, aboveStart;
    annPlaneSplit(example.pa(), example.pidx(), 5, 0, 2, atStart, aboveStart);
    EXPECT_EQ(example.ordered(), (std::vector<double>{1, 2, 2, 3, 5}));
}

TEST(AnnMedianSplit, WorkedExample) {
    Line line({5, 1, 4, 2, 3});
    double cv = 0;
    // With lowCount 2 the low group is {1, 2}: its largest must stand at position 1, the smallest
    // of the rest, 3, at position 2, and the cut halfway between them at 2.5.
    annMedianSplit(line.pa(), line.pidx(), 5, 0, cv, 2);
    EXPECT_EQ(line.at(1), 2);
    EXPECT_EQ(std::min(line.at(0), line.at(1)), 1);
    EXPECT_EQ(line.at(2), 3);
    EXPECT_EQ(cv, 2.5);
}

// The selection must agree with sorting for every split position, duplicates
// included: the low group holds the lowCount smallest, its largest sits next to
// the cut, and cv lies midway.
TEST(AnnMedianSplit, AgreesWithSortingOnRandomValuesWithTies) {
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 200; ++trial) {
        // At least two points, so that n - 1 below is a valid divisor and both groups can be
        // non-empty.
        const int n = 2 + static_cast<int>(rng() % 40);
        const int levels = 1 + static_cast<int>(rng() % 8);  // few levels: many ties
        std::vector<double> values(n);
        for (double& v : values) v = static_cast<double>(rng() % levels);
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        // From 1 to n - 1, which keeps positions lowCount - 1 and lowCount both inside the array.
        const int lowCount = 1 + static_cast<int>(rng() % (n - 1));

        Line line(values);
        double cv = 0;
        annMedianSplit(line.pa(), line.pidx(), n, 0, cv, lowCount);
        // Fatal, because at() looks values up through idx and a damaged index could read outside
        // values.
        ASSERT_TRUE(line.isPermutation());
        EXPECT_EQ(line.at(lowCount - 1), sorted[lowCount - 1]);
        EXPECT_EQ(line.at(lowCount), sorted[lowCount]);
        for (int i = 0; i < lowCount; ++i) EXPECT_LE(line.at(i), line.at(lowCount - 1));
        for (int i = lowCount; i < n; ++i) EXPECT_GE(line.at(i), line.at(lowCount));
        // Exact comparison works since the values are integers from 0 to 7, whose midpoints are
        // whole or half.
        EXPECT_EQ(cv, (sorted[lowCount - 1] + sorted[lowCount]) * 0.5);
    }
}

// NaN compares false both ways, which the scans' sentinels do not expect.
TEST(AnnMedianSplit, NaNValuesStayWithinTheArray) {
    const std::vector<std::vector<double>> inputs = {
        {kNaN, kNaN, kNaN, kNaN},
        {kNaN, 1, kNaN, 0, 2},
        {3, 2, 1, kNaN},
        {kNaN, 5, 4, 3, 2, 1, 0},
    };
    for (const auto& values : inputs) {
        // Only the index array is checked, not the order or the cut. Each split position gets a
        // new Line, since a call reorders idx.
        for (int lowCount = 1; lowCount < static_cast<int>(values.size()); ++lowCount) {
            Line line(values);
            double cv = 0;
            annMedianSplit(line.pa(), line.pidx(), line.n(), 0, cv, lowCount);
            EXPECT_TRUE(line.isPermutation());
        }
    }
}

TEST(AnnSpread, MaxSpreadPrefersTheLowestDimensionOnTies) {
    // Three points with spreads 2, 5, 5 along the three dimensions.
    double pts[3][3] = {{0, 0, 10}, {2, 5, 15}, {1, 1, 12}};
    double* pa[3] = {pts[0], pts[1], pts[2]};
    int pidx[3] = {0, 1, 2};
    // Dimensions 1 and 2 tie at 5 (0 to 5 and 10 to 15), and the lower one wins.
    EXPECT_EQ(annMaxSpread(pa, pidx, 3, 3), 1);
    EXPECT_EQ(annSpread(pa, pidx, 3, 2), 5);
    double min = 0, max = 0;
    annMinMax(pa, pidx, 3, 0, min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 2);

    double same[2][2] = {{4, 4}, {4, 4}};
    double* pb[2] = {same[0], same[1]};
    EXPECT_EQ(annMaxSpread(pb, pidx, 2, 2), 0);
    EXPECT_EQ(annMaxSpread(pb, pidx, 0, 2), 0);
}

// Half of the four points is 2. A cut at 3 has 1 and 2 below it, giving 2 - 2 = 0; at 1 nothing is
// strictly below, giving -2; at 10 all four are, giving 2.
TEST(AnnSplitBalance, CountsStrictlyBelowMinusHalf) {
    Line line({1, 2, 3, 4});
    EXPECT_EQ(annSplitBalance(line.pa(), line.pidx(), 4, 0, 3), 0);
    EXPECT_EQ(annSplitBalance(line.pa(), line.pidx(), 4, 0, 1), -2);
    EXPECT_EQ(annSplitBalance(line.pa(), line.pidx(), 4, 0, 10), 2);
}

TEST(AnnBoxSplit, PointsInsideOrOnTheBoundaryComeFirst) {
    double pts[5][2] = {{0.5, 0.5}, {3, 3}, {1, 1}, {-1, 0}, {0, 1}};
    double* pa[5] = {pts[0], pts[1], pts[2], pts[3], pts[4]};
    int pidx[5] = {0, 1, 2, 3, 4};
    ANNorthRect box(2, 0.0, 1.0);
    int inside = -1;
    annBoxSplit(pa, pidx, 5, 2, box, inside);
    // Points 0, 2 and 4 qualify, the last two being corners of the unit box. Their order within
    // the group is left open, hence the sort before comparing.
    EXPECT_EQ(inside, 3);
    std::vector<int> in(pidx, pidx + 3);
    std::sort(in.begin(), in.end());
    EXPECT_EQ(in, (std::vector<int>{0, 2, 4}));

    ANNorthRect all(2, -5.0, 5.0);
    int order[5] = {4, 3, 2, 1, 0};
    annBoxSplit(pa, order, 5, 2, all, inside);
    EXPECT_EQ(inside, 5);
    EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST(AnnBoxes, EnclosingRectAndCube) {
    double pts[3][2] = {{1, 5}, {4, 6}, {2, 4}};
    double* pa[3] = {pts[0], pts[1], pts[2]};
    int pidx[3] = {0, 1, 2};
    ANNorthRect rect(2);
    annEnclRect(pa, pidx, 3, 2, rect);
    EXPECT_EQ(rect.low[0], 1);
    EXPECT_EQ(rect.high[0], 4);
    EXPECT_EQ(rect.low[1], 4);
    EXPECT_EQ(rect.high[1], 6);
    // The y extent, 4 to 6, is 1 short of the longest side, so it grows by 0.5 at each end, to 3.5
    // and 6.5.
    annEnclCube(pa, pidx, 3, 2, rect);  // side 3, centred on the tight box
    EXPECT_EQ(rect.low[0], 1);
    EXPECT_EQ(rect.high[0], 4);
    EXPECT_EQ(rect.low[1], 3.5);
    EXPECT_EQ(rect.high[1], 6.5);
}

// Longest side over shortest: 4 / 1, then 4 / 0 as infinity, then 0 / 0 for a single point, which
// needs isnan because NaN equals nothing.
TEST(AnnBoxes, AspectRatio) {
    double lo[] = {0, 0}, hi[] = {4, 1}, flatHi[] = {4, 0};
    EXPECT_EQ(annAspectRatio(2, ANNorthRect(2, lo, hi)), 4);
    EXPECT_EQ(annAspectRatio(2, ANNorthRect(2, lo, flatHi)),
              std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(annAspectRatio(2, ANNorthRect(2, lo, lo))));
}

TEST(AnnBoxes, BoundsRoundTrip) {
    double outerLo[] = {0, 0}, outerHi[] = {3, 3};
    double innerLo[] = {1, 1}, innerHi[] = {2, 2};
    ANNorthRect outer(2, outerLo, outerHi);
    ANNorthRect inner(2, innerLo, innerHi);
    int count = -1;
    ANNorthHalfSpace* bounds = nullptr;
    // Allocates the half-spaces and hands them over; the caller releases them with delete[] before
    // reusing the pointer for another call.
    annBox2Bnds(inner, outer, 2, count, bounds);
    ASSERT_EQ(count, 4);
    const int cd[] = {0, 0, 1, 1};
    const double cv[] = {1, 2, 1, 2};
    // +1 keeps the side at or above cv, -1 the side at or below, so each dimension gives its low
    // face first, then its high one.
    const int side[] = {+1, -1, +1, -1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bounds[i].cd, cd[i]);
        EXPECT_EQ(bounds[i].cv, cv[i]);
        EXPECT_EQ(bounds[i].side, side[i]);
    }
    ANNorthRect back(2);
    annBnds2Box(outer, 2, count, bounds, back);
    for (int d = 0; d < 2; ++d) {
        EXPECT_EQ(back.low[d], innerLo[d]);
        EXPECT_EQ(back.high[d], innerHi[d]);
    }
    delete[] bounds;

    // Only the faces strictly inside the outer box give half-spaces.
    double touchLo[] = {0, 1}, touchHi[] = {2, 3};
    // x starts at 0 and y ends at 3, both on the outer box, which leaves x <= 2 and y >= 1 as the
    // two half-spaces.
    ANNorthRect touching(2, touchLo, touchHi);
    annBox2Bnds(touching, outer, 2, count, bounds);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(bounds[0].cd, 0);
    EXPECT_EQ(bounds[0].side, -1);
    EXPECT_EQ(bounds[1].cd, 1);
    EXPECT_EQ(bounds[1].side, +1);
    delete[] bounds;

    annBox2Bnds(outer, outer, 2, count, bounds);
    EXPECT_EQ(count, 0);
    delete[] bounds;
}

}  // namespace
