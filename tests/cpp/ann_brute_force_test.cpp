// The brute-force point set: distance 0 excluded, ties in index order, inclusive
// radius, fillers and k = 0, NaN distances.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ann/ann.h"
#include "point_set.h"

namespace {

// On a line, the query is the stored point 2 (index 0, with a duplicate at index
// 4): neither is reported. 3 and 1 tie at distance 1; the lower index comes first
// and stays when only one fits.
TEST(AnnBruteForce, ExcludesDistanceZeroAndKeepsIndexOrderOnTies) {
    PointSet set(1, {2, 3, 1, 5, 2});
    ANNbruteForce brute(set.pa(), set.n(), 1);
    EXPECT_EQ(brute.theDim(), 1);
    EXPECT_EQ(brute.nPoints(), 5);
    EXPECT_EQ(brute.thePoints(), set.pa());
    struct Case {
        int k;
        std::vector<int> idx;
        std::vector<double> dist;
    };
    const std::vector<Case> cases = {
        {1, {1}, {1}},
        {3, {1, 2, 3}, {1, 1, 3}},
        {6, {1, 2, 3, -1, -1, -1}, {1, 1, 3, ANN_DIST_INF, ANN_DIST_INF, ANN_DIST_INF}},
    };
    std::vector<double> q = {2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        std::vector<int> idx(c.k);
        std::vector<double> dist(c.k);
        brute.annkSearch(q.data(), c.k, idx.data(), dist.data(), 5.0);  // eps is ignored
        EXPECT_EQ(idx, c.idx);
        EXPECT_EQ(dist, c.dist);
        EXPECT_EQ(brute.annkFRSearch(q.data(), 3, c.k, idx.data(), dist.data(), 5.0), 3);
        EXPECT_EQ(idx, c.idx);
    }
}

TEST(AnnBruteForce, CountsTheInclusiveRadius) {
    PointSet set(2, {1, 0.5, 0.5, -1, 2, 0, 0, 0, kNaN, 0.5});
    ANNbruteForce brute(set.pa(), set.n(), 2);
    std::vector<double> q = {0, 0};
    struct Case {
        double radius;
        int count;
    };
    // The stored (0, 0) is at distance 0 and never counted; (NaN, 0.5) is at 0.5
    // and counted. A NaN radius counts nothing.
    const Case cases[] = {{1, 3}, {std::nextafter(1.0, 0.0), 1}, {0, 0}, {kNaN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        EXPECT_EQ(brute.annkFRSearch(q.data(), c.radius, 0, nullptr, nullptr, 0.0), c.count);
    }
    // k = 0 writes nothing, whichever search.
    int idx[1] = {-7};
    double dist[1] = {-7};
    brute.annkSearch(q.data(), 0, idx, dist, 0.0);
    EXPECT_EQ(brute.annkFRSearch(q.data(), 1, 0, idx, dist, 0.0), 3);
    EXPECT_EQ(idx[0], -7);
    EXPECT_EQ(dist[0], -7);
    // Only one array given: only that one is written.
    double only[2];
    EXPECT_EQ(brute.annkFRSearch(q.data(), 1, 2, nullptr, only, 0.0), 3);
    EXPECT_EQ(only[0], 0.5);
    EXPECT_EQ(only[1], 1);
}

}  // namespace
