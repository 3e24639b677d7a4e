// The brute-force point set: every query measures its distance to every stored
// point, in index order, into a list of its own.
#include "fp_contract.h"
#include "ann.h"
#include "k_smallest.h"
#include "search_steps.h"

void ANNbruteForce::annkSearch(double* q, int k, int* nnIdx, double* nnDist, double eps) {
    (void)eps;
    ANNkSmallest list(k);
    if (pointCount < k) {
        annError("Requesting more near neighbors than data points", ANNabort);
    }
    // No bound is consulted: the list itself drops what falls past the k-th place,
    // and the lower index stays ahead among equal distances.
    for (int i = 0; i < pointCount; ++i) {
        const double dist = annDist(dimension, points[i], q);
        if (dist != 0) list.insert(dist, i);
    }
    annWritePlaces(list, k, nnIdx, nnDist);
}

int ANNbruteForce::annkFRSearch(double* q, double r, int k, int* nnIdx, double* nnDist,
                                double eps) {
    (void)eps;
    ANNkSmallest list(k);
    int inRange = 0;
    for (int i = 0; i < pointCount; ++i) {
        const double dist = annDist(dimension, points[i], q);
        // A NaN distance fails the first test and is not counted.
        if (r >= dist && dist != 0) {
            list.insert(dist, i);
            ++inRange;
        }
    }
    annWritePlaces(list, k, nnIdx, nnDist);
    return inRange;
}
