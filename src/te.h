// Transfer-entropy engine: the driver, the embedding spaces, the duplicate-point
// check, the neighbour query helpers and the two estimators. Plain C++: no R or
// Rcpp header. Every failure is an exception with a fixed English message. The
// spaces' owner and views are in space.h, the interrupt check in interrupts.h,
// the sorted one-dimensional counts in sorted_values.h; what is fixed here, and
// why, in README.md.
#ifndef ORVANE_TE_H
#define ORVANE_TE_H

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ann/ann.h"
#include "interrupts.h"
#include "space.h"

// Dimensions of the current estimation, set by compute_TE before anything else.
extern int embedding;
extern int dimk;    // embedding
extern int dimxk;   // embedding + 1
extern int dimky;   // embedding + 1
extern int dimxky;  // embedding + 2

// Stores embedding and the four space dimensions into the globals above.
void setDimensions(int embedding);

// Runs one estimation and writes it into TE; returns 0.
int compute_TE(double& TE, std::vector<double>& X, std::vector<double>& Y, int embedding,
               int k, std::string method, double epsDistance, bool doSafetyCheck);

// Fills the four spaces XKY, KY, XK, K and builds a kd-tree over each; returns nPts.
// Each array and tree is stored into its parameter as soon as it exists, so that
// the caller can release whatever exists when an exception leaves.
int MakeSpaces(const std::vector<double>& X, const std::vector<double>& Y, int embedding,
               bool doSafetyCheck, double**& XKYpts, double**& KYpts, double**& XKpts,
               double**& Kpts, ANNkd_tree*& XKYtree, ANNkd_tree*& KYtree,
               ANNkd_tree*& XKtree, ANNkd_tree*& Ktree);

// MakeSpaces without the trees: the four arrays, filled and checked.
int fillSpaces(const std::vector<double>& X, const std::vector<double>& Y, int embedding,
               bool doSafetyCheck, double**& XKYpts, double**& KYpts, double**& XKpts,
               double**& Kpts);

// Throws std::invalid_argument naming the first space with coinciding points, or
// the X tree for a repeated future value; returns 1 when it finds nothing.
int safetyCheck(const std::vector<double>& X, const std::vector<double>& Y, int embedding,
                double**& XKYpts, double**& KYpts, double**& XKpts, double**& Kpts,
                int nPts);

// The duplicate check of safetyCheck on any four spaces (in the order XKY, KY,
// XK, K, which names them in the message) and any future values.
struct SpaceToCheck {
    double** pts;
    int dim;
};
// The five hashings (four spaces, the future values) run side by side on up
// to `threads` threads, with the same message.
void checkDistinctPoints(const SpaceToCheck (&spaces)[4], const double* future, int nFuture,
                         int nPts, int threads = 1);

// Neighbour queries (exact, error bound 0).
double findDistanceK(ANNkd_tree* tree, int k, double* q);
int kthNeighbor(ANNkd_tree* tree, int k, double* q);
// Name fixed (a published helper), misspelling and all: see src/README.md.
int kthNeighbor_graunteed(ANNkd_tree* tree, int k, double* q);
int countByDistanceView(ANNkd_tree* tree, double* q, double radius);
int countByDistance(ANNkd_tree* tree, double* q, double radius);

// The queries of the helpers above for every point of a space, as the
// estimators make them: kthNeighbor(tree, k, pts[i]) into index[i] and
// findDistanceK(tree, k, pts[i]) into distance[i] (unless null), for
// 0 <= i < nPts, with the same answers, ties included. Where the points are free
// of NaN and infinities the answers come from a structure of their own that
// takes all points at once; only a point whose k-th distance is shared needs the
// tree's own search, which decides among the tied points. Otherwise a compact
// copy of the tree answers exactly as the tree does. index may be null where
// only the distances are wanted; then no tie needs deciding.
void kthNeighbourEach(Space& space, int k, int* index, double* distance);

