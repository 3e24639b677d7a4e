// kd-tree construction: the shape of small trees, the structural invariants of
// random trees under every split rule, termination on degenerate input, and the
// shared empty leaf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ann/ann.h"
#include "ann/kd_tree_nodes.h"
#include "point_set.h"
#include "tree_checker.h"

namespace {

// Builds kd-trees, and bd-trees where the input is degenerate, and checks both the nodes and the
// search answers. Small point sets have their cuts and buckets worked out by hand; random sets go
// through TreeChecker, and odd input is judged by what the searches return. Trees read the
// coordinates through the pointer array of a PointSet, so each set is declared before its trees
// and outlives them. The shared leaf KD_TRIVIAL is process-wide state that annClose releases, so
// trees that may hold it have to be gone before that call.
const ANNsplitRule kAllRules[] = {ANN_SPLIT_KD,       ANN_SPLIT_MIDPT,   ANN_SPLIT_FAIR,
                                  ANN_SPLIT_SL_MIDPT, ANN_SPLIT_SL_FAIR, ANN_SPLIT_DEFAULT};

// All y are 0, so the box has no extent there and every cut falls on x. The root cell [0, 3] is
// cut at 1.5, and the halves [0, 1.5] and [1.5, 3] at 0.75 and 2.25, which leaves one point to a
// leaf.
TEST(AnnKdTree, FourPointsOnALine) {
    PointSet set(2, {0, 0, 1, 0, 2, 0, 3, 0});
    ANNkd_tree tree(set.pa(), 4, 2, 1, ANN_SPLIT_DEFAULT);
    EXPECT_EQ(tree.boxLow[0], 0);
    EXPECT_EQ(tree.boxLow[1], 0);
    EXPECT_EQ(tree.boxHigh[0], 3);
    EXPECT_EQ(tree.boxHigh[1], 0);

    ANNkd_split* root = asSplit(tree.root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->cd, 0);
    EXPECT_EQ(root->cv, 1.5);
    // lbnd and hbnd are the ends of the node's own cell along the cutting dimension, so a child
    // takes over its parent's cut value as one of them: 1.5 is hbnd of the low child and lbnd of
    // the high one.
    EXPECT_EQ(root->lbnd, 0);
    EXPECT_EQ(root->hbnd, 3);
    ANNkd_split* low = asSplit(root->lowChild);
    ANNkd_split* high = asSplit(root->highChild);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(low->cd, 0);
    EXPECT_EQ(low->cv, 0.75);
    EXPECT_EQ(low->lbnd, 0);
    EXPECT_EQ(low->hbnd, 1.5);
    EXPECT_EQ(high->cd, 0);
    EXPECT_EQ(high->cv, 2.25);
    EXPECT_EQ(high->lbnd, 1.5);
    EXPECT_EQ(high->hbnd, 3);
    EXPECT_EQ(bucketOf(low->lowChild), std::vector<int>{0});
    EXPECT_EQ(bucketOf(low->highChild), std::vector<int>{1});
    EXPECT_EQ(bucketOf(high->lowChild), std::vector<int>{2});
    EXPECT_EQ(bucketOf(high->highChild), std::vector<int>{3});
}

// A midpoint with points on one side only is moved to the nearest point. The box [0, 10] is cut at
// 5, which parts 10 from the rest. In [0, 5] the midpoint 2.5 has nothing above it, so the cut
// slides down to 0.2 and the point there becomes the high side.
TEST(AnnKdTree, SlidingMidpointExample) {
    PointSet set(1, {0, 0.1, 0.2, 10});
    ANNkd_tree tree(set.pa(), 4, 1, 1, ANN_SPLIT_DEFAULT);
    ANNkd_split* root = asSplit(tree.root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->cv, 5);
    EXPECT_EQ(bucketOf(root->highChild), std::vector<int>{3});
    ANNkd_split* slid = asSplit(root->lowChild);
    ASSERT_NE(slid, nullptr);
    EXPECT_EQ(slid->cv, 0.2);
    EXPECT_EQ(slid->lbnd, 0);
    // The upper bound stays 5, the end of the cell, although the largest point in it is 0.2: cells
    // are not tightened around their points.
    EXPECT_EQ(slid->hbnd, 5);
    EXPECT_EQ(bucketOf(slid->highChild), std::vector<int>{2});
    ANNkd_split* last = asSplit(slid->lowChild);
    ASSERT_NE(last, nullptr);
    // Here the midpoint of [0, 0.2] is itself a point. Point 1 lies exactly on the cut and belongs
    // to the high child.
    EXPECT_EQ(last->cv, 0.1);
    EXPECT_EQ(last->lbnd, 0);
    EXPECT_EQ(last->hbnd, 0.2);
    EXPECT_EQ(bucketOf(last->lowChild), std::vector<int>{0});
    EXPECT_EQ(bucketOf(last->highChild), std::vector<int>{1});
}

// Three points fit a bucket of 3, so the root is a leaf and keeps them in index order. The twins
// have a box of zero size and a bucket of 1; the sliding rules still have to put one on each side,
// or the cell would never get down to its bucket size.
TEST(AnnKdTree, FewPointsMakeOneLeafAndTwinsTwoLeaves) {
    PointSet set(2, {5, 1, 2, 2, 7, 0});
    ANNkd_tree tree(set.pa(), 3, 2, 3, ANN_SPLIT_DEFAULT);
    EXPECT_EQ(bucketOf(tree.root), (std::vector<int>{0, 1, 2}));

    PointSet twins(2, {4, 4, 4, 4});
    for (ANNsplitRule rule : {ANN_SPLIT_SL_MIDPT, ANN_SPLIT_DEFAULT}) {
        ANNkd_tree twinTree(twins.pa(), 2, 2, 1, rule);
        ANNkd_split* root = asSplit(twinTree.root);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(bucketOf(root->lowChild), std::vector<int>{0});
        EXPECT_EQ(bucketOf(root->highChild), std::vector<int>{1});
    }
}

// A refused rule gives no root, yet the bounding box and the point count are in place: over (0,
// 1), (2, 3), (4, 5) the box starts at y = 1 and ends at x = 4. With no points there is no box
// either, but the tree still hands back the caller's point array.
TEST(AnnKdTree, NoRootWithoutPointsOrWithARefusedRule) {
    PointSet set(2, {0, 1, 2, 3, 4, 5});
    for (int rule : {6, -1, 1000}) {
        SCOPED_TRACE(rule);
        ANNkd_tree tree(set.pa(), 3, 2, 1, static_cast<ANNsplitRule>(rule));
        EXPECT_EQ(tree.root, nullptr);
        ASSERT_NE(tree.boxLow, nullptr);
        EXPECT_EQ(tree.boxLow[1], 1);
        EXPECT_EQ(tree.boxHigh[0], 4);
        EXPECT_EQ(tree.nPoints(), 3);
    }
    ANNkd_tree empty(set.pa(), 0, 2, 1, ANN_SPLIT_DEFAULT);
    EXPECT_EQ(empty.root, nullptr);
    EXPECT_EQ(empty.boxLow, nullptr);
    EXPECT_EQ(empty.boxHigh, nullptr);
    EXPECT_EQ(empty.nPoints(), 0);
    EXPECT_EQ(empty.thePoints(), set.pa());

    // The constructor without points sets up only the sizes and an identity index array, with no
    // coordinates behind it.
    ANNkd_tree skeleton(4, 3, 2);
    EXPECT_EQ(skeleton.root, nullptr);
    EXPECT_EQ(skeleton.thePoints(), nullptr);
    EXPECT_EQ(skeleton.theDim(), 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(skeleton.pointIndex[i], i);
}

// One random point set together with the bucket size its trees are built with.
struct RandomSet {
    int dim;
    int n;
    int gridSteps;  // 0: continuous coordinates; else values on a grid (cuts hit points)
    int bucketSize;
};

// After the first point, about one in eight repeats an earlier one exactly. The test i > 0 comes
// first because rng() % i needs a nonzero divisor. Each call advances the caller's generator, so a
// change to one set alters the sets drawn after it.
PointSet makeRandomSet(const RandomSet& shape, std::mt19937& rng) {
    std::vector<double> coords(static_cast<size_t>(shape.n) * shape.dim);
    for (int i = 0; i < shape.n; ++i) {
        if (i > 0 && rng() % 8 == 0) {  // exact duplicate of an earlier point
            const int j = static_cast<int>(rng() % i);
            for (int d = 0; d < shape.dim; ++d) coords[i * shape.dim + d] = coords[j * shape.dim + d];
            continue;
        }
        for (int d = 0; d < shape.dim; ++d) {
            // The generator yields 32 bits, so dividing by 2^32 gives u in [0, 1). With 12 grid
            // steps the coordinates are 0, 0.25, up to 2.75; without a grid they run from -50 up
            // to, but not including, 50.
            const double u = static_cast<double>(rng()) / 4294967296.0;
            coords[i * shape.dim + d] =
                shape.gridSteps > 0 ? std::floor(u * shape.gridSteps) * 0.25 : u * 100 - 50;
        }
    }
    return PointSet(shape.dim, coords);
}

TEST(AnnKdTree, RandomTreesKeepTheirInvariantsUnderEveryRule) {
    // The last set draws 64 points from two values in each of 4 dimensions. That allows only 16
    // different positions, so many points must coincide while the bucket size is 1.
    const RandomSet sets[] = {
        {1, 300, 0, 1}, {1, 300, 12, 1}, {2, 500, 0, 1},  {2, 500, 6, 2},
        {3, 400, 5, 1}, {5, 300, 0, 4},  {8, 200, 3, 1},  {4, 64, 2, 1},
    };
    std::mt19937 rng(7);
    for (const RandomSet& shape : sets) {
        PointSet set = makeRandomSet(shape, rng);
        // Carries the tree description from ANN_SPLIT_SL_MIDPT to the comparison under
        // ANN_SPLIT_DEFAULT, so kAllRules has to list the former first.
        std::string slMidpt;
        for (ANNsplitRule rule : kAllRules) {
            SCOPED_TRACE("dim " + std::to_string(shape.dim) + " n " + std::to_string(shape.n) +
                         " grid " + std::to_string(shape.gridSteps) + " rule " +
                         std::to_string(static_cast<int>(rule)));
            ANNkd_tree tree(set.pa(), set.n(), shape.dim, shape.bucketSize, rule);
            TreeChecker checker{tree};
            checker.check();
            if (rule == ANN_SPLIT_KD || rule == ANN_SPLIT_SL_MIDPT || rule == ANN_SPLIT_DEFAULT) {
                // These rules always leave points on both sides of a cut.
                EXPECT_EQ(checker.oversizedLeaves, 0);
            }
            if (rule == ANN_SPLIT_SL_MIDPT || rule == ANN_SPLIT_DEFAULT) {
                EXPECT_EQ(checker.trivialLeaves, 0);
                // This string hides the RandomSet of the same name until the end of the block.
                std::string shape;
                describe(tree.root, shape);
                if (rule == ANN_SPLIT_SL_MIDPT) {
                    slMidpt = shape;
                } else {
                    EXPECT_EQ(shape, slMidpt);  // rule 5 is rule 3
                }
            }
        }
    }
}

// Input on which a cut or a shrink can leave every point in a cell that does not
// shrink: the build must still end, and the tree must still answer correctly.
TEST(AnnKdTree, DegenerateInputBuildsUnderEveryRuleAndAnswers) {
    struct Degenerate {
        std::string name;
        int dim;
        std::vector<double> coords;
    };
    std::vector<Degenerate> inputs;
    inputs.push_back({"identical 2-d", 2, {}});
    for (int i = 0; i < 300; ++i) inputs.back().coords.insert(inputs.back().coords.end(), {1.5, -2});
    inputs.push_back({"identical 1-d", 1, std::vector<double>(257, 3.0)});
    inputs.push_back({"two values 1-d", 1, {}});
    // 40 points at 0 and 160 at 1: once these are parted, each side is a pile of equal points that
    // no cut value can separate.
    for (int i = 0; i < 200; ++i) inputs.back().coords.push_back(i % 5 == 0 ? 0.0 : 1.0);
    inputs.push_back({"adjacent doubles", 1, {}});
    // No double lies between these two values, so a computed midpoint rounds to one of them and
    // cannot fall strictly inside the cell.
    for (int i = 0; i < 50; ++i) inputs.back().coords.push_back(i % 2 ? 1.0 : std::nextafter(1.0, 2.0));
    inputs.push_back({"NaN first", 2, {kNaN, 1, 0, 0, 1, 1, 2, 2, 3, 3, kNaN, kNaN, 4, 5}});
    inputs.push_back({"NaN inside", 3, {}});
    std::mt19937 rng(99);
    for (int i = 0; i < 120; ++i) {
        for (int d = 0; d < 3; ++d) {
            // A tenth of the coordinates are NaN and the others are 0 to 3, so NaN turns up among
            // many equal values.
            const unsigned r = rng() % 10;
            inputs.back().coords.push_back(r == 0 ? kNaN : static_cast<double>(r % 4));
        }
    }
    inputs.push_back({"all NaN", 2, std::vector<double>(40, kNaN)});
    // Along x the box reaches from minus to plus infinity: its length is infinite, and adding its
    // ends to find a midpoint gives NaN.
    inputs.push_back({"infinities", 2, {-INFINITY, 0, INFINITY, 1, 0, INFINITY, 5, 5, 1e308, -1e308, 1.7e308, 2}});

    for (const Degenerate& input : inputs) {
        PointSet set(input.dim, input.coords);
        // Every split rule, as a kd-tree (shrink -1) and as a bd-tree with every
        // shrinking rule.
        for (ANNsplitRule rule : kAllRules) {
            for (int shrink : {-1, 0, 1, 2, 3}) {
                SCOPED_TRACE(input.name + " rule " + std::to_string(static_cast<int>(rule)) +
                             " shrink " + std::to_string(shrink));
                // Both kinds of tree are held and deleted through the base class, which relies on
                // ANNkd_tree having a virtual destructor.
                std::unique_ptr<ANNkd_tree> built;
                if (shrink < 0) {
                    built = std::make_unique<ANNkd_tree>(set.pa(), set.n(), input.dim, 1, rule);
                } else {
                    built = std::make_unique<ANNbd_tree>(set.pa(), set.n(), input.dim, 1, rule,
                                                         static_cast<ANNshrinkRule>(shrink));
                }
                ANNkd_tree& tree = *built;
                ASSERT_NE(tree.root, nullptr);
                // Whatever the cuts did, pointIndex must remain a permutation: each point sits in
                // it exactly once, neither lost nor repeated.
                std::vector<int> seen(set.n(), 0);
                for (int i = 0; i < set.n(); ++i) ++seen[tree.pointIndex[i]];
                for (int count : seen) EXPECT_EQ(count, 1);

                for (int qi = 0; qi < set.n(); qi += 7) {
                    int idx[4];
                    double dist[4];
                    for (bool priority : {false, true}) {
                        if (priority) {
                            tree.annkPriSearch(set.rows[qi], 4, idx, dist, 0.0);
                        } else {
                            tree.annkSearch(set.rows[qi], 4, idx, dist, 0.0);
                        }
                        // Checks that each reported distance is the true one for its index, not
                        // that the neighbours are the nearest. An unfilled place must hold both
                        // fillers, the null index and the infinite distance.
                        for (int j = 0; j < 4; ++j) {
                            if (idx[j] == ANN_NULL_IDX) {
                                EXPECT_EQ(dist[j], ANN_DIST_INF);
                                continue;
                            }
                            ASSERT_GE(idx[j], 0);
                            ASSERT_LT(idx[j], set.n());
                            const double d = annDist(input.dim, set.rows[qi], set.rows[idx[j]]);
                            // NaN compares unequal to itself, so EXPECT_EQ would fail even on the
                            // right answer.
                            if (std::isnan(d)) {
                                EXPECT_TRUE(std::isnan(dist[j]));
                            } else {
                                EXPECT_EQ(dist[j], d);
                            }
                        }
                    }
                    // With no places and null arrays the search only counts. The result is held
                    // just to the range 0 to n, since NaN distances have no place in a radius
                    // test.
                    const int count = tree.annkFRSearch(set.rows[qi], 1.0, 0, nullptr, nullptr, 0.0);
                    EXPECT_GE(count, 0);
                    EXPECT_LE(count, set.n());
                }
            }
        }
    }
}

// Arguments outside the supported range: no dimension to cut along, or a bucket
// size below 1 (where even one point would be cut again). The build still ends.
TEST(AnnKdTree, OutOfRangeArgumentsStillBuild) {
    PointSet line(1, {0, 1, 2, 3, 4});
    struct Case {
        int dim;
        int bucketSize;
    };
    const Case cases[] = {{0, 1}, {1, 0}, {1, -3}};
    for (const Case& c : cases) {
        for (ANNsplitRule rule : kAllRules) {
            SCOPED_TRACE("dim " + std::to_string(c.dim) + " bs " + std::to_string(c.bucketSize) +
                         " rule " + std::to_string(static_cast<int>(rule)));
            ANNkd_tree tree(line.pa(), 5, c.dim, c.bucketSize, rule);
            ASSERT_NE(tree.root, nullptr);
            int idx[2];
            double dist[2];
            tree.annkSearch(line.rows[2], 2, idx, dist, 0.0);
            if (c.dim == 0) {  // every distance is 0: nothing is a neighbour
                EXPECT_EQ(idx[0], ANN_NULL_IDX);
            } else {
                // The query is point 2 itself, which is left out at distance 0. Its neighbours 1
                // and 3 are both at distance 1, and as their order is not at issue, only the
                // distances are compared.
                EXPECT_EQ(dist[0], 1);
                EXPECT_EQ(dist[1], 1);
            }
        }
    }
}

TEST(AnnKdTree, IdenticalPointsSearchLikeNoNeighbours) {
    PointSet set(2, std::vector<double>(600, 2.5));
    for (ANNsplitRule rule : kAllRules) {
        ANNkd_tree tree(set.pa(), set.n(), 2, 1, rule);
        int idx[2];
        double dist[2];
        tree.annkSearch(set.rows[17], 2, idx, dist, 0.0);
        EXPECT_EQ(idx[0], ANN_NULL_IDX);
        EXPECT_EQ(dist[1], ANN_DIST_INF);
        double other[] = {3.0, 2.0};
        tree.annkSearch(other, 2, idx, dist, 0.0);
        EXPECT_EQ(dist[0], 0.5);
        EXPECT_EQ(dist[1], 0.5);
        EXPECT_EQ(tree.annkFRSearch(other, 0.5, 0, nullptr, nullptr, 0.0), 300);
    }
}

// The box [0, 10] is cut at 5 with 9, 9.5 and 10 above. Their cell [5, 10] is cut at 7.5 with
// nothing below, and that empty side is the shared leaf. The inner block destroys both trees
// before annClose, which would otherwise free a leaf they still point to.
TEST(AnnKdTree, TrivialLeafIsSharedAndReleasedByClose) {
    // midpt_split over points all above the midpoint puts the shared leaf low.
    PointSet set(1, {0, 9, 9.5, 10});
    {
        ANNkd_tree first(set.pa(), 4, 1, 1, ANN_SPLIT_MIDPT);
        ANNkd_tree second(set.pa(), 4, 1, 1, ANN_SPLIT_MIDPT);
        ASSERT_NE(KD_TRIVIAL, nullptr);
        TreeChecker a{first};
        a.check();
        TreeChecker b{second};
        b.check();
        EXPECT_GT(a.trivialLeaves, 0);
        EXPECT_GT(b.trivialLeaves, 0);
    }
    ASSERT_NE(KD_TRIVIAL, nullptr);  // deleting trees leaves it alone
    EXPECT_EQ(set.coords[3], 10);    // and the caller's points too
    annClose();
    EXPECT_EQ(KD_TRIVIAL, nullptr);
    // A second call finds the leaf already gone and must do no harm.
    annClose();

    // Building a tree after the close has to create the shared leaf anew. The query 9 then finds
    // 9.5 at 0.5, ahead of 10 at distance 1.
    ANNkd_tree later(set.pa(), 4, 1, 1, ANN_SPLIT_MIDPT);
    ASSERT_NE(KD_TRIVIAL, nullptr);
    int idx[1];
    double dist[1];
    later.annkSearch(set.rows[1], 1, idx, dist, 0.0);
    EXPECT_EQ(idx[0], 2);
    EXPECT_EQ(dist[0], 0.5);
}

}  // namespace

// Trees thousands of levels deep, as two rules make them over coinciding points:
// midpt_split halves the cell towards the points at the origin down to the
// denormals, about 1076 levels per dimension, and sl_fair_split cuts off one
// coinciding point per level. The builders must not recurse once per level:
// under AddressSanitizer the recursive kd-tree builder overflowed an 8 MB stack
// near 9500 levels and the bd-tree builder near 6000 (the searches, the listing
// and the dump pass at this depth).
TEST(AnnKdTree, DeepTreesBuildWithoutRecursion) {
    struct Deep {
        std::string name;
        ANNsplitRule rule;
        int dim;
        std::vector<double> coords;
        std::vector<double> query;
        int nearCount;  // the points at distance 1 from the query; the last one is farther
    };
    // Two points at the origin and a third at 4 in all 9 dimensions. The query of ones is 1 away
    // from the pair and 3 from the third, and 9 times about 1076 halvings gives more than 9000
    // levels.
    std::vector<double> origin(3 * 9, 0.0);
    std::fill(origin.begin() + 2 * 9, origin.end(), 4.0);
    // 9000 points at (1.5, 1.5) and a last one at (0, 7). From (1.5, 2.5) the pile is at distance
    // 1 and the last point at 4.5.
    std::vector<double> pile(2 * 9001, 1.5);
    pile[2 * 9000] = 0;
    pile[2 * 9000 + 1] = 7;
    const Deep cases[] = {
        {"midpt, two points at the origin in 9-d", ANN_SPLIT_MIDPT, 9, origin,
         std::vector<double>(9, 1.0), 2},
        {"sl_fair, 9000 coinciding points", ANN_SPLIT_SL_FAIR, 2, pile, {1.5, 2.5}, 9000},
    };
    for (const Deep& c : cases) {
        PointSet set(c.dim, c.coords);
        const int dim = c.dim;
        for (bool bd : {false, true}) {
            SCOPED_TRACE(c.name + (bd ? ", bd-tree" : ", kd-tree"));
            std::unique_ptr<ANNkd_tree> tree;
            if (bd) {
                tree = std::make_unique<ANNbd_tree>(set.pa(), set.n(), dim, 1, c.rule,
                                                    ANN_SHRINK_NONE);
            } else {
                tree = std::make_unique<ANNkd_tree>(set.pa(), set.n(), dim, 1, c.rule);
            }
            ANNkdStats stats;
            tree->getStats(stats);
            // Guards the test itself: with a shallower tree the checks below could pass without
            // putting the builders under any strain.
            EXPECT_GE(stats.depth, 9000);
            std::vector<double> q = c.query;
            int idx[2];
            double dist[2];
            tree->annkSearch(q.data(), 2, idx, dist, 0.0);
            EXPECT_EQ(dist[0], 1.0);
            EXPECT_EQ(dist[1], 1.0);
            // Any of the coinciding points may come first, so the index is only required to be one
            // of the near ones.
            EXPECT_LT(idx[0], c.nearCount);
            EXPECT_EQ(tree->annkFRSearch(q.data(), 1.0, 0, nullptr, nullptr, 0.0), c.nearCount);
        }
    }
}
