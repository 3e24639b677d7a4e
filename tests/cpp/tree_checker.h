// Test support: walks a built kd- or bd-tree and checks what every search relies
// on, and describes a tree's shape so that two trees can be compared node by node.
#ifndef ORVANE_TESTS_TREE_CHECKER_H
#define ORVANE_TESTS_TREE_CHECKER_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ann/ann.h"
#include "ann/bd_tree_nodes.h"
#include "ann/kd_tree_nodes.h"

inline ANNkd_split* asSplit(ANNkd_node* node) { return dynamic_cast<ANNkd_split*>(node); }
inline ANNkd_leaf* asLeaf(ANNkd_node* node) { return dynamic_cast<ANNkd_leaf*>(node); }
inline ANNbd_shrink* asShrink(ANNkd_node* node) { return dynamic_cast<ANNbd_shrink*>(node); }

inline std::vector<int> bucketOf(ANNkd_node* node) {
    ANNkd_leaf* leaf = asLeaf(node);
    if (leaf == nullptr) return {-99};
    return std::vector<int>(leaf->bucket, leaf->bucket + leaf->n);
}

// The buckets, low (inner) subtree first, are consecutive stretches covering
// pointIndex exactly; each split records its own cell's bounds along cd; every
// point lies in its cell, the inner box of a shrink being its cell clipped by the
// half-spaces.
struct TreeChecker {
    ANNkd_tree& tree;
    int nextPosition = 0;
    int leaves = 0;
    int trivialLeaves = 0;
    int oversizedLeaves = 0;
    int shrinks = 0;
    int shrinksWithTrivialOuter = 0;

    struct Pending {
        ANNkd_node* node;
        std::vector<double> lo, hi;
    };

    // Iterative: midpt_split over duplicates at 0 halves a cell down to the
    // denormals, over a thousand levels deep.
    void walk(ANNkd_node* root, const std::vector<double>& lo, const std::vector<double>& hi) {
        std::vector<Pending> stack = {{root, lo, hi}};
        while (!stack.empty()) {
            Pending cell = std::move(stack.back());
            stack.pop_back();
            if (ANNkd_split* split = asSplit(cell.node)) {
                EXPECT_EQ(split->lbnd, cell.lo[split->cd]);
                EXPECT_EQ(split->hbnd, cell.hi[split->cd]);
                Pending high{split->highChild, cell.lo, cell.hi};
                high.lo[split->cd] = split->cv;
                Pending low{split->lowChild, std::move(cell.lo), std::move(cell.hi)};
                low.hi[split->cd] = split->cv;
                stack.push_back(std::move(high));  // popped after the low side
                stack.push_back(std::move(low));
                continue;
            }
            if (ANNbd_shrink* shrink = asShrink(cell.node)) {
                ++shrinks;
                if (shrink->outerChild == KD_TRIVIAL) ++shrinksWithTrivialOuter;
                Pending inner{shrink->innerChild, cell.lo, cell.hi};
                for (int i = 0; i < shrink->boundCount; ++i) {
                    const ANNorthHalfSpace& h = shrink->bounds[i];
                    (h.side > 0 ? inner.lo : inner.hi)[h.cd] = h.cv;
                }
                stack.push_back({shrink->outerChild, std::move(cell.lo), std::move(cell.hi)});
                stack.push_back(std::move(inner));
                continue;
            }
            visitLeaf(cell);
        }
    }

    void visitLeaf(const Pending& cell) {
        ANNkd_leaf* leaf = asLeaf(cell.node);
        ASSERT_NE(leaf, nullptr);
        if (cell.node == KD_TRIVIAL) {
            ++trivialLeaves;
            return;
        }
        ++leaves;
        EXPECT_GE(leaf->n, 1);
        if (leaf->n > tree.bucketSize) ++oversizedLeaves;
        EXPECT_EQ(leaf->bucket, tree.pointIndex + nextPosition);
        nextPosition += leaf->n;
        for (int i = 0; i < leaf->n; ++i) {
            const double* p = tree.points[leaf->bucket[i]];
            for (int d = 0; d < tree.dimension; ++d) {
                EXPECT_LE(cell.lo[d], p[d]);
                EXPECT_LE(p[d], cell.hi[d]);
            }
        }
    }

    void check() {
        walk(tree.root, std::vector<double>(tree.boxLow, tree.boxLow + tree.dimension),
             std::vector<double>(tree.boxHigh, tree.boxHigh + tree.dimension));
        EXPECT_EQ(nextPosition, tree.pointCount);
        std::vector<int> seen(tree.pointCount, 0);
        for (int i = 0; i < tree.pointCount; ++i) ++seen[tree.pointIndex[i]];
        for (int count : seen) EXPECT_EQ(count, 1);
    }
};

// The tree's shape: cuts, shrinks with their half-spaces, and buckets.
inline void describe(ANNkd_node* node, std::string& out) {
    if (ANNkd_split* s = asSplit(node)) {
        out += "S" + std::to_string(s->cd) + ":" + std::to_string(s->cv) + "(";
        describe(s->lowChild, out);
        describe(s->highChild, out);
        out += ")";
    } else if (ANNbd_shrink* b = asShrink(node)) {
        out += "B";
        for (int i = 0; i < b->boundCount; ++i) {
            out += std::to_string(b->bounds[i].cd) + ":" + std::to_string(b->bounds[i].cv) +
                   (b->bounds[i].side > 0 ? "+" : "-");
        }
        out += "(";
        describe(b->innerChild, out);
        describe(b->outerChild, out);
        out += ")";
    } else {
        out += "L";
        for (int i : bucketOf(node)) out += std::to_string(i) + ",";
    }
}

#endif
