// The structures that answer many queries of a tree's own points at once, against
// the tree's own searches: the compact copy must give the very same entries in
// the same order, the bucket tree the same counts and k-th distances, and the
// same k-th neighbour wherever that neighbour's distance is not shared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ann/ann.h"
#include "ann/bucket_tree.h"
#include "ann/kd_flat_tree.h"
#include "point_set.h"

namespace {

const RandomShape kShapes[] = {
    {1, 300, 0, false, 0},  {1, 400, 40, true, 0},  {2, 800, 12, true, 0},
    {3, 1500, 0, false, 3}, {4, 1200, 6, true, 0},  {5, 2000, 0, true, 4},
    {6, 900, 5, false, 0},  {3, 700, 20, true, 2},
    // Few values: nearly every point has copies.
    {3, 900, 3, false, 0},  {5, 700, 2, true, 0},
    // The bucket tree's kernels for a fixed dimension end at 8; 11 takes the
    // loops for any dimension, as do copies collapsed in any dimension.
    {7, 800, 0, true, 0},   {8, 600, 4, false, 2}, {11, 500, 0, true, 0},
    {8, 600, 2, false, 0},
};

// Radii around the point's own k-th distance, so that counts hit points
// exactly at the radius, and the edge values.
std::vector<double> radiiFor(ANNkd_tree& tree, int i) {
    std::vector<int> idx(3);
    std::vector<double> dist(3);
    tree.annkSearch(tree.points[i], 3, idx.data(), dist.data(), 0.0);
    return {dist[0], dist[2], std::nextafter(dist[2], 0.0), 0.0, -1.0, 4.0};
}

// Distances compared bit for bit, NaN included.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Clears the visit limit however the test ends, so later tests search freely.
struct VisitLimit {
    explicit VisitLimit(int limit) { annMaxPtsVisit(limit); }
    ~VisitLimit() { annMaxPtsVisit(0); }
};

}  // namespace

TEST(FastQueries, CompactCopyAnswersAsTheTree) {
    std::mt19937 rng(5);
    for (const RandomShape& shape : kShapes) {
        PointSet ps = randomPointSet(shape, rng);
        if (shape.dim == 3) ps.coords[5] = kNaN;  // a NaN point, followed as the tree does
        ANNkd_tree tree(ps.pa(), ps.n(), ps.dim, 1, ANN_SPLIT_DEFAULT);
        ANNkdFlatTree flat(tree);
        for (int limit : {0, 7}) {  // with a visit limit the copy hands over to the tree
            const VisitLimit set(limit);
            for (int i = 0; i < ps.n(); i += 3) {
                for (int k : {1, 4, 9}) {
                    std::vector<int> ti(k), fi(k);
                    std::vector<double> td(k), fd(k);
                    tree.annkSearch(ps.pa()[i], k, ti.data(), td.data(), 0.0);
                    flat.annkSearch(ps.pa()[i], k, fi.data(), fd.data());
                    ASSERT_EQ(fi, ti) << "dim " << shape.dim << ", point " << i << ", k " << k;
                    ASSERT_TRUE(sameBits(fd, td));
                }
                for (double r : radiiFor(tree, i)) {
                    ASSERT_EQ(flat.countWithin(ps.pa()[i], r),
                              tree.annkFRSearch(ps.pa()[i], r, 0, nullptr, nullptr, 0.0))
                        << "dim " << shape.dim << ", point " << i << ", radius " << r;
                }
            }
        }
    }
}

TEST(FastQueries, BucketTreeCountsAndKthNeighboursAgreeWithTheTree) {
    std::mt19937 rng(9);
    int tied = 0;
    for (const RandomShape& shape : kShapes) {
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
