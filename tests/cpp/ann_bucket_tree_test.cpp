// The bucket tree, which answers the queries of all a tree's own points at
// once, against the tree's own searches: the same counts and k-th distances,
// and the same k-th neighbour wherever that neighbour's distance is not shared.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ann/ann.h"
#include "ann/bucket_tree.h"
#include "fast_query_cases.h"
#include "point_set.h"

TEST(FastQueries, BucketTreeCountsAndKthNeighboursAgreeWithTheTree) {
    std::mt19937 rng(9);
    int tied = 0;
    for (const RandomShape& shape : kFastQueryShapes) {
        PointSet ps = randomPointSet(shape, rng);
        const int n = ps.n();
        ANNkd_tree tree(ps.pa(), n, ps.dim, 1, ANN_SPLIT_DEFAULT);
        // The bucket sizes in use, and single points.
        for (int bucketSize : {ANNbucketTree::kCountBucketSize,
                               ANNbucketTree::kNeighbourBucketSize, 6, 1}) {
            SCOPED_TRACE("bucket size " + std::to_string(bucketSize));
            const ANNbucketTree all(ps.pa(), n, ps.dim, true, bucketSize);
            ASSERT_TRUE(all.usable());

            for (int pick = 0; pick < 6; ++pick) {
                std::vector<double> radius(n);
                for (int i = 0; i < n; ++i) radius[i] = radiiFor(tree, i)[(i + pick) % 6];
                std::vector<int> count(n);
                all.countAll(radius.data(), 1, count.data());
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(count[i],
                              tree.annkFRSearch(ps.pa()[i], radius[i], 0, nullptr, nullptr, 0.0))
                        << "dim " << shape.dim << ", point " << i << ", radius " << radius[i];
                }
            }
            // One radius for all points (stride 0), where each pair is judged
            // once: small, at a shared distance, none, and large.
            for (double r : {radiiFor(tree, 0)[1], radiiFor(tree, n / 2)[2], 0.0, -1.0, 4.0}) {
                std::vector<int> count(n);
                all.countAll(&r, 0, count.data());
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(count[i], tree.annkFRSearch(ps.pa()[i], r, 0, nullptr, nullptr, 0.0))
                        << "dim " << shape.dim << ", point " << i << ", radius " << r;
                }
            }

            for (int k : {1, 4, 9, n + 1}) {
                std::vector<int> index(n);
                std::vector<double> distance(n);
                all.kthNeighbourAll(k, index.data(), distance.data());
                std::vector<int> ti(k);
                std::vector<double> td(k);
                for (int i = 0; i < n; ++i) {
                    tree.annkSearch(ps.pa()[i], k, ti.data(), td.data(), 0.0);
                    ASSERT_EQ(distance[i], td[k - 1]) << "dim " << shape.dim << ", point " << i;
                    if (index[i] != ANNbucketTree::kTied) {
                        ASSERT_EQ(index[i], ti[k - 1]) << "dim " << shape.dim << ", point " << i;
                        continue;
                    }
                    // Tied: another point lies at the k-th distance too.
                    ++tied;
                    const int atDistance = tree.annkFRSearch(ps.pa()[i], td[k - 1], 0, nullptr,
                                                             nullptr, 0.0) -
                                           tree.annkFRSearch(ps.pa()[i],
                                                             std::nextafter(td[k - 1], 0.0), 0,
                                                             nullptr, nullptr, 0.0);
                    ASSERT_GE(atDistance, 2);
                }
            }
        }
    }
    EXPECT_GT(tied, 100);  // the grid shapes must exercise the hand-over
}

TEST(FastQueries, BucketTreeRefusesNonFinitePoints) {
    for (double bad : {kNaN, HUGE_VAL, -HUGE_VAL}) {
        PointSet ps(2, {0, 0, 1, bad, 2, 2});
        EXPECT_FALSE(ANNbucketTree(ps.pa(), ps.n(), ps.dim).usable());
    }
    PointSet none(2, {});
    EXPECT_TRUE(ANNbucketTree(none.pa(), 0, 2).usable());
}
