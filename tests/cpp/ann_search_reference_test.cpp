// Tree searches against an all-pairs scan: for random point sets with duplicate
// points and points on grid values (so that cuts pass through points), every split
// rule must give the exact k nearest distances in order and the exact in-range
// counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ann/ann.h"

namespace {

struct ReferenceCase {
    int dim;
    int n;
    int gridSteps;  // 0: continuous coordinates
    int bucketSize;
    int k;
};

// All-pairs scan in the max norm; distance 0 (the query, its duplicates) excluded.
std::vector<double> sortedDistances(const std::vector<double>& coords, int dim,
                                    const double* q) {
    std::vector<double> out;
    const size_t n = coords.size() / dim;
    for (size_t i = 0; i < n; ++i) {
        double d = 0;
        for (int j = 0; j < dim; ++j) d = std::max(d, std::fabs(coords[i * dim + j] - q[j]));
        if (d > 0) out.push_back(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AnnSearchReference, TreesAgreeWithAllPairsScan) {
    const ReferenceCase cases[] = {
        {1, 200, 0, 1, 1},   {1, 2000, 40, 1, 5},  {2, 1500, 0, 1, 3},  {2, 1000, 16, 3, 8},
        {3, 1200, 8, 1, 4},  {4, 800, 0, 2, 10},   {5, 600, 6, 1, 2},   {6, 3000, 0, 1, 6},
        {7, 400, 3, 5, 1},   {8, 1000, 0, 1, 4},   {8, 300, 2, 1, 12},  {3, 5, 0, 1, 9},
    };
    const ANNsplitRule rules[] = {ANN_SPLIT_KD,       ANN_SPLIT_MIDPT,   ANN_SPLIT_FAIR,
                                  ANN_SPLIT_SL_MIDPT, ANN_SPLIT_SL_FAIR, ANN_SPLIT_DEFAULT};
    std::mt19937 rng(314159);
    auto uniform = [&rng]() { return static_cast<double>(rng()) / 4294967296.0; };

    for (const ReferenceCase& c : cases) {
        std::vector<double> coords(static_cast<size_t>(c.n) * c.dim);
        for (int i = 0; i < c.n; ++i) {
            if (i > 0 && rng() % 10 == 0) {
                const int j = static_cast<int>(rng() % i);
                std::copy_n(&coords[j * c.dim], c.dim, &coords[i * c.dim]);
                continue;
            }
            for (int d = 0; d < c.dim; ++d) {
                coords[i * c.dim + d] =
                    c.gridSteps > 0 ? std::floor(uniform() * c.gridSteps) : uniform() * 10 - 5;
            }
        }
        std::vector<double*> rows(c.n);
        for (int i = 0; i < c.n; ++i) rows[i] = &coords[i * c.dim];

        // Stored points (as the estimators query) and points off the data.
        std::vector<std::vector<double>> queries;
        for (int i = 0; i < 40; ++i) {
            const double* p = rows[rng() % c.n];
            queries.emplace_back(p, p + c.dim);
        }
        for (int i = 0; i < 20; ++i) {
            std::vector<double> q(c.dim);
            for (double& x : q) x = c.gridSteps > 0 ? std::floor(uniform() * c.gridSteps) + 0.5
                                                    : uniform() * 12 - 6;
            queries.push_back(q);
        }

        for (ANNsplitRule rule : rules) {
            SCOPED_TRACE("dim " + std::to_string(c.dim) + " n " + std::to_string(c.n) + " grid " +
                         std::to_string(c.gridSteps) + " rule " +
                         std::to_string(static_cast<int>(rule)));
            ANNkd_tree tree(rows.data(), c.n, c.dim, c.bucketSize, rule);
            std::vector<int> idx(c.k);
            std::vector<double> dist(c.k);
            for (std::vector<double>& q : queries) {
                const std::vector<double> expected = sortedDistances(coords, c.dim, q.data());
                tree.annkSearch(q.data(), c.k, idx.data(), dist.data(), 0.0);
                std::vector<int> distinct;
                for (int i = 0; i < c.k; ++i) {
                    if (i < static_cast<int>(expected.size())) {
                        ASSERT_EQ(dist[i], expected[i]) << "place " << i;
                        ASSERT_GE(idx[i], 0);
                        ASSERT_LT(idx[i], c.n);
                        EXPECT_EQ(annDist(c.dim, q.data(), rows[idx[i]]), dist[i]);
                        distinct.push_back(idx[i]);
                    } else {
                        EXPECT_EQ(dist[i], ANN_DIST_INF);
                        EXPECT_EQ(idx[i], ANN_NULL_IDX);
                    }
                }
                std::sort(distinct.begin(), distinct.end());
                EXPECT_TRUE(std::adjacent_find(distinct.begin(), distinct.end()) == distinct.end());

                // Radii at the k-th distance (points exactly on it count) and between.
                std::vector<double> radii = {0.5, 1.0};
                if (!expected.empty()) {
                    const double kth = expected[std::min<size_t>(c.k, expected.size()) - 1];
                    radii.push_back(kth);
                    radii.push_back(std::nextafter(kth, 0.0));
                }
                for (double r : radii) {
                    const int inRange = static_cast<int>(
                        std::upper_bound(expected.begin(), expected.end(), r) - expected.begin());
                    ASSERT_EQ(tree.annkFRSearch(q.data(), r, 0, nullptr, nullptr, 0.0), inRange)
                        << "radius " << r;
                    std::vector<double> got(inRange);
                    std::vector<int> gotIdx(inRange);
                    EXPECT_EQ(tree.annkFRSearch(q.data(), r, inRange, gotIdx.data(), got.data(), 0.0),
                              inRange);
                    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
                }
            }
        }
    }
}

}  // namespace
