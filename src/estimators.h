// The engine's own estimators, on its spaces (space.h), and the filling and
// checking of those spaces: the paths behind the published entries of te.h,
// which they answer bit for bit.
#ifndef ORVANE_ESTIMATORS_H
#define ORVANE_ESTIMATORS_H

#include <cstddef>
#include <memory>
#include <vector>

#include "space.h"
#include "te.h"

// MakeSpaces without the trees: the four arrays, filled and checked.
int fillSpaces(const std::vector<double>& X, const std::vector<double>& Y, int embedding,
               bool doSafetyCheck, double**& XKYpts, double**& KYpts, double**& XKpts,
               double**& Kpts);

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

// "MI_diff" on the engine's spaces, whose trees may be built as needed: the
// value of TE_mutual_information_difference (te.h), bit for bit.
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
    // With X, the future values counted are X[first], X[first + 1], ... (as
    // miDifference counts them) rather than coordinate 0 of XK's points; X is
    // borrowed for the life of the object.
    MiDiffTarget(int nPts, int k, Space& XK, Space& K, bool keepLocal,
                 const std::vector<double>* X = nullptr, std::size_t first = 0);
    ~MiDiffTarget();
    MiDiffTarget(const MiDiffTarget&) = delete;
    MiDiffTarget& operator=(const MiDiffTarget&) = delete;
    double estimate(Space& XKY, Space& KY, std::vector<double>* local) const;

private:
    std::vector<int> futureCounts(double** pts, const std::vector<MiDiffRadii>& radii,
                                  int threads) const;

    int n_;
    int k_;
    const std::vector<double>* X_;
    std::size_t first_;
    std::vector<MiDiffRadii> e_;
    std::unique_ptr<SortedValues> future_;
    double SC_ = 0.0;
    double SD_ = 0.0;
    std::vector<double> c_, dd_;  // each point's terms of XK and K, for local values
};

// "Correlation" on the engine's spaces: TE_generalize_correlation_sum's value.
double correlationSum(int nPts, Space& XKY, Space& KY, Space& XK, Space& K,
                      double epsDistance);

// compute_avg_distance_MI_diff's value on a space.
double averageKthDistance(int nPts, int k, Space& space);

#endif
