// The embedding spaces of one estimation: SpaceOwner, which owns their arrays
// and trees, and Space, one space as the all-points queries see it.
#ifndef ORVANE_SPACE_H
#define ORVANE_SPACE_H

#include <memory>

#include "ann/ann.h"
#include "ann/kd_lazy_tree.h"

// The arrays and trees of one estimation, null until built. MakeSpaces stores
// each one here as soon as it exists; the destructor releases whatever exists
// (trees before arrays, then annClose), so nothing outlives a failure.
struct SpaceOwner {
    double** XKYpts = nullptr;
    double** KYpts = nullptr;
    double** XKpts = nullptr;
    double** Kpts = nullptr;
    ANNkd_tree* XKYtree = nullptr;
    ANNkd_tree* KYtree = nullptr;
    ANNkd_tree* XKtree = nullptr;
    ANNkd_tree* Ktree = nullptr;

    SpaceOwner() = default;
    SpaceOwner(const SpaceOwner&) = delete;
    SpaceOwner& operator=(const SpaceOwner&) = delete;
    ~SpaceOwner();
};

// One embedding space as the all-points queries of te.h see it: its points and
// their kd-tree. Most queries are answered from the points alone, so the driver
// hands over no tree and one is built (exactly as MakeSpaces builds it) only when
// a query needs the tree itself: a NaN radius, a point that is not finite, a
// visit limit. A tie at the k-th distance needs only the tree's search for that
// point, and gets it from the part of the tree the search enters. A tree built
// here is owned here, so a Space must not outlive the points nor the library's
// annClose.
class Space {
public:
    Space(double** pts, int nPts, int dim, ANNkd_tree* tree = nullptr)
        : pts_(pts), nPts_(nPts > 0 ? nPts : 0), dim_(dim), tree_(tree) {}
    Space(const Space&) = delete;
    Space& operator=(const Space&) = delete;

    double** points() const { return pts_; }
    int count() const { return nPts_; }
    int dimension() const { return dim_; }
    // The tree, built on first use if none was given.
    ANNkd_tree* kdTree();
    // kthNeighbor(kdTree(), k, q), without building the whole tree when none
    // exists yet: a tree built lazily over the points (kept for the next tied
    // point) answers as that tree would. For the few points whose k-th distance
    // is shared, where only the tree's search can tell which point it names.
    int kthNeighbourOfTied(int k, double* q);
    // True when the structures built from the points answer as the tree does: no
    // visit limit, and the tree (if any was given) is the one over these points.
    bool answersFromPoints() const;
    // The threads that the all-points queries of the space may use (1 unless
    // set); the answers are the same on any number.
    int threads() const { return threads_; }
    void setThreads(int threads) { threads_ = threads > 1 ? threads : 1; }

private:
    double** pts_;
    int nPts_;
    int dim_;
    ANNkd_tree* tree_;
    std::unique_ptr<ANNkd_tree> built_;
    std::unique_ptr<ANNkdLazyTree> lazy_;
    int threads_ = 1;
};

#endif
