// The two estimators and the driver, on fixtures small enough to work out by hand.
#include <gtest/gtest.h>

#include <boost/math/special_functions/digamma.hpp>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "te.h"
#include "space.h"

namespace {

using Series = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

double te(Series X, Series Y, int e, int k, const std::string& method, double eps = -1,
          bool check = false) {
    double out = -12345;
    compute_TE(out, X, Y, e, k, method, eps, check);
    return out;
}

std::string failure(Series X, Series Y, int e, int k, const std::string& method,
                    double eps = -1, bool check = false) {
    try {
        te(X, Y, e, k, method, eps, check);
    } catch (const std::exception& ex) {
        return ex.what();
    }
    return "";
}

double psi(int n) { return boost::math::digamma(static_cast<double>(n)); }

// Embedding 1, k = 1. The points of the four spaces:
//   XKY: P0 (0, 0, 0), P1 (1, 0, 0.5), P2 (0.5, 1, 0), P3 (2, 0.5, 5)
//   XK:  Q0 (0, 0),    Q1 (1, 0),      Q2 (0.5, 1),    Q3 (2, 0.5)
//   KY:  (0, 0), (0, 0.5), (1, 0), (0.5, 5);   K: 0, 0, 1, 0.5
// Points 0, 1 and 2 each have two or three neighbours tied at distance 1, and
// the walk through the tree decides which one counts:
//   XKY tree: root cuts dim 2 at 2.5 (P3 alone high); below it the cut slides to
//   0.5 in dim 2 (P1 alone high), then to 0.5 in dim 0 (P0 low, P2 high).
//   XK tree: root cuts dim 0 at 1 ({Q0, Q2} low, {Q1, Q3} high); the low cell
//   cuts dim 1 at 0.5, the high one dim 0 at 1.5.
// Point 0 meets P2 before P1 and Q2 before Q1 (Q1 would give a zero radius).
// Point 1 meets P2 before P0 and, on the cut of the XK root, Q3 before Q0, Q2.
// Point 2 meets P0 before P1 and Q0 before Q1. Point 3 has unique neighbours.
const Series tieX = {0, 0, 1, 0.5, 2};
const Series tieY = {0, 0.5, 0, 5, 99};

}  // namespace

TEST(MiDiff, TiedNeighboursAreTakenInTraversalOrder) {
    // Per point: neighbour radii (dx, dr | ex, er) and counts A, B, C, D.
    //   0: P2 (0.5, 1 | Q2 0.5, 1)   A 1  B 2  C 1  D 2
    //   1: P2 (0.5, 1 | Q3 1, 0.5)   A 1  B 2  C 3  D 1
    //   2: P0 (0.5, 1 | Q0 0.5, 1)   A 2  B 2  C 2  D 3
    //   3: P1 (1, 4.5 | Q1 1, 0.5)   A 1  B 1  C 1  D 3
    double SA = 0, SB = 0, SC = 0, SD = 0;
    const int A[] = {1, 1, 2, 1}, B[] = {2, 2, 2, 1}, C[] = {1, 3, 2, 1}, D[] = {2, 1, 3, 3};
    for (int i = 0; i < 4; ++i) {
        SA += psi(A[i]);
        SB += psi(B[i]);
        SC += psi(C[i]);
        SD += psi(D[i]);
    }
    const double expected = (SC + SD) / 4.0 - (SA + SB) / 4.0;
    EXPECT_NEAR(expected, 0.625, 1e-15);  // (6.5 - 8 gamma - (4 - 8 gamma)) / 4
    EXPECT_EQ(te(tieX, tieY, 1, 1, "MI_diff"), expected);
    EXPECT_EQ(te(tieX, tieY, 1, 1, "mi_diff"), expected);
    // The radius argument plays no part in this method.
    EXPECT_EQ(te(tieX, tieY, 1, 1, "MI_diff", 0.3), expected);
}

TEST(Correlation, DefaultRadiusIsTheMeanKthNeighbourDistance) {
    // Nearest XKY distances 1, 1, 1, 4.5: radius 1.875. Counts (a, b, c, d):
    // (2, 2, 2, 2), (2, 2, 3, 2), (2, 2, 3, 3), (0, 0, 2, 3): only point 1 adds
    // log2(4 / 6); point 3 adds nothing but still divides.
    const double expected = std::log2((2.0 * 2.0) / (3.0 * 2.0)) / 4.0;
    EXPECT_EQ(te(tieX, tieY, 1, 1, "Correlation"), expected);
    EXPECT_EQ(te(tieX, tieY, 1, 1, "correlation"), expected);
    EXPECT_EQ(te(tieX, tieY, 1, 1, "Correlation", 1.875), expected);
    EXPECT_EQ(te(tieX, tieY, 1, 7, "Correlation", 1.875), expected);  // k unused

    SpaceOwner s;
    setDimensions(1);
    const int n = MakeSpaces(tieX, tieY, 1, false, s.XKYpts, s.KYpts, s.XKpts, s.Kpts,
                             s.XKYtree, s.KYtree, s.XKtree, s.Ktree);
    EXPECT_EQ(compute_avg_distance_MI_diff(n, 1, s.XKYtree, s.XKYpts), 1.875);
}

