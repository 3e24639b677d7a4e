// The point sets and radii on which the structures that answer many queries
// of a tree's own points are checked against the tree's own searches.
#ifndef ORVANE_TESTS_FAST_QUERY_CASES_H
#define ORVANE_TESTS_FAST_QUERY_CASES_H

#include <cmath>
#include <vector>

#include "ann/ann.h"
#include "point_set.h"

inline const RandomShape kFastQueryShapes[] = {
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
inline std::vector<double> radiiFor(ANNkd_tree& tree, int i) {
    std::vector<int> idx(3);
    std::vector<double> dist(3);
    tree.annkSearch(tree.points[i], 3, idx.data(), dist.data(), 0.0);
    return {dist[0], dist[2], std::nextafter(dist[2], 0.0), 0.0, -1.0, 4.0};
}

#endif
