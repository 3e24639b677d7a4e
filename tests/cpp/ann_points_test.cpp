// Points, point arrays, the max-norm metric and boxes of the nearest-neighbour
// library.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "ann/ann.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct DistCase {
    std::vector<double> p;
    std::vector<double> q;
    double expected;  // NaN means "the distance is NaN"
};

TEST(AnnMetric, DistIsTheLargestAbsoluteDifference) {
    const std::vector<DistCase> cases = {
        {{0, 0}, {3, -4}, 4},  // neither Euclidean 5 nor squared 25
        {{}, {}, 0},
        {{-1, 7, 2}, {1, 7, -6.5}, 8.5},
        // A NaN running value is replaced by the next term; a NaN term wins.
        {{kNaN, 1}, {0, 0}, 1},
        {{1, kNaN}, {0, 0}, kNaN},
    };
    for (const DistCase& c : cases) {
        std::vector<double> p = c.p, q = c.q;
        const double d = annDist(static_cast<int>(p.size()), p.data(), q.data());
        // NaN equals nothing, itself included, so an expected NaN needs its own check.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(d));
        } else {
            EXPECT_EQ(d, c.expected);
        }
    }
}

// The gap to the interval is taken per coordinate and the largest wins: (-2, 4) is 2 left of the
// unit square and 3 above it, which gives 3. A point on the boundary, such as (1, 0.5), has
// distance 0.
TEST(AnnMetric, BoxDistanceIsZeroInsideAndLargestGapOutside) {
    const double lo[] = {0, 0};
    const double hi[] = {1, 1};
    struct Case {
        double q[2];
        double expected;
    };
    const Case cases[] = {
        {{5, 0.5}, 4}, {{-2, 4}, 3}, {{1, 0.5}, 0}, {{0.25, 0.75}, 0}, {{-0.5, -0.25}, 0.5},
    };
    for (const Case& c : cases) EXPECT_EQ(annBoxDistance(c.q, lo, hi, 2), c.expected);
}

TEST(AnnRect, InsideIsClosedAndTreatsNaNAsInside) {
    double lo[] = {0, 0};
    double hi[] = {1, 2};
    ANNorthRect box(2, lo, hi);
    // The rectangle copies its corners.
    lo[0] = 5;
    struct Case {
        double q[2];
        ANNbool expected;
    };
    const Case cases[] = {
        {{0, 0}, ANNtrue},  {{1, 2}, ANNtrue},      {{0.5, 1}, ANNtrue},
        {{1.5, 1}, ANNfalse}, {{0.5, -0.1}, ANNfalse}, {{kNaN, 1}, ANNtrue},
    };
    for (const Case& c : cases) {
        double q[2] = {c.q[0], c.q[1]};
        EXPECT_EQ(box.inside(2, q), c.expected);
    }
    // With no coordinates nothing can lie outside, and the null point is not read.
    EXPECT_EQ(box.inside(0, nullptr), ANNtrue);

    double corner[] = {3, 4};
    ANNorthRect point(2, corner, corner);
    EXPECT_EQ(point.inside(2, corner), ANNtrue);
    // The next double above 4: the test has no tolerance, so even this smallest step is outside.
    double beside[] = {3, std::nextafter(4.0, 5.0)};
    EXPECT_EQ(point.inside(2, beside), ANNfalse);
}

TEST(AnnRect, AssignCopiesCornersIntoExistingStorage) {
    ANNorthRect dest(3, 7.5, 9);
    EXPECT_EQ(dest.low[2], 7.5);
    EXPECT_EQ(dest.high[0], 9);
    double lo[] = {1, 2, 3};
    double hi[] = {4, 5, 6};
    ANNorthRect source(3, lo, hi);
    // The address must survive the assignment: the numbers are copied and each rectangle keeps its
    // own arrays.
    double* keptLow = dest.low;
    annAssignRect(3, dest, source);
    EXPECT_EQ(dest.low, keptLow);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dest.low[i], lo[i]);
        EXPECT_EQ(dest.high[i], hi[i]);
    }
}

TEST(AnnPoints, ArrayIsOneBlockWithRowsDimApart) {
    double** pa = annAllocPts(4, 3);
    // Adjacent rows are 3 doubles apart, so the 12 coordinates can be walked from pa[0] as one
    // run.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(pa[i], pa[i - 1] + 3);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) pa[i][j] = i * 10 + j;  // every cell is writable
    // Takes the pointer by reference and sets it to null, so the second call below finds nothing
    // to release.
    annDeallocPts(pa);
    EXPECT_EQ(pa, nullptr);
    annDeallocPts(pa);  // a null array is left alone
    EXPECT_EQ(pa, nullptr);
}

// Under the sanitizers this shows that both blocks are released and nothing past
// the allocation is read.
TEST(AnnPoints, EmptyArraysAllocateAndReleaseCleanly) {
    for (int dim : {0, 1, 5}) {
        double** pa = annAllocPts(0, dim);
        ASSERT_NE(pa, nullptr);
        annDeallocPts(pa);
        EXPECT_EQ(pa, nullptr);
    }
    // Three rows without coordinates: the row pointers exist but must not be dereferenced.
    double** flat = annAllocPts(3, 0);
    annDeallocPts(flat);
}

TEST(AnnPoints, SinglePointHelpers) {
    double* p = annAllocPt(3, 7.5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], 7.5);
    // Changed before copying, so the copy must carry the current value and not the initial 7.5.
    p[1] = -2;
    double* copy = annCopyPt(3, p);
    EXPECT_NE(copy, p);
    EXPECT_EQ(copy[1], -2);
    annDeallocPt(p);
    annDeallocPt(copy);
    EXPECT_EQ(p, nullptr);
    annDeallocPt(p);
    EXPECT_EQ(p, nullptr);
}

TEST(AnnPoints, PrintSeparatesCoordinatesBySingleBlanks) {
    double p[] = {1, 2.5, -3};
    std::ostringstream out;
    annPrintPt(p, 3, out);
    // A blank goes between coordinates, not after the last, and with no coordinates nothing is
    // written.
    EXPECT_EQ(out.str(), "1 2.5 -3");
    std::ostringstream none;
    annPrintPt(p, 0, none);
    EXPECT_EQ(none.str(), "");
}

TEST(AnnHalfSpace, PointOnThePlaneIsInside) {
    // Both bound coordinate 1 at 2, upper keeping y >= 2 and lower y <= 2; the 9 in the first
    // point plays no part.
    const ANNorthHalfSpace upper(1, 2.0, +1);
    const ANNorthHalfSpace lower(1, 2.0, -1);
    const double on[] = {9, 2}, above[] = {0, 3}, below[] = {0, 1.5};
    EXPECT_FALSE(upper.isOut(on));
    EXPECT_FALSE(lower.isOut(on));
    EXPECT_FALSE(upper.isOut(above));
    EXPECT_TRUE(lower.isOut(above));
    EXPECT_TRUE(upper.isOut(below));
    // Plain distance along that coordinate, 2 - 1.5, not its square.
    EXPECT_EQ(upper.distTo(below), 0.5);
}

}  // namespace
