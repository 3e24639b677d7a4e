// The state of the search in progress, one group of globals per search kind, so
// that the recursive node operations need only the box distance as argument. All
// are exported; their definitions live with the search that owns them
// (kd_search.cpp, kd_fr_search.cpp, kd_pr_search.cpp; ANNmaxPtsVisited in
// points.cpp). Not reentrant: one search at a time per process. Their names are
// fixed (published with the library), ANNkdFRSqRad's "Sq" included.
#ifndef ORVANE_ANN_SEARCH_GLOBALS_H
#define ORVANE_ANN_SEARCH_GLOBALS_H

#include "ann.h"
#include "k_smallest.h"

// Standard k-nearest-neighbour search.
extern int ANNkdDim;
extern double* ANNkdQ;
extern double ANNkdMaxErr;
extern double** ANNkdPts;
extern ANNkSmallest* ANNkdPointMK;
extern int ANNptsVisited;  // shared with the priority search

// Fixed-radius search.
extern int ANNkdFRDim;
extern double* ANNkdFRQ;
extern double ANNkdFRSqRad;  // the radius as passed: max-norm, never squared
extern double ANNkdFRMaxErr;
extern double** ANNkdFRPts;
extern ANNkSmallest* ANNkdFRPointMK;
extern int ANNkdFRPtsVisited;
extern int ANNkdFRPtsInRange;

// Priority search.
class ANNboxQueue;
extern int ANNprDim;
extern double* ANNprQ;
extern double ANNprMaxErr;
extern double** ANNprPts;
extern ANNkSmallest* ANNprPointMK;
extern ANNboxQueue* ANNprBoxPQ;

#endif
