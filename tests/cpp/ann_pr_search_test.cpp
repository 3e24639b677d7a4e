// Priority search: the queue's order on equal keys and its growth, and fillers.
// Its stopping test and visit limit are tested with the standard search's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ann/ann.h"
#include "ann/box_queue.h"
#include "ann/kd_tree_nodes.h"
#include "ann/search_globals.h"
#include "point_set.h"

namespace {

std::vector<int> priSearch(ANNkd_tree& tree, std::vector<double> q, int k, double eps = 0.0) {
    std::vector<int> idx(k, -7);
    std::vector<double> dist(k, -7);
    tree.annkPriSearch(q.data(), k, idx.data(), dist.data(), eps);
    return idx;
}

// Nodes stand for themselves here; the queue never looks into them.
TEST(AnnBoxQueue, EqualKeysFollowTheSiftRules) {
    ANNkd_leaf nodes[4] = {{0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}};
    struct Case {
        int capacity;
        std::vector<double> keys;  // pushed with nodes 0, 1, 2, ...
        std::vector<int> popped;
    };
    const std::vector<Case> cases = {
        // Node 1 stays below its equal parent; after the first pop the last entry,
        // node 2, stops at the top, since its equal child does not move up.
        {4, {1, 1, 1}, {0, 2, 1}},
        // Of two equal children the left one moves up.
        {4, {0, 1, 1, 2}, {0, 1, 2, 3}},
        // Past the capacity the queue grows instead of writing past its array.
        {0, {3, 1, 2}, {1, 2, 0}},
        {2, {2, 2, 0, 1}, {2, 3, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.capacity) + " " + std::to_string(c.keys.size()));
        ANNboxQueue queue(c.capacity);
        for (size_t i = 0; i < c.keys.size(); ++i) queue.push(c.keys[i], &nodes[i]);
        std::vector<int> popped;
        while (!queue.isEmpty()) {
            const ANNboxQueue::Entry e = queue.popMin();
            popped.push_back(static_cast<int>(static_cast<ANNkd_leaf*>(e.node) - nodes));
        }
        EXPECT_EQ(popped, c.popped);
    }
}

// Trees with nothing to search from, one whose root is the empty leaf over no
// points (the queue of capacity 0 must still take the root), and searches with
// no place to fill.
TEST(AnnPriSearch, FillerAndNoPlaces) {
    PointSet set(2, {0, 0, 1, 1, 2, 2});
    ANNkd_tree empty(set.pa(), 0, 2, 1, ANN_SPLIT_DEFAULT);
    ANNkd_tree refused(set.pa(), 3, 2, 1, static_cast<ANNsplitRule>(6));
    ANNkd_tree trivial(0, 2, 1);
    trivial.root = KD_TRIVIAL;
    for (ANNkd_tree* tree : {&empty, &refused, &trivial}) {
        EXPECT_EQ(priSearch(*tree, {0.5, 0.5}, 3), (std::vector<int>{-1, -1, -1}));
    }
    std::vector<double> q = {0.5, 0.5};
    double dist[2];
    trivial.annkPriSearch(q.data(), 2, nullptr, dist, 0.0);
    EXPECT_EQ(dist[1], ANN_DIST_INF);

    ANNkd_tree tree(set.pa(), 3, 2, 1, ANN_SPLIT_DEFAULT);
    for (int k : {0, -1}) {
        int idx[1] = {-7};
        tree.annkPriSearch(q.data(), k, idx, dist, 0.0);
        EXPECT_EQ(idx[0], -7);
    }
}

}  // namespace
