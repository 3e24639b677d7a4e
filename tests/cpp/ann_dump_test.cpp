// The tree dump and its loaders: the documented text of a small tree, exact
// round trips of built kd- and bd-trees with searches that answer alike, the
// shared empty leaf, trees without points, and malformed dumps (reported and
// read on, or refused with a message naming the fault; never a crash or leak).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "ann/ann.h"
#include "ann/bd_tree_nodes.h"
#include "ann/kd_flat_tree.h"
#include "ann/kd_tree_nodes.h"
#include "ann/node_pool.h"
#include "point_set.h"
#include "tree_checker.h"

namespace {

const ANNsplitRule kSplitRules[] = {ANN_SPLIT_KD,       ANN_SPLIT_MIDPT,   ANN_SPLIT_FAIR,
                                    ANN_SPLIT_SL_MIDPT, ANN_SPLIT_SL_FAIR, ANN_SPLIT_DEFAULT};
const ANNshrinkRule kShrinkRules[] = {ANN_SHRINK_NONE, ANN_SHRINK_SIMPLE, ANN_SHRINK_CENTROID,
                                      ANN_SHRINK_DEFAULT};

// The four points (0, 0) to (3, 0), bucket size 1, sliding midpoint.
const char* const kExampleDump =
    "#ANN 1.1.2\n"
    "points 2 4\n"
    "0 0 0\n"
    "1 1 0\n"
    "2 2 0\n"
    "3 3 0\n"
    "tree 2 4 1\n"
    "0 0\n"
    "3 0\n"
    "split 0 1.5 0 3\n"
    "split 0 0.75 0 1.5\n"
    "leaf 1 0\n"
    "leaf 1 1\n"
    "split 0 2.25 1.5 3\n"
    "leaf 1 2\n"
    "leaf 1 3\n";

// Every kind of record: the box [4, 6] x [4, 6], cut out of the cell by three
// half-spaces, holds (5, 5); the rest of the cell is cut at x = 5.
const char* const kShrinkDump =
    "#ANN 1.1.2\n"
    "points 2 3\n"
    "0 5 5\n"
    "1 2 8\n"
    "2 8 4\n"
    "tree 2 3 1\n"
    "2 4\n"
    "8 8\n"
    "shrink 3\n"
    "0 4 1\n"
    "0 6 -1\n"
    "1 6 -1\n"
    "leaf 1 0\n"
    "split 0 5 2 8\n"
    "leaf 1 1\n"
    "leaf 1 2\n";

// A loaded tree and the point array its loader allocated, which the tree does
// not own: freed after the tree.
struct Loaded {
    std::unique_ptr<ANNkd_tree> tree;

