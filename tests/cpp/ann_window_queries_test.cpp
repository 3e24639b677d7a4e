// The bucket tree's queries that leave out a window of keys around each point
// and take copies as ordinary points, against all pairs: the k-th distance and
// the counts strictly within a radius, over continuous data, grids, copies
// (collapsed or not) and windows of keys in order, with gaps, or shuffled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ann/ann.h"
#include "ann/bucket_tree.h"
#include "ann/key_windows.h"
#include "point_set.h"

namespace {

const RandomShape kShapes[] = {
    {1, 300, 0, false, 0}, {1, 400, 40, true, 0}, {2, 800, 12, true, 0},
    {3, 900, 0, false, 3}, {4, 700, 6, true, 0},  {5, 800, 0, true, 4},
    // Few values: copies collapsed.
    {3, 900, 3, false, 0}, {5, 700, 2, true, 0},  {2, 600, 4, false, 0},
    // The last kernels of a fixed dimension, and beyond them.
    {8, 500, 4, false, 2}, {11, 400, 0, true, 0}, {9, 400, 2, false, 0},
    {12, 300, 0, true, 0}, {13, 300, 3, false, 0},
};

double distanceOf(const double* a, const double* b, int dim) {
    double m = 0;
    for (int j = 0; j < dim; ++j) m = std::max(m, std::fabs(a[j] - b[j]));
    return m;
}

// Keys and a window: none (the index), in order with trial gaps and points
// left out, and in no order at all.
struct Keys {
    const char* name;
    std::vector<std::int64_t> key;  // empty: null
    std::int64_t window;
};

std::vector<Keys> keysFor(int n, std::mt19937& rng) {
    std::vector<std::int64_t> gaps(static_cast<std::size_t>(n));
    std::int64_t t = -40;
    for (int i = 0; i < n; ++i) {
        t += (i % 97 == 0) ? 20 : 1 + (rng() % 5 == 0);  // a new trial, or a point left out
        gaps[i] = t;
    }
    std::vector<std::int64_t> shuffled = gaps;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    return {{"no keys", {}, 0},       {"no keys, window 2", {}, 2},
            {"gaps, window 3", gaps, 3}, {"shuffled, window 0", shuffled, 0},
            {"shuffled, window 5", shuffled, 5}};
}

bool inWindow(const Keys& keys, int i, int j) {
    const std::int64_t a = keys.key.empty() ? i : keys.key[i];
    const std::int64_t b = keys.key.empty() ? j : keys.key[j];
    return std::llabs(a - b) <= keys.window;
}

}  // namespace

TEST(WindowQueries, KthDistancesAndCountsAgreeWithAllPairs) {
    std::mt19937 rng(21);
    for (const RandomShape& shape : kShapes) {
        PointSet ps = randomPointSet(shape, rng);
        const int n = ps.n();
        for (const Keys& keys : keysFor(n, rng)) {
            SCOPED_TRACE("dim " + std::to_string(shape.dim) + ", " + keys.name);
            const std::int64_t* key = keys.key.empty() ? nullptr : keys.key.data();
            // Every point's distances to the points outside its window, sorted.
            std::vector<std::vector<double>> sorted(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    if (!inWindow(keys, i, j)) {
                        sorted[i].push_back(distanceOf(ps.pa()[i], ps.pa()[j], ps.dim));
                    }
                }
                std::sort(sorted[i].begin(), sorted[i].end());
            }
            const auto closer = [&](int i, double r) {
                return static_cast<int>(std::lower_bound(sorted[i].begin(), sorted[i].end(), r) -
                                        sorted[i].begin());
            };
            for (int bucketSize : {ANNbucketTree::kCountBucketSize,
                                   ANNbucketTree::kNeighbourBucketSize, 1}) {
                for (bool withBoxes : {true, false}) {
                    if (!withBoxes && bucketSize == 1) continue;
                    SCOPED_TRACE("bucket size " + std::to_string(bucketSize) +
                                 (withBoxes ? "" : ", no boxes"));
                    const ANNbucketTree tree(ps.pa(), n, ps.dim, withBoxes, bucketSize);
                    ASSERT_TRUE(tree.usable());
                    for (int k : {1, 4, 9, n - 1, n}) {
                        std::vector<double> distance(n);
                        const int lacking =
                            tree.kthDistanceOutsideAll(k, key, keys.window, distance.data());
                        int expectLacking = 0;
                        for (int i = 0; i < n; ++i) {
                            const bool few = static_cast<int>(sorted[i].size()) < k;
                            expectLacking += few;
                            ASSERT_EQ(distance[i], few ? ANN_DIST_INF : sorted[i][k - 1])
                                << "point " << i << ", k " << k;
                        }
                        EXPECT_EQ(lacking, expectLacking) << "k " << k;
                        if (k > 9) continue;
                        // Radii at the k-th distance (points exactly there are
                        // not counted), just above and below it, and the edges.
                        for (int pick = 0; pick < 5; ++pick) {
                            std::vector<double> radius(n);
                            for (int i = 0; i < n; ++i) {
                                const double d = distance[i];
                                const double choice[] = {d, std::nextafter(d, HUGE_VAL),
                                                         std::nextafter(d, 0.0), 0.0, -1.0, kNaN,
                                                         1e300};
                                radius[i] = choice[(i + pick) % 7];
                            }
                            std::vector<int> count(n);
                            tree.countCloserOutsideAll(radius.data(), key, keys.window,
                                                       count.data());
                            for (int i = 0; i < n; ++i) {
                                ASSERT_EQ(count[i], radius[i] > 0 ? closer(i, radius[i]) : 0)
                                    << "point " << i << ", radius " << radius[i];
                            }
                        }
                    }
                }
            }
        }
    }
}

