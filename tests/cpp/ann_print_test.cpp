// The printed listing of a tree and its statistics: the documented example, a
// shrinking node's half-spaces, the shared empty leaf, trees without root, and
// the capped aspect ratio of the leaf cells.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ann/ann.h"
#include "ann/bd_tree_nodes.h"
#include "ann/kd_tree_nodes.h"
#include "point_set.h"

namespace {

std::string listingOf(ANNkd_tree& tree, ANNbool withPoints = ANNfalse) {
    std::ostringstream out;
    tree.Print(withPoints, out);
    return out.str();
}

ANNkdStats statsOf(ANNkd_tree& tree) {
    ANNkdStats stats;
    stats.depth = 99;  // every field must be set, not added to
    stats.leafCount = 99;
    tree.getStats(stats);
    return stats;
}

struct Counts {
    int dimension, pointCount, bucketSize, leafCount, trivialLeafCount, splitCount,
        shrinkCount, depth;
    float aspectRatioSum, aspectRatioAvg;
};

void expectStats(const ANNkdStats& s, const Counts& c) {
    EXPECT_EQ(s.dimension, c.dimension);
    EXPECT_EQ(s.pointCount, c.pointCount);
    EXPECT_EQ(s.bucketSize, c.bucketSize);
    EXPECT_EQ(s.leafCount, c.leafCount);
    EXPECT_EQ(s.trivialLeafCount, c.trivialLeafCount);
    EXPECT_EQ(s.splitCount, c.splitCount);
    EXPECT_EQ(s.shrinkCount, c.shrinkCount);
    EXPECT_EQ(s.depth, c.depth);
    EXPECT_EQ(s.aspectRatioSum, c.aspectRatioSum);
    EXPECT_EQ(s.aspectRatioAvg, c.aspectRatioAvg);
}

// The four points (0, 0) to (3, 0), bucket size 1, sliding midpoint. Every leaf
// cell is flat, so each contributes the cap.
TEST(AnnPrint, ExampleTreeListingAndStatistics) {
    PointSet set(2, {0, 0, 1, 0, 2, 0, 3, 0});
    ANNkd_tree tree(set.pa(), 4, 2, 1, ANN_SPLIT_DEFAULT);
    const std::string nodes =
        "    ....Leaf n=1 <3>\n"
        "    ..Split cd=0 cv=2.25 lbnd=1.5 hbnd=3\n"
        "    ....Leaf n=1 <2>\n"
        "    Split cd=0 cv=1.5 lbnd=0 hbnd=3\n"
        "    ....Leaf n=1 <1>\n"
        "    ..Split cd=0 cv=0.75 lbnd=0 hbnd=1.5\n"
        "    ....Leaf n=1 <0>\n";
    EXPECT_EQ(listingOf(tree), "ANN Version 1.1.2\n" + nodes);
    EXPECT_EQ(listingOf(tree, ANNtrue),
              "ANN Version 1.1.2\n    Points:\n\t0: 0 0\n\t1: 1 0\n\t2: 2 0\n\t3: 3 0\n" + nodes);
    expectStats(statsOf(tree), {2, 4, 1, 4, 0, 3, 0, 2, 4000, 1000});
}

// Box [0, 10] x [0, 10]. The root cuts at y = 3; above, a shrinking node cuts
// the inner box [4, 6] x [3, 6] out of [0, 10] x [3, 10] with three half-spaces
// (the cell's own low face along y is not one), and the rest is cut at x = 5.
TEST(AnnPrint, ShrinkingNodeListsItsHalfSpacesTwoToALine) {
    PointSet set(2, {5, 5, 2, 8, 8, 4, 1, 1});
    ANNkd_tree tree(4, 2, 1);
    tree.points = set.pa();
    tree.boxLow = annAllocPt(2, 0);
    tree.boxHigh = annAllocPt(2, 10);
    auto* bounds = new ANNorthHalfSpace[3]{{0, 4, 1}, {0, 6, -1}, {1, 6, -1}};
    auto* outer = new ANNkd_split(0, 5, 0, 10, new ANNkd_leaf(1, tree.pointIndex + 1),
                                  new ANNkd_leaf(1, tree.pointIndex + 2));
    auto* shrink = new ANNbd_shrink(3, bounds, new ANNkd_leaf(1, tree.pointIndex), outer);
    tree.root = new ANNkd_split(1, 3, 0, 10, new ANNkd_leaf(1, tree.pointIndex + 3), shrink);

    EXPECT_EQ(listingOf(tree),
              "ANN Version 1.1.2\n"
              "    ......Leaf n=1 <2>\n"
              "    ....Split cd=0 cv=5 lbnd=0 hbnd=10\n"
              "    ......Leaf n=1 <1>\n"
              "    ..Shrink\n"
              "        ([0]>=4)  ([0]< 6)\n"
              "        ([1]< 6)\n"
              "    ....Leaf n=1 <0>\n"
              "    Split cd=1 cv=3 lbnd=0 hbnd=10\n"
              "    ..Leaf n=1 <3>\n");

    // Cells 10 x 3 below the cut; above it the inner box 2 x 3 and the outer
    // cell, the whole 10 x 7, halved into two of 5 x 7. Summed in single
    // precision as the records merge: each node's children first.
    const float outerSum = static_cast<float>(7.0 / 5) + static_cast<float>(7.0 / 5);
    const float shrinkSum = static_cast<float>(3.0 / 2) + outerSum;
    const float sum = static_cast<float>(10.0 / 3) + shrinkSum;
    expectStats(statsOf(tree), {2, 4, 1, 4, 0, 2, 1, 3, sum, sum / 4});
}

// The shared empty leaf on both sides of a two-level tree over [0, 4] x [0, 1]:
// counted at every place, listed as trivial.
TEST(AnnPrint, TrivialLeafCountsWhereverItStands) {
    PointSet set(2, {1.5, 0.5, 2.5, 0.5});
    ANNkd_tree tree(2, 2, 1);
    tree.points = set.pa();
    tree.boxLow = annAllocPt(2, 0);
    tree.boxHigh = annAllocPt(2, 1);
    tree.boxHigh[0] = 4;
    tree.root = new ANNkd_split(0, 1, 0, 4, KD_TRIVIAL,
                                new ANNkd_split(0, 3, 1, 4, new ANNkd_leaf(2, tree.pointIndex),
                                                KD_TRIVIAL));
    EXPECT_EQ(listingOf(tree),
              "ANN Version 1.1.2\n"
              "    ....Leaf (trivial)\n"
              "    ..Split cd=0 cv=3 lbnd=1 hbnd=4\n"
              "    ....Leaf n=2 <0,1>\n"
              "    Split cd=0 cv=1 lbnd=0 hbnd=4\n"
              "    ..Leaf (trivial)\n");
    // Cells 1 x 1, 2 x 1 and 1 x 1.
    expectStats(statsOf(tree), {2, 2, 1, 3, 2, 2, 0, 2, 4, 4.0f / 3});
}

TEST(AnnPrint, TreesWithoutRoot) {
    PointSet set(3, {0, 0, 0, 1, 1, 1, 2, 2, 2});
    ANNkd_tree empty(set.pa(), 0, 3, 5, ANN_SPLIT_DEFAULT);
    ANNkd_tree refused(set.pa(), 3, 3, 5, static_cast<ANNsplitRule>(9));
    EXPECT_EQ(listingOf(empty), "ANN Version 1.1.2\n    Null tree.\n");
    EXPECT_EQ(listingOf(refused), "ANN Version 1.1.2\n    Null tree.\n");
    expectStats(statsOf(empty), {3, 0, 5, 0, 0, 0, 0, 0, 0, 0});
    expectStats(statsOf(refused), {3, 3, 5, 0, 0, 0, 0, 0, 0, 0});
}

// A root that is one leaf, its cell the points' enclosing box: the ratio of the
// longest side to the shortest, 1000 at most, and 1000 when it is undefined.
TEST(AnnPrint, LeafCellAspectRatioIsCapped) {
    struct Case {
        std::vector<double> corner;  // the second point; the first is the origin
        float contribution;
    };
    const std::vector<Case> cases = {
        {{2, 1}, 2},
        {{999.5, 1}, 999.5f},
        {{1000, 1}, 1000},
        {{3000, 1}, 1000},
        {{1, 0}, 1000},  // infinite
        {{0, 0}, 1000},  // 0 / 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner[0]);
        PointSet set(2, {0, 0, c.corner[0], c.corner[1]});
        ANNkd_tree tree(set.pa(), 2, 2, 4, ANN_SPLIT_DEFAULT);
        expectStats(statsOf(tree), {2, 2, 4, 1, 0, 0, 0, 0, c.contribution, c.contribution});
    }
    // Points of no coordinates: a cell without sides has no ratio either.
    PointSet set(1, {0, 0});
    ANNkd_tree flat(set.pa(), 2, 0, 4, ANN_SPLIT_DEFAULT);
    expectStats(statsOf(flat), {0, 2, 4, 1, 0, 0, 0, 0, 1000, 1000});
}

}  // namespace