    ~Loaded() {
        double** pa = tree != nullptr ? tree->thePoints() : nullptr;
        tree.reset();
        annDeallocPts(pa);
    }
    ANNkd_tree* operator->() const { return tree.get(); }
};

template <class Tree>
Loaded load(const std::string& text) {
    std::istringstream in(text);
    return Loaded{std::make_unique<Tree>(in)};
}

std::string dumpOf(ANNkd_tree& tree, ANNbool withPoints = ANNtrue) {
    std::ostringstream out;
    tree.Dump(withPoints, out);
    return out.str();
}

// Nodes taken from the pools and not given back. The leak detector cannot see
// them: the pools' blocks stay reachable.
std::size_t pooledNodesInUse() {
    return NodePool<sizeof(ANNkd_leaf)>::inUse() + NodePool<sizeof(ANNkd_split)>::inUse();
}

// Loading must throw std::invalid_argument whose message holds `fault`, after
// freeing every node it made.
template <class Tree>
void expectRefused(const std::string& text, const std::string& fault) {
    // The loader makes the shared empty leaf if it is missing, which is no leak.
    ANNkd_tree makesTheSharedLeaf;
    const std::size_t nodesBefore = pooledNodesInUse();
    try {
        load<Tree>(text);
        ADD_FAILURE() << "loaded without complaint";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Invalid dump: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << e.what();
    }
    EXPECT_EQ(pooledNodesInUse(), nodesBefore);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Whether the two trees have the same nodes holding the same doubles. 15 digits
// keep short decimals, but not, say, the deep midpoints that midpt_split makes
// over coinciding points or the thirds of the fair rules.
bool sameNumbers(ANNkd_node* a, ANNkd_node* b) {
    if (ANNkd_split* s = asSplit(a)) {
        ANNkd_split* t = asSplit(b);
        return t != nullptr && s->cd == t->cd && s->cv == t->cv && s->lbnd == t->lbnd &&
               s->hbnd == t->hbnd && sameNumbers(s->lowChild, t->lowChild) &&
               sameNumbers(s->highChild, t->highChild);
    }
    if (ANNbd_shrink* s = asShrink(a)) {
        ANNbd_shrink* t = asShrink(b);
        if (t == nullptr || s->boundCount != t->boundCount) return false;
        for (int i = 0; i < s->boundCount; ++i) {
            if (s->bounds[i].cd != t->bounds[i].cd || s->bounds[i].cv != t->bounds[i].cv ||
                s->bounds[i].side != t->bounds[i].side) {
                return false;
            }
        }
        return sameNumbers(s->innerChild, t->innerChild) &&
               sameNumbers(s->outerChild, t->outerChild);
    }
    return (a == KD_TRIVIAL) == (b == KD_TRIVIAL) && bucketOf(a) == bucketOf(b);
}

// The three searches of both trees find the same distances and counts, from
// every point and from points between them; when the trees hold the same
// numbers, also the same neighbours, ties in the same order.
void expectSameAnswers(ANNkd_tree& original, ANNkd_tree& loaded, PointSet& set) {
    const bool sameTies = sameNumbers(original.root, loaded.root);
    const int k = 4;
    for (int i = 0; i < set.n(); ++i) {
        for (double shift : {0.0, 1.0 / 128}) {
            std::vector<double> q(set.pa()[i], set.pa()[i] + set.dim);
            q[0] += shift;
            std::vector<int> idxA(k), idxB(k);
            std::vector<double> distA(k), distB(k);
            original.annkSearch(q.data(), k, idxA.data(), distA.data());
            loaded.annkSearch(q.data(), k, idxB.data(), distB.data());
            ASSERT_EQ(distA, distB);
            if (sameTies) {
                ASSERT_EQ(idxA, idxB);
            }
            original.annkPriSearch(q.data(), k, idxA.data(), distA.data());
            loaded.annkPriSearch(q.data(), k, idxB.data(), distB.data());
            ASSERT_EQ(distA, distB);
            if (sameTies) {
                ASSERT_EQ(idxA, idxB);
            }
            const double r = distA[1];
            ASSERT_EQ(original.annkFRSearch(q.data(), r, k, idxA.data(), distA.data()),
                      loaded.annkFRSearch(q.data(), r, k, idxB.data(), distB.data()));
            ASSERT_EQ(distA, distB);
            if (sameTies) {
                ASSERT_EQ(idxA, idxB);
            }
        }
    }
}

TEST(AnnDump, ExampleTreeWithAndWithoutPoints) {
    PointSet set(2, {0, 0, 1, 0, 2, 0, 3, 0});
    ANNkd_tree tree(set.pa(), 4, 2, 1, ANN_SPLIT_DEFAULT);
    std::ostringstream out;
    out.precision(3);
    tree.Dump(ANNtrue, out);
    EXPECT_EQ(out.str(), kExampleDump);
    EXPECT_EQ(out.precision(), 0);

    const std::string pointsSection = "points 2 4\n0 0 0\n1 1 0\n2 2 0\n3 3 0\n";
    EXPECT_EQ(dumpOf(tree, ANNfalse), replaced(kExampleDump, pointsSection, ""));
}

// Coordinates on a grid of 1/64, which 15 digits hold exactly, so the loaded
// points are the original ones. The loaded buckets must point into the loaded
// tree's own index array, in bucket order.
TEST(AnnDump, BuiltTreesRoundTripAndSearchAlike) {
    const RandomShape shapes[] = {
        {1, 60, 16, true, 0}, {2, 150, 0, false, 4}, {3, 200, 12, true, 3}, {2, 120, 8, true, 0}};
    std::mt19937 rng(5);
    std::vector<PointSet> sets;
    for (const RandomShape& shape : shapes) {
        PointSet set = randomPointSet(shape, rng);
        for (double& c : set.coords) c = std::round(c * 64) / 64;
        sets.push_back(std::move(set));
    }
    int shrinksSeen = 0;  // of the 144 built with a shrinking rule
    int exactTrees = 0;  // of the 240 built
    for (PointSet& set : sets) {
        for (int bs : {1, 3}) {
            for (ANNsplitRule split : kSplitRules) {
                SCOPED_TRACE(testing::Message() << "dim " << set.dim << " n " << set.n()
                                                << " bs " << bs << " split " << split);
                ANNkd_tree kd(set.pa(), set.n(), set.dim, bs, split);
                const std::string text = dumpOf(kd);
                Loaded loadedKd = load<ANNkd_tree>(text);
                EXPECT_EQ(dumpOf(*loadedKd.tree), text);
                TreeChecker{*loadedKd.tree}.check();
                exactTrees += sameNumbers(kd.root, loadedKd->root);
                expectSameAnswers(kd, *loadedKd.tree, set);

                for (ANNshrinkRule shrink : kShrinkRules) {
                    SCOPED_TRACE(testing::Message() << "shrink " << shrink);
                    ANNbd_tree bd(set.pa(), set.n(), set.dim, bs, split, shrink);
                    const std::string bdText = dumpOf(bd);
                    if (bdText.find("shrink") != std::string::npos) ++shrinksSeen;
                    Loaded loadedBd = load<ANNbd_tree>(bdText);
                    EXPECT_EQ(dumpOf(*loadedBd.tree), bdText);
                    TreeChecker{*loadedBd.tree}.check();
                    exactTrees += sameNumbers(bd.root, loadedBd->root);
                    expectSameAnswers(bd, *loadedBd.tree, set);
                    // Read as a kd-tree, the shrinking nodes stay and are searched.
                    Loaded asKd = load<ANNkd_tree>(bdText);
                    EXPECT_EQ(dumpOf(*asKd.tree), bdText);
                    expectSameAnswers(bd, *asKd.tree, set);
                }
            }
        }
    }
    EXPECT_GT(shrinksSeen, 100);
    EXPECT_GT(exactTrees, 120);
}

// The loaded tree is made of the records' nodes, its buckets pointing into its
// own index array in bucket order.
TEST(AnnDump, LoadedTreeHasTheRecordedNodes) {
    Loaded tree = load<ANNbd_tree>(kShrinkDump);
    EXPECT_EQ(dumpOf(*tree.tree), kShrinkDump);
    ANNbd_shrink* shrink = asShrink(tree->root);
    ASSERT_NE(shrink, nullptr);
    ASSERT_EQ(shrink->boundCount, 3);
    const ANNorthHalfSpace& second = shrink->bounds[1];  // "0 6 -1"
    EXPECT_EQ(std::make_tuple(second.cd, second.cv, second.side), std::make_tuple(0, 6.0, -1));
    EXPECT_EQ(asLeaf(shrink->innerChild)->bucket, tree->pointIndex);
    ANNkd_split* split = asSplit(shrink->outerChild);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(asLeaf(split->highChild)->bucket, tree->pointIndex + 2);
    EXPECT_EQ(std::vector<int>(tree->pointIndex, tree->pointIndex + 3),
              (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(tree->thePoints()[2][0], 8);
}

// midpt_split cuts [0, 10] at 5, then [0, 5] at 2.5 with no point above.
TEST(AnnDump, TrivialLeafIsWrittenAndReadAsTheSharedLeaf) {
    PointSet set(1, {0, 0.1, 0.2, 10});
    ANNkd_tree tree(set.pa(), 4, 1, 1, ANN_SPLIT_MIDPT);
    const std::string text = dumpOf(tree);
    EXPECT_NE(text.find("\nleaf 0\n"), std::string::npos) << text;
    Loaded loaded = load<ANNkd_tree>(text);
    EXPECT_EQ(asSplit(asSplit(loaded->root)->lowChild)->highChild, KD_TRIVIAL);
    EXPECT_EQ(dumpOf(*loaded.tree), text);
}

// No points: d zeros stand for the missing bounding box, and the "null" root
// reads back.
TEST(AnnDump, TreeOfNoPointsRoundTrips) {
    PointSet set(3, {1, 2, 3});
    ANNkd_tree tree(set.pa(), 0, 3, 2, ANN_SPLIT_DEFAULT);
    const std::string text = dumpOf(tree);
    EXPECT_EQ(text, "#ANN 1.1.2\npoints 3 0\ntree 3 0 2\n0 0 0\n0 0 0\nnull\n");
    Loaded loaded = load<ANNbd_tree>(text);
    EXPECT_EQ(loaded->root, nullptr);
    EXPECT_EQ(dumpOf(*loaded.tree), text);
}

// A dump without its points section loads, prints and dumps; its searches find
// nothing, as those of a tree without root.
TEST(AnnDump, TreeWithoutPointsSectionLoadsButFindsNothing) {
    PointSet set(2, {0, 0, 1, 0, 2, 0, 3, 0});
    ANNkd_tree tree(set.pa(), 4, 2, 1, ANN_SPLIT_DEFAULT);
    const std::string text = dumpOf(tree, ANNfalse);
    Loaded loaded = load<ANNkd_tree>(text);
    EXPECT_EQ(loaded->thePoints(), nullptr);
    ASSERT_NE(loaded->root, nullptr);
    EXPECT_EQ(dumpOf(*loaded.tree, ANNtrue), text);

    std::ostringstream listing, original;
    loaded->Print(ANNtrue, listing);
    tree.Print(ANNfalse, original);
    EXPECT_EQ(listing.str(), original.str());

    std::vector<double> q = {1, 0};
    int idx[2];
    double dist[2];
    loaded->annkSearch(q.data(), 2, idx, dist);
    EXPECT_EQ(idx[0], ANN_NULL_IDX);
    EXPECT_EQ(dist[1], ANN_DIST_INF);
    loaded->annkPriSearch(q.data(), 2, idx, dist);
    EXPECT_EQ(idx[1], ANN_NULL_IDX);
    EXPECT_EQ(loaded->annkFRSearch(q.data(), 5, 2, idx, dist), 0);
    EXPECT_EQ(idx[0], ANN_NULL_IDX);
    ANNkdFlatTree flat(*loaded.tree);
    EXPECT_EQ(flat.countWithin(q.data(), 5), 0);
}

// Non-finite coordinates are written as the stream writes them and read back;
// so is the largest double, which 15 digits round beyond the double range.
TEST(AnnDump, NonFiniteAndExtremeValuesRoundTrip) {
    const double inf = std::numeric_limits<double>::infinity();
    PointSet set(2, {0, kNaN, 1, inf, -inf, 2, 1.7976931348623157e308, 4.9406564584124654e-324});
    ANNkd_tree tree(set.pa(), 4, 2, 1, ANN_SPLIT_DEFAULT);
    const std::string text = dumpOf(tree);
    Loaded loaded = load<ANNkd_tree>(text);
    EXPECT_EQ(dumpOf(*loaded.tree), text);
    EXPECT_TRUE(std::isnan(loaded->thePoints()[0][1]));
    EXPECT_EQ(loaded->thePoints()[2][0], -inf);
    EXPECT_EQ(loaded->thePoints()[3][0], 1.7976931348623157e308);
}

// What a tree can live with is reported (to annError, silently) and read on, as
// the format prescribes.
TEST(AnnDump, ToleratedFaultsAreReadOn) {
    struct Case {
        const char* name;
        std::string text;
        bool hasPoints;
        bool hasRoot;
        bool hasBox;
    };
    const std::string ex = kExampleDump;
    const std::string points = "points 2 4\n0 0 0\n1 1 0\n2 2 0\n3 3 0\n";
    const std::string nodes =
        "split 0 1.5 0 3\nsplit 0 0.75 0 1.5\nleaf 1 0\nleaf 1 1\n"
        "split 0 2.25 1.5 3\nleaf 1 2\nleaf 1 3\n";
    const std::vector<Case> cases = {
        {"wrong header word", replaced(ex, "#ANN", "#ann"), true, true, true},
        {"no points section", replaced(ex, points, ""), false, true, true},
        {"no tree section", replaced(ex, "tree 2 4 1", "forest 2 4 1"), true, false, false},
        {"unknown keyword at the root", replaced(ex, nodes, "Split 0 1.5 0 3\n"), true, false,
         true},
        {"null root", replaced(ex, nodes, "null\n"), true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = load<ANNkd_tree>(c.text);
        EXPECT_EQ(loaded->thePoints() != nullptr, c.hasPoints);
        EXPECT_EQ(loaded->root != nullptr, c.hasRoot);
        EXPECT_EQ(loaded->boxLow != nullptr, c.hasBox);
        EXPECT_EQ(loaded->nPoints(), 4);
        EXPECT_EQ(loaded->theDim(), 2);
        std::ostringstream listing;
        loaded->Print(ANNtrue, listing);
        std::vector<double> q = {1.2, 0};
        int idx[1];
        double dist[1];
        loaded->annkSearch(q.data(), 1, idx, dist);
        EXPECT_EQ(idx[0], c.hasPoints && c.hasRoot ? 1 : ANN_NULL_IDX);
    }

    // Fewer leaf indices than points: the tree keeps what was read.
    Loaded three =
        load<ANNkd_tree>(replaced(ex, "split 0 2.25 1.5 3\nleaf 1 2\nleaf 1 3\n", "leaf 1 2\n"));
    EXPECT_EQ(asLeaf(asSplit(three->root)->highChild)->bucket[0], 2);
    // A shrinking node in a kd-tree stays.
    Loaded kdWithShrink = load<ANNkd_tree>(kShrinkDump);
    EXPECT_NE(asShrink(kdWithShrink->root), nullptr);
    EXPECT_EQ(dumpOf(*kdWithShrink.tree), kShrinkDump);
}

TEST(AnnDump, UnsafeFaultsAreRefused) {
    struct Case {
        std::string text;
        const char* fault;
    };
    const std::string ex = kExampleDump;
    const std::string sh = kShrinkDump;
    const std::vector<Case> cases = {
        {replaced(ex, "3 3 0\n", "4 3 0\n"), "point index out of range (4 not in 0..3)"},
        {replaced(ex, "0 0 0\n", "-1 0 0\n"), "point index out of range"},
        {replaced(ex, "leaf 1 3", "leaf 2 3 0"), "more leaf indices than points"},
        {replaced(ex, "leaf 1 1", "leaf 5 1 0 1 2 3"), "more leaf indices than points"},
        {replaced(ex, "leaf 1 3", "leaf 1 4"), "leaf index out of range (4 not in 0..3)"},
        {replaced(ex, "leaf 1 0", "leaf 1 -1"), "leaf index out of range"},
        {replaced(ex, "leaf 1 3", "leaf -1 3"), "negative count"},
        {replaced(ex, "points 2 4", "points 2 -4"), "negative count"},
        {replaced(ex, "points 2 4", "points -2 4"), "negative count"},
        {replaced(ex, "tree 2 4 1", "tree -1 4 1"), "negative count"},
        {replaced(ex, "tree 2 4 1", "tree 2 -4 1"), "negative count"},
        {replaced(sh, "shrink 3", "shrink -3"), "negative count"},
        {replaced(ex, "leaf 1 1", "null"), "null record below the root"},
        {replaced(sh, "leaf 1 0", "null"), "null record below the root"},
        {replaced(ex, "leaf 1 1", "Leaf 1 1"), "unknown node keyword 'Leaf' below the root"},
        {replaced(sh, "leaf 1 2", "tree 1 2"), "unknown node keyword 'tree' below the root"},
        {replaced(ex, "split 0 0.75", "split 0 x0.75"),
         "expected a number (split value), found 'x0.75'"},
        {replaced(ex, "split 0 0.75", "split 0.5 0.75"), "expected an integer (split dimension)"},
        {replaced(ex, "points 2 4", "points 2 4.0"), "expected an integer"},
        {replaced(ex, "leaf 1 3", "leaf 1 99999999999"), "expected an integer"},
        {replaced(ex, "0 0\n3 0", "0 0\n3 zero"), "expected a number (bounding box coordinate)"},
        // The searches read the query and the points along every cut dimension.
        {replaced(ex, "split 0 0.75", "split 2 0.75"), "cut dimension out of range"},
        {replaced(ex, "split 0 0.75", "split -1 0.75"), "cut dimension out of range"},
        {replaced(sh, "1 6 -1\n", "2 6 -1\n"), "cut dimension out of range"},
        // The tree would read past the end of the loaded point array.
        {replaced(ex, "tree 2 4 1", "tree 2 5 1"), "exceeds the points section"},
        {replaced(replaced(ex, "tree 2 4 1", "tree 3 4 1"), "0 0\n3 0", "0 0 0\n3 0 0"),
         "exceeds the points section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expectRefused<ANNkd_tree>(c.text, c.fault);
        expectRefused<ANNbd_tree>(c.text, c.fault);
    }
}

// A cut anywhere short of the last word leaves a record or a section missing.
TEST(AnnDump, TruncatedDumpsAreRefused) {
    for (const std::string text : {kExampleDump, kShrinkDump}) {
        for (std::size_t cut = 0; cut + 1 < text.size(); ++cut) {
            const bool wordEnds = text[cut] == ' ' || text[cut] == '\n';
            if (cut > 0 && !wordEnds) continue;
            SCOPED_TRACE(text.substr(0, cut));
            expectRefused<ANNbd_tree>(text.substr(0, cut), "unexpected end of text");
        }
        Loaded whole = load<ANNbd_tree>(text.substr(0, text.size() - 1));
        EXPECT_EQ(dumpOf(*whole.tree), text);
    }
}

std::string chainDump(int splits) {
    std::string text = "#ANN 1.1.2\npoints 1 1\n0 0\ntree 1 1 1\n0\n1\n";
    for (int i = 0; i < splits; ++i) text += "split 0 0.5 0 1\nleaf 0\n";
    text.replace(text.rfind("leaf 0\n"), 7, "leaf 1 0\nleaf 0\n");
    return text;
}

// A split node's low child follows it, so a chain of splits nests one level per
// record; past the limit every recursive walk of the tree would be at risk.
TEST(AnnDump, NestingIsLimited) {
    Loaded deep = load<ANNkd_tree>(chainDump(10000));
    std::ostringstream listing;
    deep->Print(ANNfalse, listing);
    ANNkdStats stats;
    deep->getStats(stats);
    EXPECT_EQ(stats.depth, 10000);
    std::vector<double> q = {0.25};
    int idx[1];
    double dist[1];
    deep->annkSearch(q.data(), 1, idx, dist);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(deep->annkFRSearch(q.data(), 1, 0, nullptr, nullptr), 1);
    EXPECT_EQ(dumpOf(*deep.tree), chainDump(10000));
    expectRefused<ANNkd_tree>(chainDump(10001), "nested too deeply");
}

}  // namespace