TEST(Correlation, RadiusEdgeCases) {
    const Series X = {0.3, 1.7, 0.2, 2.9, 1.1, 0.6, 2.2};
    const Series Y = {1.5, 0.4, 2.6, 0.9, 1.8, 0.1, 3.0};
    // Nothing within the radius: every point adds nothing.
    for (double r : {0.0, -0.5, -1.0000000000000002}) {
        EXPECT_EQ(te(X, Y, 2, 4, "Correlation", r), 0.0) << "radius " << r;
    }
    // Everything within it: every count is nPts - 1 and every term log2(1).
    EXPECT_EQ(te(X, Y, 2, 4, "Correlation", 100), 0.0);
    // A NaN radius is used as given, never replaced by the default.
    EXPECT_NE(te(X, Y, 2, 2, "Correlation", kNaN), te(X, Y, 2, 2, "Correlation"));
}

TEST(Correlation, ZeroCountsAreUsedAsTheyAre) {
    // XKY points 0 (0, 5, 7) and 2 (1, 5, 7) differ only in the future value, so
    // at r = 1 point 0 counts one XKY and one XK neighbour but none in KY or K,
    // where the two coincide: log2((0 * 1) / (1 * 0)) is NaN.
    const Series X = {5, 0, 5, 1, 40};
    const Series Y = {7, 0, 7, 50, 0};
    EXPECT_TRUE(std::isnan(te(X, Y, 1, 1, "Correlation", 1)));
}

TEST(Estimators, NoPointsGiveNaN) {
    for (const char* m : {"MI_diff", "Correlation"}) {
        EXPECT_TRUE(std::isnan(te({}, {}, 1, 4, m))) << m;
        EXPECT_TRUE(std::isnan(te({1, 2, 3}, {1, 2, 3}, 3, 4, m))) << m;
    }
}

TEST(Estimators, DataFailures) {
    const std::string dataMsg =
        "There is a problem in the data. Please run the program with safety check.";
    const std::string fewerMsg =
        "Fewer than k neighbours at a positive distance. Please use a smaller k or run the "
        "program with safety check.";
    const std::string kMsg = "k must be at least 1";
    struct Case {
        Series X, Y;
        int e, k;
        std::string method;
        double eps;
        std::string message;
    } cases[] = {
        // A target with few distinct values: neighbours share the future value.
        {{1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, {3, 1, 4, 1, 5, 9, 2, 6, 5, 3}, 1, 1, "MI_diff", -1,
         dataMsg},
        {tieX, tieY, 1, 4, "MI_diff", -1, fewerMsg},       // only 3 other points
        {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, 1, 1, "MI_diff", -1, fewerMsg},
        {tieX, tieY, 1, 0, "MI_diff", -1, kMsg},
        {{}, {}, 1, -5, "MI_diff", -1, kMsg},              // checked even without points
        {tieX, tieY, 1, 0, "Correlation", -1, kMsg},       // k needed for the radius
        {tieX, tieY, 1, 0, "Correlation", 1.0, ""},        // not needed otherwise
        {{1, 2, 1, 2, 7}, {0, 0, 0, 0, 0}, 1, 1, "MI_diff", -1,
         "Points with same coordinates in the XKY tree (add noise)."},
    };
    for (const Case& c : cases) {
        const bool check = c.message.rfind("Points", 0) == 0;
        EXPECT_EQ(failure(c.X, c.Y, c.e, c.k, c.method, c.eps, check), c.message)
            << c.method << " k " << c.k << " len " << c.X.size();
    }
}

TEST(Estimators, NonFiniteValuesNeverHang) {
    const double inf = std::numeric_limits<double>::infinity();
    const Series X = {0.1, kNaN, 2.3, inf, -1.2, 0.7, -inf, 3.3, kNaN, 1.9, 0.4, 2.8};
    const Series Y = {1.4, 0.2, kNaN, 2.2, inf, 0.9, 1.1, -0.3, 2.7, kNaN, 0.5, 1.6};
    for (const char* m : {"MI_diff", "Correlation"}) {
        for (int e : {1, 2, 3}) {
            try {
                te(X, Y, e, 2, m);
            } catch (const std::invalid_argument&) {
                // A clear failure is fine; a crash or a hang is not.
            }
        }
    }
}

TEST(Driver, MethodNamesAreMatchedExactly) {
    const std::string msg =
        "Method not specified correctly. Please choose one of the following. (\"MI_diff\", "
        "\"Correlation\")";
    for (const char* m : {"mi_Diff", "MI-diff", "MI_diff ", "CORRELATION", "", "NA"}) {
        // Fails on the name even with an embedding that MakeSpaces would reject.
        EXPECT_EQ(failure(tieX, tieY, 0, 1, m), msg) << "'" << m << "'";
    }
}

TEST(Driver, SetsTheDimensionGlobalsAlsoWhenFailing) {
    EXPECT_NE(failure(tieX, tieY, 3, 1, "nope"), "");
    EXPECT_EQ(embedding, 3);
    EXPECT_EQ(dimk, 3);
    EXPECT_EQ(dimxk, 4);
    EXPECT_EQ(dimky, 4);
    EXPECT_EQ(dimxky, 5);
}

TEST(Driver, RepeatedCallsAgree) {
    const Series X = {0.3, 1.7, 0.2, 2.9, 1.1, 0.6, 2.2, 1.3, 0.8, 2.5, 0.05, 1.95};
    const Series Y = {1.5, 0.4, 2.6, 0.9, 1.8, 0.1, 3.0, 0.7, 2.1, 1.2, 2.4, 0.35};
    for (const char* m : {"MI_diff", "Correlation"}) {
        const double first = te(X, Y, 2, 2, m);
        EXPECT_FALSE(std::isnan(first));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(te(X, Y, 2, 2, m), first) << m;
    }
}
