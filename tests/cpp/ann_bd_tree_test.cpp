// Box-decomposition trees: the simple and centroid shrinking rules on small
// cells, the shape of built trees under every rule, the end of the subdivision
// over coinciding points, and the three searches at a shrinking node.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ann/ann.h"
#include "ann/bd_tree_nodes.h"
#include "ann/kd_tree_nodes.h"
#include "ann/search_globals.h"
#include "point_set.h"
#include "tree_checker.h"

namespace {

const ANNsplitRule kSplitRules[] = {ANN_SPLIT_KD,       ANN_SPLIT_MIDPT,   ANN_SPLIT_FAIR,
                                    ANN_SPLIT_SL_MIDPT, ANN_SPLIT_SL_FAIR, ANN_SPLIT_DEFAULT};
const ANNshrinkRule kShrinkRules[] = {ANN_SHRINK_NONE, ANN_SHRINK_SIMPLE, ANN_SHRINK_CENTROID,
                                      ANN_SHRINK_DEFAULT};

std::vector<double> corners(const ANNorthRect& box, int dim) {
    std::vector<double> out(box.low, box.low + dim);
    out.insert(out.end(), box.high, box.high + dim);
    return out;
}

struct HalfSpace {
    int cd;
    double cv;
    int side;
    bool operator==(const HalfSpace& o) const { return cd == o.cd && cv == o.cv && side == o.side; }
};

// In the cell (0, 0)-(10, 10) a face of the points' box is kept when its gap to
// the cell's face is at least half the box's longest side; the others are pushed
// out to the cell, and the rule shrinks when more than one face is kept.
TEST(AnnBdTree, SimpleShrinkKeepsFacesFarFromTheCell) {
    struct Case {
        std::vector<double> points;
        ANNdecomp decision;
        std::vector<double> inner;  // low corner, then high corner
        std::vector<HalfSpace> bounds;
    };
    const std::vector<Case> cases = {
        {{4, 4, 5, 5}, ANN_DECOMP_SHRINK, {4, 4, 5, 5}, {{0, 4, 1}, {0, 5, -1}, {1, 4, 1}, {1, 5, -1}}},
        // The low face along 0 is only 0.2 from the cell's, below the limit 0.5.
        {{0.2, 4, 1, 5}, ANN_DECOMP_SHRINK, {0, 4, 1, 5}, {{0, 1, -1}, {1, 4, 1}, {1, 5, -1}}},
        // Longest side 9.6: only the high face along 0 (gap 9) is kept.
        {{0.2, 0.2, 1, 9.8}, ANN_DECOMP_SPLIT, {0, 0, 1, 10}, {{0, 1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points[0]);
        PointSet set(2, c.points);
        int pidx[] = {0, 1};
        ANNorthRect cell(2, 0.0, 10.0);
        ANNorthRect inner(2);
        EXPECT_EQ(trySimpleShrink(set.pa(), pidx, 2, 2, cell, inner), c.decision);
        EXPECT_EQ(corners(inner, 2), c.inner);
        int count;
        ANNorthHalfSpace* bounds;
        annBox2Bnds(inner, cell, 2, count, bounds);
        std::vector<HalfSpace> got;
        for (int i = 0; i < count; ++i) got.push_back({bounds[i].cd, bounds[i].cv, bounds[i].side});
        delete[] bounds;
        EXPECT_EQ(got, c.bounds);
    }
}

// The points 0 to 7 on a line, cut by the sliding midpoint: one trial cut at 3.5
// leaves half of them. One cut is more than 0.5 cuts per dimension in one
// dimension, but not in two.
TEST(AnnBdTree, CentroidShrinkNeedsMoreCutsThanHalfTheDimensions) {
    for (int dim : {1, 2}) {
        SCOPED_TRACE(dim);
        std::vector<double> coords;
        for (int i = 0; i < 8; ++i) {
            coords.push_back(i);
            if (dim == 2) coords.push_back(0);
        }
        PointSet set(dim, coords);
        std::vector<int> pidx = {0, 1, 2, 3, 4, 5, 6, 7};
        ANNorthRect cell(dim);
        cell.high[0] = 7;
        ANNorthRect inner(dim);
        const ANNdecomp decision =
            tryCentroidShrink(set.pa(), pidx.data(), 8, dim, cell, sl_midpt_split, inner);
        EXPECT_EQ(decision, dim == 1 ? ANN_DECOMP_SHRINK : ANN_DECOMP_SPLIT);
        EXPECT_EQ(inner.low[0], 0);
        EXPECT_EQ(inner.high[0], 3.5);
    }
}

// Rule 0, and a refused rule at every node, build exactly the kd-tree.
TEST(AnnBdTree, NoShrinkingBuildsTheKdTree) {
    std::mt19937 rng(21);
    const RandomShape shapes[] = {{2, 300, 0, true, 4}, {3, 200, 6, true, 0}};
    for (const RandomShape& shape : shapes) {
        PointSet set = randomPointSet(shape, rng);
        for (ANNsplitRule split : kSplitRules) {
            ANNkd_tree kd(set.pa(), set.n(), shape.dim, 2, split);
            std::string expected;
            describe(kd.root, expected);
            for (int shrink : {0, 4, -1}) {
                SCOPED_TRACE("rule " + std::to_string(split) + " shrink " + std::to_string(shrink));
                ANNbd_tree bd(set.pa(), set.n(), shape.dim, 2, split,
                              static_cast<ANNshrinkRule>(shrink));
                std::string got;
                describe(bd.root, got);
                EXPECT_EQ(got, expected);
            }
        }
    }
}

// Invariants of random trees under every pair of rules. Clusters in empty space
// make both rules shrink; the simple rule's inner box holds every point of its
// cell, so its outer child is always the empty leaf, and it never shrinks at the
// root, whose cell is the points' own box.
TEST(AnnBdTree, RandomTreesKeepTheirInvariantsUnderEveryRule) {
    const RandomShape shapes[] = {
        {1, 300, 0, false, 3}, {2, 500, 0, true, 5}, {2, 400, 6, true, 0},
        {3, 400, 8, true, 4},  {5, 300, 0, false, 6}, {8, 200, 0, true, 3},
    };
    std::mt19937 rng(5);
    for (const RandomShape& shape : shapes) {
        PointSet set = randomPointSet(shape, rng);
        for (ANNshrinkRule shrink : kShrinkRules) {
            int shrinks = 0;
            for (ANNsplitRule split : kSplitRules) {
                SCOPED_TRACE("dim " + std::to_string(shape.dim) + " clusters " +
                             std::to_string(shape.clusters) + " rule " + std::to_string(split) +
                             " shrink " + std::to_string(shrink));
                ANNbd_tree tree(set.pa(), set.n(), shape.dim, 2, split, shrink);
                TreeChecker checker{tree};
                checker.check();
                shrinks += checker.shrinks;
                if (shrink == ANN_SHRINK_SIMPLE || shrink == ANN_SHRINK_DEFAULT) {
                    EXPECT_EQ(checker.shrinksWithTrivialOuter, checker.shrinks);
                    EXPECT_EQ(asShrink(tree.root), nullptr);
                }
            }
            if (shrink != ANN_SHRINK_NONE && shape.clusters > 0) {
                EXPECT_GT(shrinks, 0);
            }
        }
    }
}

// In one dimension a trial cut of these rules always makes progress, so every
// cell with more than a bucket of distinct points shrinks.
TEST(AnnBdTree, CentroidRuleShrinksEveryCellInOneDimension) {
    std::mt19937 rng(8);
    PointSet set = randomPointSet({1, 400, 0, false, 0}, rng);
    for (ANNsplitRule split : {ANN_SPLIT_KD, ANN_SPLIT_MIDPT, ANN_SPLIT_SL_MIDPT, ANN_SPLIT_SL_FAIR}) {
        SCOPED_TRACE(split);
        ANNbd_tree tree(set.pa(), set.n(), 1, 3, split, ANN_SHRINK_CENTROID);
        TreeChecker checker{tree};
        checker.check();
        EXPECT_GT(checker.shrinks, 0);
        EXPECT_EQ(checker.oversizedLeaves, 0);
        std::string shape;
        describe(tree.root, shape);
        EXPECT_EQ(shape.find('S'), std::string::npos);
    }
}

// A cell that no cut or shrink can divide becomes one leaf with all its points:
// a few hundred identical points under every pair of rules build, and answer.
TEST(AnnBdTree, CoincidingPointsEndInOneLeafUnderEveryRule) {
    struct Input {
        int dim;
        int n;
    };
    for (const Input& input : {Input{1, 257}, Input{2, 300}, Input{5, 200}}) {
        PointSet set(input.dim, std::vector<double>(input.n * input.dim, 2.5));
        for (ANNsplitRule split : kSplitRules) {
            for (ANNshrinkRule shrink : kShrinkRules) {
                SCOPED_TRACE("dim " + std::to_string(input.dim) + " rule " + std::to_string(split) +
                             " shrink " + std::to_string(shrink));
                ANNbd_tree tree(set.pa(), set.n(), input.dim, 1, split, shrink);
                TreeChecker checker{tree};
                checker.check();
                // The root's cell is the points themselves: the simple rule's inner
                // box is that cell again, and so is the centroid rule's in one
                // dimension, where a single trial cut already shrinks.
                if (shrink == ANN_SHRINK_SIMPLE || shrink == ANN_SHRINK_DEFAULT ||
                    (shrink == ANN_SHRINK_CENTROID && input.dim == 1)) {
                    EXPECT_EQ(bucketOf(tree.root).size(), static_cast<size_t>(input.n));
                }
                int idx[2];
                double dist[2];
                tree.annkSearch(set.rows[17], 2, idx, dist, 0.0);
                EXPECT_EQ(idx[0], ANN_NULL_IDX);
                std::vector<double> other(input.dim, 2.0);
                tree.annkPriSearch(other.data(), 2, idx, dist, 0.0);
                EXPECT_EQ(dist[1], 0.5);
                EXPECT_EQ(tree.annkFRSearch(other.data(), 0.5, 0, nullptr, nullptr, 0.0), input.n);
            }
        }
    }
}

// 200 points at 0 and one at 10: the root cuts at 5, and the low cell [0, 5]
// shrinks to the point 0 with the one half-space x <= 0. Inside, the cell is the
// point itself, so the 200 points stay together in one leaf.
TEST(AnnBdTree, ShrinkToCoincidingPointsThenOneLeaf) {
    std::vector<double> coords(200, 0.0);
    coords.push_back(10);
    PointSet set(1, coords);
    ANNbd_tree tree(set.pa(), set.n(), 1, 1, ANN_SPLIT_DEFAULT, ANN_SHRINK_SIMPLE);
    ANNkd_split* root = asSplit(tree.root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->cv, 5);
    EXPECT_EQ(bucketOf(root->highChild), std::vector<int>{200});
    ANNbd_shrink* shrink = asShrink(root->lowChild);
    ASSERT_NE(shrink, nullptr);
    ASSERT_EQ(shrink->boundCount, 1);
    EXPECT_EQ(shrink->bounds[0].cd, 0);
    EXPECT_EQ(shrink->bounds[0].cv, 0);
    EXPECT_EQ(shrink->bounds[0].side, -1);
    EXPECT_EQ(shrink->outerChild, KD_TRIVIAL);
    EXPECT_EQ(bucketOf(shrink->innerChild).size(), 200u);
}

TEST(AnnBdTree, NoRootWithoutPointsOrWithARefusedSplitRule) {
    PointSet set(2, {0, 1, 2, 3, 4, 5});
    ANNbd_tree refused(set.pa(), 3, 2, 1, static_cast<ANNsplitRule>(6), ANN_SHRINK_SIMPLE);
    EXPECT_EQ(refused.root, nullptr);
    ASSERT_NE(refused.boxLow, nullptr);
    EXPECT_EQ(refused.boxHigh[1], 5);
    ANNbd_tree empty(set.pa(), 0, 2, 1, ANN_SPLIT_DEFAULT, ANN_SHRINK_SIMPLE);
    EXPECT_EQ(empty.root, nullptr);
    EXPECT_EQ(empty.boxLow, nullptr);
    EXPECT_EQ(empty.thePoints(), set.pa());
    ANNbd_tree fits(set.pa(), 3, 2, 3, ANN_SPLIT_DEFAULT, ANN_SHRINK_CENTROID);
    EXPECT_EQ(bucketOf(fits.root), (std::vector<int>{0, 1, 2}));
}

// A shrinking node by hand: the inner box [4, 6] x [4, 6] in the cell
// [0, 10] x [0, 10], the point A = (5, 5) inside, B = (2, 8), C = (3.5, 5) and
// E = (8, 4) outside. The child whose cell is closer is searched first, so it
// wins ties; the priority search queues the other child at its lower bound.
TEST(AnnBdTree, ShrinkingNodeSearchesTheCloserChildFirst) {
    PointSet set(2, {5, 5, 2, 8, 3.5, 5, 8, 4});
    ANNkd_tree tree(4, 2, 1);
    tree.points = set.pa();
    tree.boxLow = annAllocPt(2, 0);
    tree.boxHigh = annAllocPt(2, 10);
    ANNorthHalfSpace* bounds = new ANNorthHalfSpace[4]{{0, 4, 1}, {0, 6, -1}, {1, 4, 1}, {1, 6, -1}};
    tree.root = new ANNbd_shrink(4, bounds, new ANNkd_leaf(1, tree.pointIndex),
                                 new ANNkd_leaf(3, tree.pointIndex + 1));
    struct Case {
        std::vector<double> q;
        std::vector<int> idx;
        int knnVisited;
        int priVisited;
    };
    const std::vector<Case> cases = {
        // 2 from the inner box: the outer leaf first; B and A tie at 3.
        {{2, 5}, {2, 1, 0}, 4, 4},
        // Inside the inner box: A first; A and C tie at 0.75.
        {{4.25, 5}, {0, 2, 1}, 4, 4},
        // 3 from the inner box, the larger of the distances 2 and 3 to the planes
        // it is outside of. E at 3 is found first, so the queued inner box cannot
        // beat it; the standard search enters it all the same.
        {{8, 1}, {3}, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q[0]);
        std::vector<double> q = c.q;
        const int k = static_cast<int>(c.idx.size());
        std::vector<int> idx(k);
        std::vector<double> dist(k);
        tree.annkSearch(q.data(), k, idx.data(), dist.data(), 0.0);
        EXPECT_EQ(idx, c.idx);
        EXPECT_EQ(ANNptsVisited, c.knnVisited);
        tree.annkPriSearch(q.data(), k, idx.data(), dist.data(), 0.0);
        EXPECT_EQ(idx, c.idx);
        EXPECT_EQ(ANNptsVisited, c.priVisited);
        EXPECT_EQ(tree.annkFRSearch(q.data(), 3, k, idx.data(), dist.data(), 0.0), k);
        EXPECT_EQ(idx, c.idx);
        EXPECT_EQ(ANNkdFRPtsVisited, 4);
    }

    // A negative visit limit stops the depth-first searches at the shrinking node.
    annMaxPtsVisit(-1);
    std::vector<double> q = {2, 5};
    int idx[1];
    double dist[1];
    tree.annkSearch(q.data(), 1, idx, dist, 0.0);
    const int count = tree.annkFRSearch(q.data(), 10, 0, nullptr, nullptr, 0.0);
    annMaxPtsVisit(0);
    EXPECT_EQ(idx[0], ANN_NULL_IDX);
    EXPECT_EQ(ANNptsVisited, 0);
    EXPECT_EQ(count, 0);
}

}  // namespace
