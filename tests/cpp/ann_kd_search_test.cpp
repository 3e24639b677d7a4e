// Standard k-nearest-neighbour and fixed-radius searches of a kd-tree: results,
// exclusion of distance 0, tie order, pruning at the bound, fillers, the visit
// limit (with the priority search's) and NaN distances.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ann/ann.h"
#include "ann/kd_tree_nodes.h"
#include "point_set.h"
#include "ann/search_globals.h"

namespace {

// Restores the process-wide visit limit however a test ends.
struct VisitLimit {
    explicit VisitLimit(int m) { annMaxPtsVisit(m); }
    ~VisitLimit() { annMaxPtsVisit(0); }
};

struct Result {
    std::vector<int> idx;
    std::vector<double> dist;
};

Result knn(ANNkd_tree& tree, std::vector<double> q, int k, double eps = 0.0) {
    Result r{std::vector<int>(k, -7), std::vector<double>(k, -7.0)};
    tree.annkSearch(q.data(), k, r.idx.data(), r.dist.data(), eps);
    return r;
}

int frCount(ANNkd_tree& tree, std::vector<double> q, double radius, double eps = 0.0) {
    return tree.annkFRSearch(q.data(), radius, 0, nullptr, nullptr, eps);
}

TEST(AnnKnnSearch, MaxNormNearestInAscendingOrder) {
    PointSet set(2, {0.5, 0.5, 1, 2, 3, 1});
    ANNkd_tree tree(set.pa(), 3, 2, 1, ANN_SPLIT_DEFAULT);
    const Result r = knn(tree, {0, 0}, 3);
    EXPECT_EQ(r.dist, (std::vector<double>{0.5, 2, 3}));
    EXPECT_EQ(r.idx, (std::vector<int>{0, 1, 2}));

    // More places than points: the filler follows the sorted results.
    const Result wide = knn(tree, {0, 0}, 5);
    EXPECT_EQ(wide.dist, (std::vector<double>{0.5, 2, 3, ANN_DIST_INF, ANN_DIST_INF}));
    EXPECT_EQ(wide.idx, (std::vector<int>{0, 1, 2, -1, -1}));
}

TEST(AnnKnnSearch, QueryAndItsDuplicatesAreNeverNeighbours) {
    PointSet set(2, {1, 1, 4, 1, 1, 1, 2, 3, 1, 1});
    ANNkd_tree tree(set.pa(), 5, 2, 1, ANN_SPLIT_DEFAULT);
    const Result r = knn(tree, {1, 1}, 4);
    EXPECT_EQ(r.idx, (std::vector<int>{3, 1, -1, -1}));
    EXPECT_EQ(r.dist, (std::vector<double>{2, 3, ANN_DIST_INF, ANN_DIST_INF}));
    EXPECT_EQ(frCount(tree, {1, 1}, 10), 2);
    EXPECT_EQ(frCount(tree, {1, 1}, 0), 0);
    EXPECT_EQ(frCount(tree, {1, 1}, -1), 0);
}

// Points -1 and 1 are cut at 0. A query on the plane searches the high side
// first, so the point 1 is met first and stays ahead of the equally far -1; with
// one place, -1 is at exactly the bound and is not taken.
TEST(AnnKnnSearch, TiesKeepTraversalOrder) {
    PointSet set(1, {-1, 1});
    ANNkd_tree tree(set.pa(), 2, 1, 1, ANN_SPLIT_DEFAULT);
    const Result both = knn(tree, {0}, 2);
    EXPECT_EQ(both.idx, (std::vector<int>{1, 0}));
    EXPECT_EQ(both.dist, (std::vector<double>{1, 1}));
    EXPECT_EQ(knn(tree, {0}, 1).idx, std::vector<int>{1});

    int idx[2];
    double dist[2];
    EXPECT_EQ(tree.annkFRSearch(std::vector<double>{0}.data(), 1, 2, idx, dist, 0.0), 2);
    EXPECT_EQ(idx[0], 1);
    EXPECT_EQ(idx[1], 0);
}

// Points (0, 0) and (2, 0) are cut at x = 1. The far side is entered only when
// its scaled distance beats the bound strictly (standard search; the priority
// search's stopping test is the same) or stays within the radius (fixed-radius
// search); ANNptsVisited and ANNkdFRPtsVisited tell which happened. The far
// distance keeps the box distance of the query: from (1.25, 5) both cells are 5
// away, not 0.25.
TEST(AnnKnnSearch, FarSideIsPrunedAtTheBound) {
    PointSet set(2, {0, 0, 2, 0});
    ANNkd_tree tree(set.pa(), 2, 2, 1, ANN_SPLIT_DEFAULT);
    struct Case {
        double x;
        double y;
        double eps;
        int knnVisited;
        double radius;
        int frCount;
        int frVisited;
    };
    const Case cases[] = {
        {1.5, 0, 0, 1, 0.5, 1, 2},     // far side at 0.5: equals the bound, within the radius
        {1.25, 0, 0, 2, 0.75, 1, 2},   // far side at 0.25 beats the bound 0.75
        {1.25, 0, 2, 1, 0.75, 1, 2},   // 3 * 0.25 no longer beats 0.75, still within it
        {1.25, 0, -2, 2, 0.75, 1, 2},  // the factor is |1 + eps| = 1
        {1.5, 0, 0.5, 1, 0.5, 1, 1},   // 1.5 * 0.5 exceeds the radius 0.5
        {1.25, 0, 0, 2, 1.25, 2, 2},   // the point 0 at exactly the radius, far side
        {1.25, 0, 4, 1, 1.25, 2, 2},   // 5 * 0.25 = 1.25: still entered
        {1.25, 0, 5, 1, 1.25, 1, 1},   // 6 * 0.25 > 1.25: an in-range point is missed
        {1.25, 5, 0, 1, 4.5, 0, 1},    // box distance 5 prunes, the cut distance would not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " eps " +
                     std::to_string(c.eps));
        knn(tree, {c.x, c.y}, 1, c.eps);
        EXPECT_EQ(ANNptsVisited, c.knnVisited);
        std::vector<double> q = {c.x, c.y};
        int idx;
        double dist;
        tree.annkPriSearch(q.data(), 1, &idx, &dist, c.eps);
        EXPECT_EQ(idx, 1);
        EXPECT_EQ(ANNptsVisited, c.knnVisited);
        EXPECT_EQ(frCount(tree, {c.x, c.y}, c.radius, c.eps), c.frCount);
        EXPECT_EQ(ANNkdFRPtsVisited, c.frVisited);
        EXPECT_EQ(ANNkdFRPtsInRange, c.frCount);
    }
}

