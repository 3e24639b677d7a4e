// Embedding spaces and the duplicate-point check.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "te.h"
#include "space.h"

namespace {

using Series = std::vector<double>;
using Points = std::vector<std::vector<double>>;

// Result of one build: the arrays and trees sit in s, the point count in nPts. The row widths live
// outside it, in the shared dimxky, dimky, dimxk and dimk, so a Built can be read with them only
// until a build with another e changes them.
struct Built {
    SpaceOwner s;
    int nPts = 0;
};

// Fills the spaces the way an estimation does; the trees are built too.
void build(Built& b, const Series& X, const Series& Y, int e, bool check = false) {
    // Sets the widths for this e first; the tests then read the rows with them. If either call
    // throws, nPts keeps its 0.
    setDimensions(e);
    b.nPts = MakeSpaces(X, Y, e, check, b.s.XKYpts, b.s.KYpts, b.s.XKpts, b.s.Kpts,
                        b.s.XKYtree, b.s.KYtree, b.s.XKtree, b.s.Ktree);
}

// Copies the rows, so that == compares coordinates and not pointers. dim must be the width that
// space had when it was built; n = 0 gives an empty list.
Points rows(double** pa, int n, int dim) {
    Points out;
    for (int i = 0; i < n; ++i) out.emplace_back(pa[i], pa[i] + dim);
    return out;
}

std::string checkMessage(const Series& X, const Series& Y, int e) {
    // Declared outside the try block, so that the handler can still look at the trees after build
    // has thrown.
    Built b;
    try {
        build(b, X, Y, e, true);
    } catch (const std::invalid_argument& ex) {
        EXPECT_EQ(b.s.XKYtree, nullptr) << "no tree may exist when the check fails";
        return ex.what();
    }
    return "";
}

}  // namespace

TEST(EmbeddingSpaces, CoordinatesRunFromNewestToOldestHistoryValue) {
    Built b;
    // With e = 2 the first point is X[2], X[1], X[0], Y[1] = 3, 2, 1, 20. KY drops its first
    // coordinate, XK its last, and K both.
    build(b, {1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}, 2);
    ASSERT_EQ(b.nPts, 3);
    EXPECT_EQ(rows(b.s.XKYpts, 3, dimxky), (Points{{3, 2, 1, 20}, {4, 3, 2, 30}, {5, 4, 3, 40}}));
    EXPECT_EQ(rows(b.s.XKpts, 3, dimxk), (Points{{3, 2, 1}, {4, 3, 2}, {5, 4, 3}}));
    EXPECT_EQ(rows(b.s.KYpts, 3, dimky), (Points{{2, 1, 20}, {3, 2, 30}, {4, 3, 40}}));
    EXPECT_EQ(rows(b.s.Kpts, 3, dimk), (Points{{2, 1}, {3, 2}, {4, 3}}));
    EXPECT_EQ(b.s.XKYtree->nPoints(), 3);
    EXPECT_EQ(b.s.Ktree->theDim(), 2);

    Built one;
    // The reads of b come before this build, which narrows an XKY row from four coordinates to
    // three.
    build(one, {1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}, 1);
    ASSERT_EQ(one.nPts, 4);
    EXPECT_EQ(rows(one.s.XKYpts, 4, dimxky),
              (Points{{2, 1, 10}, {3, 2, 20}, {4, 3, 30}, {5, 4, 40}}));
}

TEST(EmbeddingSpaces, LastSourceValueIsUnusedForEqualLengths) {
    Built a, b;
    build(a, {1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}, 2);
    const Points before = rows(a.s.XKYpts, a.nPts, dimxky);
    // The last point pairs X[4] with Y[3] = 40, so changing Y[4] must leave the rows as they were.
    build(b, {1, 2, 3, 4, 5}, {10, 20, 30, 40, -7}, 2);
    EXPECT_EQ(rows(b.s.XKYpts, b.nPts, dimxky), before);
}

