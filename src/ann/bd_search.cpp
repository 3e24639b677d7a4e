// The three searches at a shrinking node. The node itself prunes nothing in the
// depth-first searches: both children are searched, the closer one first; the
// priority search queues the farther one.
#include "fp_contract.h"
#include "ann.h"
#include "bd_tree_nodes.h"
#include "box_queue.h"
#include "max_norm.h"
#include "search_globals.h"

namespace {

// A lower bound on the distance from q to the inner box: the largest distance to
// a bounding plane that q lies outside of. A point on a plane is inside it.
double innerBoxDist(const ANNbd_shrink& node, const double* q) {
    double dist = 0;
    for (int i = 0; i < node.boundCount; ++i) {
        const ANNorthHalfSpace& h = node.bounds[i];
        if (h.isOut(q)) dist = annNormAdd(dist, h.distTo(q));
    }
    return dist;
}

// Both children, the closer first; the inner child with its own lower bound.
void searchCloserFirst(const ANNbd_shrink& node, const double* q, double boxDist,
                       void (ANNkd_node::*search)(double)) {
    const double innerDist = innerBoxDist(node, q);
    if (boxDist >= innerDist) {
        (node.innerChild->*search)(innerDist);
        (node.outerChild->*search)(boxDist);
    } else {
        (node.outerChild->*search)(boxDist);
        (node.innerChild->*search)(innerDist);
    }
}

}  // namespace

void ANNbd_shrink::ann_search(double boxDist) {
    if (ANNmaxPtsVisited != 0 && ANNptsVisited > ANNmaxPtsVisited) return;
    searchCloserFirst(*this, ANNkdQ, boxDist, &ANNkd_node::ann_search);
}

void ANNbd_shrink::ann_FR_search(double boxDist) {
    if (ANNmaxPtsVisited != 0 && ANNkdFRPtsVisited > ANNmaxPtsVisited) return;
    searchCloserFirst(*this, ANNkdFRQ, boxDist, &ANNkd_node::ann_FR_search);
}

// No visit limit here: a cell once taken from the queue is followed to a leaf.
void ANNbd_shrink::ann_pri_search(double boxDist) {
    const double innerDist = innerBoxDist(*this, ANNprQ);
    if (boxDist >= innerDist) {
        if (outerChild != KD_TRIVIAL) ANNprBoxPQ->push(boxDist, outerChild);
        innerChild->ann_pri_search(innerDist);
    } else {
        if (innerChild != KD_TRIVIAL) ANNprBoxPQ->push(innerDist, innerChild);
        outerChild->ann_pri_search(boxDist);
    }
}