TEST(AnnFrSearch, CountsInclusiveRadius) {
    PointSet set(2, {1, 0.5, 0.5, -1, 2, 0});
    ANNkd_tree tree(set.pa(), 3, 2, 1, ANN_SPLIT_DEFAULT);
    struct Case {
        double radius;
        int count;
    };
    const Case cases[] = {
        {1, 2},
        {std::nextafter(1.0, 0.0), 0},
        {std::nextafter(1.0, 2.0), 2},
        {2, 3},
        {0, 0},
        // A NaN radius rejects nothing and enters no far side: only the first leaf
        // reached, the one holding (1, 0.5), is counted.
        {kNaN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        EXPECT_EQ(frCount(tree, {0, 0}, c.radius), c.count);
    }
}

TEST(AnnFrSearch, FetchesTheNearestInRangeAndCountsThemAll) {
    PointSet set(1, {0, 3, 1, -2, 2, 5, -1});
    ANNkd_tree tree(set.pa(), set.n(), 1, 1, ANN_SPLIT_DEFAULT);
    std::vector<double> q = {0};
    const int count = frCount(tree, q, 2);
    ASSERT_EQ(count, 4);  // 1, -1, 2, -2

    std::vector<int> idx(count, -7);
    std::vector<double> dist(count, -7);
    EXPECT_EQ(tree.annkFRSearch(q.data(), 2, count, idx.data(), dist.data(), 0.0), 4);
    EXPECT_EQ(dist, (std::vector<double>{1, 1, 2, 2}));

    std::vector<int> fewIdx(2, -7);
    std::vector<double> fewDist(2, -7);
    EXPECT_EQ(tree.annkFRSearch(q.data(), 2, 2, fewIdx.data(), fewDist.data(), 0.0), 4);
    EXPECT_EQ(fewDist, (std::vector<double>{1, 1}));
    EXPECT_EQ(fewIdx, (std::vector<int>{idx[0], idx[1]}));

    std::vector<double> onlyDist(6, -7);
    EXPECT_EQ(tree.annkFRSearch(q.data(), 2, 6, nullptr, onlyDist.data(), 0.0), 4);
    EXPECT_EQ(onlyDist, (std::vector<double>{1, 1, 2, 2, ANN_DIST_INF, ANN_DIST_INF}));
    std::vector<int> onlyIdx(6, -7);
    EXPECT_EQ(tree.annkFRSearch(q.data(), 2, 6, onlyIdx.data(), nullptr, 0.0), 4);
    EXPECT_EQ(std::vector<int>(onlyIdx.begin(), onlyIdx.begin() + 4), idx);
    EXPECT_EQ(onlyIdx[4], ANN_NULL_IDX);
    EXPECT_EQ(onlyIdx[5], ANN_NULL_IDX);
}

// Trees with nothing to search from, and searches with no place to fill.
TEST(AnnSearchFiller, NullRootGivesFillerAndNoPlacesWriteNothing) {
    PointSet set(2, {0, 0, 1, 1, 2, 2});
    ANNkd_tree empty(set.pa(), 0, 2, 1, ANN_SPLIT_DEFAULT);
    ANNkd_tree refused(set.pa(), 3, 2, 1, static_cast<ANNsplitRule>(6));
    ANNkd_tree skeleton(3, 2, 1);
    ANNkd_tree* trees[] = {&empty, &refused, &skeleton};
    for (ANNkd_tree* tree : trees) {
        const Result r = knn(*tree, {0.5, 0.5}, 3);
        EXPECT_EQ(r.idx, (std::vector<int>{-1, -1, -1}));
        EXPECT_EQ(r.dist, (std::vector<double>(3, ANN_DIST_INF)));
        std::vector<int> idx(3, -7);
        std::vector<double> dist(3, -7);
        std::vector<double> q = {0.5, 0.5};
        EXPECT_EQ(tree->annkFRSearch(q.data(), 10, 3, idx.data(), dist.data(), 0.0), 0);
        EXPECT_EQ(idx, (std::vector<int>{-1, -1, -1}));
        EXPECT_EQ(dist, (std::vector<double>(3, ANN_DIST_INF)));
    }

    ANNkd_tree tree(set.pa(), 3, 2, 1, ANN_SPLIT_DEFAULT);
    ANNkd_tree* all[] = {&empty, &refused, &skeleton, &tree};
    for (ANNkd_tree* t : all) {
        for (int k : {0, -1}) {
            int idx[1] = {-7};
            double dist[1] = {-7};
            std::vector<double> q = {0.5, 0.5};
            t->annkSearch(q.data(), k, idx, dist, 0.0);
            EXPECT_EQ(idx[0], -7);
            EXPECT_EQ(dist[0], -7);
            const int count = t->annkFRSearch(q.data(), 10, k, idx, dist, 0.0);
            EXPECT_EQ(count, t == &tree ? 3 : 0);
            EXPECT_EQ(idx[0], -7);
            EXPECT_EQ(dist[0], -7);
        }
    }
}

// A tree whose root is the shared empty leaf, as a dump of an empty tree reads
// back: every place gets the filler.
TEST(AnnSearchFiller, TrivialRootGivesFiller) {
    PointSet set(2, {0, 0});
    ANNkd_tree tree(set.pa(), 1, 2, 1, ANN_SPLIT_DEFAULT);
    delete tree.root;
    tree.root = KD_TRIVIAL;
    const Result r = knn(tree, {3, 3}, 2);
    EXPECT_EQ(r.idx, (std::vector<int>{-1, -1}));
    EXPECT_EQ(r.dist, (std::vector<double>(2, ANN_DIST_INF)));
    EXPECT_EQ(frCount(tree, {0, 1}, 5), 0);
}

// Points 0, 1, 2, 3: the root cuts at 1.5, its children at 0.75 and 2.25. From
// the query 0.1 the search scans leaf 0, then leaf 1 (leaves are entered without
// a check), and meets the split at 2.25 with 2 points visited. The priority
// search descends to leaf 0 queueing the cells at 1.4 and 0.65, takes leaf 1,
// then the cell at 1.4 down to leaf 2, then leaf 3; it tests the limit only
// before taking a cell, so a descent once begun runs to its leaf.
TEST(AnnVisitLimit, StopsEnteringSplitsOnceExceeded) {
    PointSet set(1, {0, 1, 2, 3});
    ANNkd_tree tree(set.pa(), 4, 1, 1, ANN_SPLIT_DEFAULT);
    struct Case {
        int limit;
        std::vector<int> idx;
        int visited;
        std::vector<int> priIdx;
        int priVisited;
    };
    const std::vector<Case> cases = {
        {0, {0, 1, 2, 3}, 4, {0, 1, 2, 3}, 4},
        {1, {0, 1, -1, -1}, 2, {0, 1, -1, -1}, 2},
        {2, {0, 1, 2, 3}, 4, {0, 1, 2, -1}, 3},
        {-1, {-1, -1, -1, -1}, 0, {-1, -1, -1, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        VisitLimit limit(c.limit);
        EXPECT_EQ(knn(tree, {0.1}, 4).idx, c.idx);
        EXPECT_EQ(ANNptsVisited, c.visited);
        int count = 0;
        for (int i : c.idx) count += i >= 0;
        EXPECT_EQ(frCount(tree, {0.1}, 10), count);
        EXPECT_EQ(ANNkdFRPtsVisited, c.visited);
        std::vector<int> priIdx(4);
        std::vector<double> priDist(4);
        std::vector<double> q = {0.1};
        tree.annkPriSearch(q.data(), 4, priIdx.data(), priDist.data(), 0.0);
        EXPECT_EQ(priIdx, c.priIdx);
        EXPECT_EQ(ANNptsVisited, c.priVisited);
    }
}

// One bucket, scanned in index order, so the traversal order is known. A NaN
// distance is neither rejected nor skipped: it goes after whatever the list holds
// and stays where it landed, and the fixed-radius search counts it.
TEST(AnnNaN, DistancesFollowTheComparisonRules) {
    PointSet set(2, {0.5, 0.5, 1, kNaN, 2, 2, kNaN, 0.25});
    ANNkd_tree tree(set.pa(), 4, 2, 4, ANN_SPLIT_DEFAULT);
    // (NaN, 0.25) is at 0.25, but cannot move past the NaN held before it.
    const Result all = knn(tree, {0, 0}, 4);
    EXPECT_EQ(all.idx, (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(all.dist[0], 0.5);
    EXPECT_TRUE(std::isnan(all.dist[1]));
    EXPECT_EQ(all.dist[2], 0.25);
    EXPECT_EQ(all.dist[3], 2);

    // The NaN fills the list and makes the bound NaN; later points drop out.
    const Result two = knn(tree, {0, 0}, 2);
    EXPECT_EQ(two.idx, (std::vector<int>{0, 1}));

    EXPECT_EQ(frCount(tree, {0, 0}, 1), 3);
    // A NaN query coordinate leaves the distance to the other coordinates.
    EXPECT_EQ(frCount(tree, {kNaN, 0}, 1), 3);
}

}  // namespace