// A point needs X[j + 1] and Y[j] with j >= e - 1, which gives min(len(X) - 1, len(Y)) - e + 1
// points, or 0 when that is negative. Lengths 10 and 3 with e = 2 give min(9, 3) - 2 + 1 = 2.
TEST(EmbeddingSpaces, PointCountFollowsBothLengths) {
    const Series ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        Series X, Y;
        int e;
        int nPts;
    } cases[] = {
        {ten, {1, 2, 3}, 2, 2},              // anchored at j = 1 and j = 2
        {ten, ten, 9, 1},                    // e = len(X) - 1
        {ten, ten, 10, 0},                   // e = len(X)
        {ten, {1, 2, 3}, 4, 0},              // e = len(Y) + 1
        {ten, {1, 2, 3}, 3, 1},              // e = len(Y)
        {{}, {}, 1, 0},
        {{1}, {1}, 1, 0},
    };
    for (const Case& c : cases) {
        Built b;
        build(b, c.X, c.Y, c.e);
        EXPECT_EQ(b.nPts, c.nPts) << "len(X) " << c.X.size() << ", len(Y) " << c.Y.size()
                                  << ", e " << c.e;
        EXPECT_NE(b.s.Kpts, nullptr);  // arrays exist even without points
        EXPECT_EQ(b.s.Ktree->nPoints(), c.nPts);
    }
    Built y3;
    build(y3, ten, {1, 2, 3}, 2);
    EXPECT_EQ(rows(y3.s.XKYpts, 2, dimxky), (Points{{3, 2, 1, 2}, {4, 3, 2, 3}}));
}

// An XKY row has e + 2 coordinates, so INT_MAX - 1 is the smallest e for which that width no
// longer fits an int.
TEST(EmbeddingSpaces, RejectsEmbeddingsOutsideTheLimitsBeforeAllocating) {
    struct Case {
        int e;
        const char* message;
    } cases[] = {
        {0, "embedding must be at least 1"},
        {-3, "embedding must be at least 1"},
        {INT_MIN, "embedding must be at least 1"},  // R's NA
        {INT_MAX - 1, "embedding too large"},
        {INT_MAX, "embedding too large"},
    };
    for (const Case& c : cases) {
        Built b;
        try {
            build(b, {1, 2, 3}, {1, 2, 3}, c.e);
            ADD_FAILURE() << "embedding " << c.e << " accepted";
        } catch (const std::invalid_argument& ex) {
            EXPECT_STREQ(ex.what(), c.message);
        }
        EXPECT_EQ(b.s.XKYpts, nullptr);
        EXPECT_EQ(b.s.Kpts, nullptr);
    }
}

// Points that coincide in one space also coincide in the spaces made of fewer of its coordinates,
// so the widest one has to be named. In the second case points 0 and 2 are (2, 1, 5) and (3, 1,
// 5): XKY tells them apart, KY does not.
TEST(SafetyCheck, ReportsTheFirstSpaceWithCoincidingPoints) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Series X, Y;
        int e;
        std::string message;  // empty: the check passes
    } cases[] = {
        {{1, 2, 1, 2, 7}, {0, 0, 0, 0, 0}, 1,
         "Points with same coordinates in the XKY tree (add noise)."},
        {{1, 2, 1, 3, 4}, {5, 0, 5, 0, 0}, 1,
         "Points with same coordinates in the KY tree (add noise)."},
        {{1, 2, 1, 3, 4}, {0, 1, 2, 3, 4}, 1,
         "Points with same coordinates in the K tree (add noise)."},
        // Differ only in the source value: coincide in XK first.
        {{1, 2, 1, 2, 5}, {0, 1, 2, 3, 4}, 1,
         "Points with same coordinates in the XK tree (add noise)."},
        {{1, 2, 3, 4, 5, 3}, {0, 1, 2, 3, 4, 5}, 1,
         "Points with same coordinates in the X tree (add noise)."},
        // The repeated 5 lies before index e.
        {{5, 5, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}, 2, ""},
        // 0.0 equals -0.0.
        {{0.0, 1, -0.0, 1, 9}, {3, 4, 3, 4, 4}, 1,
         "Points with same coordinates in the XKY tree (add noise)."},
        // A NaN equals nothing: points 0 and 2 differ only in their NaN source
        // value, so they first coincide in XK, not in XKY.
        {{1, 2, 1, 2, 5}, {kNaN, 0, kNaN, 0, 0}, 1,
         "Points with same coordinates in the XK tree (add noise)."},
        // Repeated NaN values of X are no duplicates either.
        {{kNaN, 1, kNaN, 2, kNaN}, {3, 4, 3, 5, 0}, 1, ""},
        // One point: no pair of points, but the X test still runs.
        {{1, 2, 2}, {0, 0, 0}, 1, "Points with same coordinates in the X tree (add noise)."},
        {{2, 2}, {0, 0}, 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkMessage(c.X, c.Y, c.e), c.message) << "X[0] = " << c.X[0];
    }
}

TEST(SafetyCheck, IsSkippedWithoutTheFlag) {
    Built b;
    // Points 0 and 2 are both (2, 1, 0), which the check would refuse; without it the trees are
    // built over the copies.
    build(b, {1, 2, 1, 2, 7}, {0, 0, 0, 0, 0}, 1, false);
    EXPECT_EQ(b.nPts, 4);
    EXPECT_NE(b.s.XKYtree, nullptr);
}
