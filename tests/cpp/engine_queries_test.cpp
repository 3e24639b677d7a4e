// Neighbour query helpers on small kd-trees.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "te.h"
#include "space.h"

namespace {

// A kd-tree as the engine builds it (bucket size 1, sliding midpoint) over
// points it owns.
class Tree {
public:
    Tree(const std::vector<std::vector<double>>& pts, int dim)
        : n_(static_cast<int>(pts.size())), pa_(annAllocPts(n_, dim)) {
        for (int i = 0; i < n_; ++i)
            for (int c = 0; c < dim; ++c) pa_[i][c] = pts[i][c];
        tree_ = std::make_unique<ANNkd_tree>(pa_, n_, dim, 1, ANN_SPLIT_DEFAULT);
    }
    ~Tree() {
        tree_.reset();
        annDeallocPts(pa_);
        annClose();
    }
    ANNkd_tree* get() { return tree_.get(); }
    double* pt(int i) { return pa_[i]; }
    double** pa() { return pa_; }

private:
    int n_;
    double** pa_;
    std::unique_ptr<ANNkd_tree> tree_;
};

}  // namespace

TEST(NeighbourQueries, TiesAtTheKthDistance) {
    // From the query 0: the neighbour 1 at distance 1, then 2 and -2 tied at 2.
    // The root cuts at 0 and the query lies on the cut, so the walk enters the
    // high side first and meets 2 (index 2) before -2 (index 3).
    Tree t({{0}, {1}, {2}, {-2}}, 1);
    double q[] = {0};
    EXPECT_EQ(findDistanceK(t.get(), 1, q), 1);
    EXPECT_EQ(findDistanceK(t.get(), 3, q), 2);
    EXPECT_EQ(kthNeighbor(t.get(), 2, q), 2);
    EXPECT_EQ(kthNeighbor(t.get(), 3, q), 3);
    EXPECT_EQ(findDistanceK(t.get(), 2, q), 2);
    // The first of the entries tied at the largest distance.
    EXPECT_EQ(kthNeighbor_graunteed(t.get(), 3, q), 2);
    EXPECT_EQ(kthNeighbor_graunteed(t.get(), 1, q), kthNeighbor(t.get(), 1, q));
}

TEST(NeighbourQueries, TooFewNeighboursGiveTheFiller) {
    Tree t({{0, 0}, {0, 0}, {1, 1}}, 2);  // the query's duplicate never counts
    double* q = t.pt(0);
    EXPECT_EQ(kthNeighbor(t.get(), 1, q), 2);
    EXPECT_EQ(findDistanceK(t.get(), 2, q), ANN_DIST_INF);
    EXPECT_EQ(kthNeighbor(t.get(), 2, q), ANN_NULL_IDX);
    EXPECT_EQ(kthNeighbor_graunteed(t.get(), 2, q), ANN_NULL_IDX);
    for (int k : {0, -1}) {
        EXPECT_EQ(findDistanceK(t.get(), k, q), ANN_DIST_INF);
        EXPECT_EQ(kthNeighbor(t.get(), k, q), ANN_NULL_IDX);
        EXPECT_EQ(kthNeighbor_graunteed(t.get(), k, q), ANN_NULL_IDX);
    }
}

TEST(NeighbourQueries, CountsWithinAnInclusiveRadius) {
    Tree t({{0, 0}, {1, 0.5}, {0.5, -1}, {2, 0}, {0, 0}}, 2);
    double* q = t.pt(0);
    struct Case {
        double r;
        int count;
    } cases[] = {{1, 2}, {0.999, 0}, {2, 3}, {0, 0}, {-1, 0}, {1e300, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(countByDistance(t.get(), q, c.r), c.count) << "radius " << c.r;
        EXPECT_EQ(countByDistanceView(t.get(), q, c.r), c.count) << "radius " << c.r;
    }
}

TEST(NeighbourQueries, HugeKNeedsNoHugeBuffer) {
    Tree t({{0}, {1}, {2}}, 1);
    EXPECT_EQ(findDistanceK(t.get(), 2000000000, t.pt(0)), ANN_DIST_INF);
    EXPECT_EQ(kthNeighbor(t.get(), 2000000000, t.pt(0)), ANN_NULL_IDX);
}

// A space given no tree resolves ties from a tree of its own, built lazily, and
// must name the point the tree built in full names, with kthNeighbor's rule for
// k outside 1 .. n (no search, so no buffer of size k).
TEST(NeighbourQueries, TiedPointOfASpaceIsTheTreesChoice) {
    Tree t({{0}, {1}, {2}, {-2}, {2}, {-1}}, 1);
    Space withoutTree(t.pa(), 6, 1);
    Space withTree(t.pa(), 6, 1, t.get());
    for (int k : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 2000000000}) {
        for (int i = 0; i < 6; ++i) {
            const int expected = kthNeighbor(t.get(), k, t.pt(i));
            EXPECT_EQ(withoutTree.kthNeighbourOfTied(k, t.pt(i)), expected)
                << "k " << k << ", point " << i;
            EXPECT_EQ(withTree.kthNeighbourOfTied(k, t.pt(i)), expected)
                << "k " << k << ", point " << i;
        }
    }
}
