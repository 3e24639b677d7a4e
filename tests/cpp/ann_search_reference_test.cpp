// Every search against an all-pairs scan: for random point sets with and without
// duplicate points, with points on grid values (so that cuts pass through points)
// and in tight clusters (so that bd-trees shrink), the standard and the priority
// search on kd-trees of every split rule and bd-trees of every split and shrinking
// rule, and the brute-force set, must give the exact k nearest distances in order
// and the exact in-range counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ann/ann.h"
#include "point_set.h"

namespace {

struct ReferenceCase {
    RandomShape shape;
    int bucketSize;
    int k;
};

// All-pairs scan in the max norm; distance 0 (the query, its duplicates) excluded.
std::vector<double> sortedDistances(const PointSet& set, const double* q) {
    std::vector<double> out;
    for (int i = 0; i < set.n(); ++i) {
        double d = 0;
        for (int j = 0; j < set.dim; ++j) d = std::max(d, std::fabs(set.rows[i][j] - q[j]));
        if (d > 0) out.push_back(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The k places of one answer: the expected distances in order, each index a
// distinct point at that distance, then the filler.
void checkPlaces(const PointSet& set, const double* q, const std::vector<double>& expected,
                 const std::vector<int>& idx, const std::vector<double>& dist) {
    std::vector<int> distinct;
    for (size_t i = 0; i < idx.size(); ++i) {
        if (i < expected.size()) {
            ASSERT_EQ(dist[i], expected[i]) << "place " << i;
            ASSERT_GE(idx[i], 0);
            ASSERT_LT(idx[i], set.n());
            EXPECT_EQ(annDist(set.dim, const_cast<double*>(q), set.rows[idx[i]]), dist[i]);
            distinct.push_back(idx[i]);
        } else {
            EXPECT_EQ(dist[i], ANN_DIST_INF);
            EXPECT_EQ(idx[i], ANN_NULL_IDX);
        }
    }
    std::sort(distinct.begin(), distinct.end());
    EXPECT_TRUE(std::adjacent_find(distinct.begin(), distinct.end()) == distinct.end());
}

struct Searched {
    std::string name;
    std::unique_ptr<ANNpointSet> set;
    ANNkd_tree* tree;  // null for the brute-force set, which has no priority search
};

TEST(AnnSearchReference, EverySearchAgreesWithAllPairsScan) {
    const ReferenceCase cases[] = {
        {{1, 200, 0, true, 0}, 1, 1},    {{1, 2000, 40, true, 0}, 1, 5},
        {{2, 1500, 0, true, 0}, 1, 3},   {{2, 1000, 16, true, 0}, 3, 8},
        {{3, 1200, 8, true, 0}, 1, 4},   {{4, 800, 0, true, 0}, 2, 10},
        {{5, 600, 6, true, 0}, 1, 2},    {{6, 3000, 0, true, 0}, 1, 6},
        {{7, 400, 3, true, 0}, 5, 1},    {{8, 1000, 0, true, 0}, 1, 4},
        {{8, 300, 2, true, 0}, 1, 12},   {{3, 5, 0, true, 0}, 1, 9},
        // No duplicates, and clusters in empty space, where the shrinking rules act.
        {{2, 700, 0, false, 0}, 1, 3},   {{4, 600, 0, false, 0}, 2, 5},
        {{1, 600, 0, false, 3}, 1, 3},   {{2, 1200, 0, false, 6}, 1, 4},
        {{3, 800, 5, true, 4}, 2, 6},    {{6, 1000, 0, true, 5}, 1, 3},
        {{8, 500, 0, false, 2}, 1, 5},
    };
    const ANNsplitRule splitRules[] = {ANN_SPLIT_KD,       ANN_SPLIT_MIDPT,   ANN_SPLIT_FAIR,
                                       ANN_SPLIT_SL_MIDPT, ANN_SPLIT_SL_FAIR, ANN_SPLIT_DEFAULT};
    const ANNshrinkRule shrinkRules[] = {ANN_SHRINK_NONE, ANN_SHRINK_SIMPLE, ANN_SHRINK_CENTROID,
                                         ANN_SHRINK_DEFAULT};
    std::mt19937 rng(314159);
    auto uniform = [&rng]() { return static_cast<double>(rng()) / 4294967296.0; };

    for (const ReferenceCase& c : cases) {
        const RandomShape& shape = c.shape;
        PointSet set = randomPointSet(shape, rng);
        const std::string caseName = "dim " + std::to_string(shape.dim) + " n " +
                                     std::to_string(shape.n) + " grid " +
                                     std::to_string(shape.gridSteps) + " clusters " +
                                     std::to_string(shape.clusters);

        std::vector<Searched> searched;
        for (ANNsplitRule split : splitRules) {
            auto kd = std::make_unique<ANNkd_tree>(set.pa(), set.n(), shape.dim, c.bucketSize, split);
            ANNkd_tree* kdTree = kd.get();
            searched.push_back({"kd rule " + std::to_string(split), std::move(kd), kdTree});
            for (ANNshrinkRule shrink : shrinkRules) {
                auto bd = std::make_unique<ANNbd_tree>(set.pa(), set.n(), shape.dim, c.bucketSize,
                                                       split, shrink);
                ANNkd_tree* bdTree = bd.get();
                searched.push_back({"bd rule " + std::to_string(split) + " shrink " +
                                        std::to_string(shrink),
                                    std::move(bd), bdTree});
            }
        }
        searched.push_back({"brute force",
                            std::make_unique<ANNbruteForce>(set.pa(), set.n(), shape.dim), nullptr});

        // Stored points (as the estimators query) and points off the data.
        std::vector<std::vector<double>> queries;
        for (int i = 0; i < 40; ++i) {
            const double* p = set.rows[rng() % set.n()];
            queries.emplace_back(p, p + shape.dim);
        }
        for (int i = 0; i < 20; ++i) {
            std::vector<double> q(shape.dim);
            for (double& x : q) {
                x = shape.gridSteps > 0 ? std::floor(uniform() * shape.gridSteps) + 0.5
                                        : uniform() * 12 - 6;
            }
            queries.push_back(q);
        }

        for (std::vector<double>& q : queries) {
            const std::vector<double> expected = sortedDistances(set, q.data());
            // Radii at the k-th distance (points exactly on it count) and between.
            std::vector<double> radii = {0.5, 1.0};
            if (!expected.empty()) {
                const double kth = expected[std::min<size_t>(c.k, expected.size()) - 1];
                radii.push_back(kth);
                radii.push_back(std::nextafter(kth, 0.0));
            }
            for (Searched& s : searched) {
                SCOPED_TRACE(caseName + ", " + s.name);
                std::vector<int> idx(c.k);
                std::vector<double> dist(c.k);
                s.set->annkSearch(q.data(), c.k, idx.data(), dist.data(), 0.0);
                checkPlaces(set, q.data(), expected, idx, dist);
                if (s.tree != nullptr) {
                    SCOPED_TRACE("priority search");
                    s.tree->annkPriSearch(q.data(), c.k, idx.data(), dist.data(), 0.0);
                    checkPlaces(set, q.data(), expected, idx, dist);
                }
                for (double r : radii) {
                    const int inRange = static_cast<int>(
                        std::upper_bound(expected.begin(), expected.end(), r) - expected.begin());
                    ASSERT_EQ(s.set->annkFRSearch(q.data(), r, 0, nullptr, nullptr, 0.0), inRange)
                        << "radius " << r;
                    std::vector<double> got(inRange);
                    std::vector<int> gotIdx(inRange);
                    EXPECT_EQ(s.set->annkFRSearch(q.data(), r, inRange, gotIdx.data(), got.data(), 0.0),
                              inRange);
                    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
                }
            }
        }
    }
}

}  // namespace