// The windows themselves: members found by walking out in key order, keys
// at the ends of the range of int64 without overflow, repeated keys.
TEST(WindowQueries, KeyWindowsHoldExactlyTheNearKeys) {
    const std::int64_t big = INT64_MAX, small = INT64_MIN;
    const std::vector<std::vector<std::int64_t>> keySets = {
        {0, 1, 2, 3, 4, 5},   {5, 3, 9, 4, 0, 1, 2},      {big, small, 0, big - 1, small + 2},
        {7, 7, 3, 7, 2, 100}, {-3, -1, 0, 2, 4, 4, 8, 9},
    };
    for (const auto& keys : keySets) {
        const int n = static_cast<int>(keys.size());
        for (std::int64_t w : {0, 1, 2, 5, -1}) {
            const ANNkeyWindows windows(keys.data(), n, w);
            for (int i = 0; i < n; ++i) {
                std::vector<int> members;
                windows.forEach(i, [&](int j) { members.push_back(j); });
                ASSERT_FALSE(members.empty());
                EXPECT_EQ(members[0], i);
                std::sort(members.begin(), members.end());
                std::vector<int> expected;
                for (int j = 0; j < n; ++j) {
                    const long double d = static_cast<long double>(keys[i]) - keys[j];
                    if (std::fabs(d) <= std::max<std::int64_t>(w, 0) || j == i) {
                        expected.push_back(j);
                    }
                }
                EXPECT_EQ(members, expected) << "key " << keys[i] << ", window " << w;
                EXPECT_EQ(windows.size(i), static_cast<int>(expected.size()));
            }
        }
    }
}

// Data of few values at 10^5 points: copies collapse, and neither query may
// take time quadratic in the points (it would take minutes here).
TEST(WindowQueries, FewValuesStayFast) {
    std::mt19937 rng(4);
    const RandomShape shape{3, 100000, 3, false, 0};
    PointSet ps = randomPointSet(shape, rng);
    const int n = ps.n();
    std::vector<std::int64_t> key(n);
    std::iota(key.begin(), key.end(), 0);
    const ANNbucketTree joint(ps.pa(), n, 3, false, ANNbucketTree::kNeighbourBucketSize);
    std::vector<double> distance(n);
    for (int k : {4, 5000}) {
        EXPECT_EQ(joint.kthDistanceOutsideAll(k, key.data(), 3, distance.data()), 0);
    }
    // k = 5000 exceeds a value's copies (about 3700): the distance is 1.
    EXPECT_EQ(*std::min_element(distance.begin(), distance.end()), 1.0);
    const ANNbucketTree counts(ps.pa(), n, 3, true, ANNbucketTree::kCountBucketSize);
    std::vector<int> count(n);
    counts.countCloserOutsideAll(distance.data(), key.data(), 3, count.data());
    for (int i = 0; i < n; i += 997) {
        int expected = 0;
        for (int j = 0; j < n; ++j) {
            expected += std::llabs(key[i] - key[j]) > 3 &&
                        distanceOf(ps.pa()[i], ps.pa()[j], 3) < distance[i];
        }
        ASSERT_EQ(count[i], expected) << "point " << i;
    }
}