// countByDistance(tree, pts[i], radius[i * stride]) for every point i of the
// space (stride 0: one radius for all). Where the points are free of NaN and
// infinities the counts come from structures of their own that take all points
// at once (a count does not depend on the order of a search): sorted values in
// one dimension, a bucket tree otherwise. The tree's compact copy counts the
// rest, and the tree itself every point of a NaN radius.
std::vector<int> countEach(Space& space, const double* radius, std::ptrdiff_t stride);

// Calls visit(i) once for every point index 0 <= i < nPts of the array the tree
// was built over, in the order of the tree's leaves. Consecutive queries of a
// tree's own points then walk the same cells and find them in cache; results are
// stored by index and summed in index order, so the order changes no value.
template <class Visit>
void forEachInLeafOrder(const ANNkd_tree* tree, int nPts, Visit visit) {
    const bool leafOrder = tree->pointIndex != nullptr && tree->pointCount == nPts;
    for (int t = 0; t < nPts; ++t) {
        pollAt(t);
        visit(leafOrder ? tree->pointIndex[t] : t);
    }
}

// "MI_diff": in nats.
double TE_mutual_information_difference(int nPts, int k, int embedding, ANNkd_tree* XKYtree,
                                        ANNkd_tree* KYtree, ANNkd_tree* XKtree,
                                        ANNkd_tree* Ktree, const std::vector<double>& X,
                                        double**& XKYpts, double**& KYpts, double**& XKpts,
                                        double**& Kpts);
// The same on the four spaces, whose trees may be built as needed.
double miDifference(int nPts, int k, int embedding, Space& XKY, Space& KY, Space& XK,
                    Space& K, const std::vector<double>& X);

// The same with the future values read from the points (coordinate 0 of XK,
// which XKY shares, in point order), as the general estimation fills them;
// local (unless null) receives each point's value,
// psi(C) - psi(A) - psi(B) + psi(D) of the counts of the four spaces.
double miDifferenceOfPoints(int nPts, int k, Space& XKY, Space& KY, Space& XK, Space& K,
                            std::vector<double>* local);

// miDifferenceOfPoints in two steps, for the estimates of several sources with
// one target: the constructor takes what the spaces XK and K give (the
// neighbour radii in XK, the sorted future values, the sums of their counts),
// which does not depend on the source, and estimate() adds what XKY and KY of
// one source give, with that source's estimate and local values (keepLocal
// must then have been given) those of miDifferenceOfPoints, bit for bit. The
// spaces XK and K may go once it is made. estimate() changes nothing here, so
// it may run on several threads at once, each with spaces of its own.
struct MiDiffRadii {
    double future;  // distance of the neighbour in the future coordinate (0)
    double rest;    // and in the others
};
class SortedValues;
class MiDiffTarget {
public:
    MiDiffTarget(int nPts, int k, Space& XK, Space& K, bool keepLocal);
    ~MiDiffTarget();
    MiDiffTarget(const MiDiffTarget&) = delete;
    MiDiffTarget& operator=(const MiDiffTarget&) = delete;
    double estimate(Space& XKY, Space& KY, std::vector<double>* local) const;

private:
    int n_;
    int k_;
    std::vector<MiDiffRadii> e_;
    std::unique_ptr<SortedValues> future_;
    double SC_ = 0.0;
    double SD_ = 0.0;
    std::vector<double> c_, dd_;  // each point's terms of XK and K, for local values
};

// "Correlation": in bits, at the one radius epsDistance. Name fixed (a published
// entry of the engine), "generalize" and all: see src/README.md.
double TE_generalize_correlation_sum(int nPts, int k, int embedding, ANNkd_tree* XKYtree,
                                     ANNkd_tree* KYtree, ANNkd_tree* XKtree,
                                     ANNkd_tree* Ktree, double**& XKYpts, double**& KYpts,
                                     double**& XKpts, double**& Kpts, double epsDistance);
double correlationSum(int nPts, Space& XKY, Space& KY, Space& XK, Space& K,
                      double epsDistance);

// Mean distance from a point to its k-th neighbour: the default radius. Name
// fixed (a published entry of the engine), though it serves "Correlation": see
// src/README.md.
double compute_avg_distance_MI_diff(int nPts, int k, ANNkd_tree* tree, double**& pts);
double averageKthDistance(int nPts, int k, Space& space);

#endif
