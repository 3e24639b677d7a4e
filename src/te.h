// Transfer-entropy engine: the driver, the embedding spaces, the duplicate-point
// check, the neighbour query helpers and the two estimators. Plain C++: no R or
// Rcpp header. Every failure is an exception with a fixed English message.
#ifndef ORVANE_TE_H
#define ORVANE_TE_H

#include <cmath>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ann/ann.h"

// Dimensions of the current estimation, set by compute_TE before anything else.
extern int embedding;
extern int dimk;    // embedding
extern int dimxk;   // embedding + 1
extern int dimky;   // embedding + 1
extern int dimxky;  // embedding + 2

// Stores embedding and the four space dimensions into the globals above.
void setDimensions(int embedding);

// Stopping a long estimation from outside. The loops of the engine that visit
// every point (and the library's all-points queries, through their poll
// argument) call pollInterrupt once every kPollInterval points; it asks the
// installed check and throws Interrupted when the check says to stop. Every
// owner releases on the way out as for any other exception.
class Interrupted : public std::exception {
public:
    const char* what() const noexcept override { return "estimation interrupted"; }
};

// Installs check(data) as the check that pollInterrupt asks, for the life of
// this object; the check installed before it comes back afterwards.
class InterruptCheck {
public:
    InterruptCheck(bool (*check)(void*), void* data);
    ~InterruptCheck();
    InterruptCheck(const InterruptCheck&) = delete;
    InterruptCheck& operator=(const InterruptCheck&) = delete;

private:
    bool (*previousCheck_)(void*);
    void* previousData_;
};

// Throws Interrupted if the installed check returns true; does nothing when
// none is installed.
void pollInterrupt();

// A few thousand points take from well under a millisecond (filling the
// spaces) to some tens of milliseconds (the descents of embedding 5 at
// N = 10^6): often enough for an interrupt to be felt at once, and the test
// of the counter costs nothing measurable. The library's all-points queries
// poll at the same spacing.
constexpr std::size_t kPollInterval = ANNbucketTree::kPollInterval;

// In a loop over points: polls at point 0 and every kPollInterval points after.
inline void pollAt(std::size_t i) {
    if (i % kPollInterval == 0) pollInterrupt();
}

// The arrays and trees of one estimation, null until built. MakeSpaces stores
// each one here as soon as it exists; the destructor releases whatever exists
// (trees before arrays, then annClose), so nothing outlives a failure.
struct Spaces {
    double** XKYpts = nullptr;
    double** KYpts = nullptr;
    double** XKpts = nullptr;
    double** Kpts = nullptr;
    ANNkd_tree* XKYtree = nullptr;
    ANNkd_tree* KYtree = nullptr;
    ANNkd_tree* XKtree = nullptr;
    ANNkd_tree* Ktree = nullptr;

    Spaces() = default;
    Spaces(const Spaces&) = delete;
    Spaces& operator=(const Spaces&) = delete;
    ~Spaces();
};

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

// One embedding space as the all-points queries below see it: its points and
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

private:
    double** pts_;
    int nPts_;
    int dim_;
    ANNkd_tree* tree_;
    std::unique_ptr<ANNkd_tree> built_;
    std::unique_ptr<ANNkdLazyTree> lazy_;
};

// Throws std::invalid_argument naming the first space with coinciding points, or
// the X tree for a repeated future value; returns 1 when it finds nothing.
int safetyCheck(const std::vector<double>& X, const std::vector<double>& Y, int embedding,
                double**& XKYpts, double**& KYpts, double**& XKpts, double**& Kpts,
                int nPts);

// Neighbour queries (exact, error bound 0).
double findDistanceK(ANNkd_tree* tree, int k, double* q);
int kthNeighbor(ANNkd_tree* tree, int k, double* q);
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

// Counts of values within a radius of a value u0 without being equal to it,
// |u0 - x| <= radius and x != u0, exactly as a scan would count them: the
// future-value counts of "MI_diff" (over X[first], X[first + 1], ...) and the
// counts of a one-dimensional space (over its points), where the distance is that
// very difference. The values are kept sorted: u0 - x is monotone in x even after
// rounding, so the counted values form one run on each side of u0, found by
// binary search.
class SortedValues {
public:
    SortedValues(const std::vector<double>& X, std::size_t first);
    SortedValues(double** pts, int nPts);  // coordinate 0 of each point
    int count(double u0, double radius) const;
    // count(u0, radius[t * stride]) into count[t] for u0 the t-th of the values
    // given (X[first + t], or coordinate 0 of point t), for t < n (stride 0: one
    // radius for all). Each value's place in the sorted copy is known, so the
    // searches start there.
    void countEachAt(const double* radius, std::ptrdiff_t stride, int* count,
                     std::size_t n) const;

private:
    void sortWithPositions(std::vector<std::pair<double, int>>& entries);
    int countFrom(std::size_t p, double u0, double radius) const;
    // The first place in [lo, hi) of sorted_ whose value fails keep, for keep
    // true on a prefix, searched from lo, or from hi if fromHigh.
    template <class Keep>
    std::size_t firstFailing(std::size_t lo, std::size_t hi, bool fromHigh, Keep keep) const;

    // Every kSampleStep-th sorted value: a copy small enough to stay in cache
    // through the long searches of a large series.
    static constexpr std::size_t kSampleStep = 32;
    std::vector<double> sorted_;  // NaN left out: it is within no radius
    std::vector<double> samples_;
    std::vector<int> position_;   // of each value given in sorted_, -1 for NaN
    std::vector<int> order_;      // the value given at each place of sorted_
};

// "MI_diff": in nats.
double TE_mutual_information_difference(int nPts, int k, int embedding, ANNkd_tree* XKYtree,
                                        ANNkd_tree* KYtree, ANNkd_tree* XKtree,
                                        ANNkd_tree* Ktree, const std::vector<double>& X,
                                        double**& XKYpts, double**& KYpts, double**& XKpts,
                                        double**& Kpts);
// The same on the four spaces, whose trees may be built as needed.
double miDifference(int nPts, int k, int embedding, Space& XKY, Space& KY, Space& XK,
                    Space& K, const std::vector<double>& X);

// "Correlation": in bits, at the one radius epsDistance.
double TE_generalize_correlation_sum(int nPts, int k, int embedding, ANNkd_tree* XKYtree,
                                     ANNkd_tree* KYtree, ANNkd_tree* XKtree,
                                     ANNkd_tree* Ktree, double**& XKYpts, double**& KYpts,
                                     double**& XKpts, double**& Kpts, double epsDistance);
double correlationSum(int nPts, Space& XKY, Space& KY, Space& XK, Space& K,
                      double epsDistance);

// Mean distance from a point to its k-th neighbour: the default radius.
double compute_avg_distance_MI_diff(int nPts, int k, ANNkd_tree* tree, double**& pts);
double averageKthDistance(int nPts, int k, Space& space);

#endif
