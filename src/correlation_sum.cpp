// "Correlation": the transfer entropy from generalized correlation sums at one
// radius in the four spaces, point by point. In bits. Also the default radius:
// the mean distance to the k-th neighbour.
#include "fp_contract.h"
#include <cmath>
#include <stdexcept>

#include "te.h"

double TE_generalize_correlation_sum(int nPts, int /*k*/, int /*embedding*/,
                                     ANNkd_tree* XKYtree, ANNkd_tree* KYtree,
                                     ANNkd_tree* XKtree, ANNkd_tree* Ktree, double**& XKYpts,
                                     double**& KYpts, double**& XKpts, double**& Kpts,
                                     double epsDistance) {
    const double r = epsDistance;
    double sum = 0.0;
    for (int i = 0; i < nPts; ++i) {
        const int a = countByDistance(XKYtree, XKYpts[i], r);
        const int b = countByDistance(KYtree, KYpts[i], r);
        const int c = countByDistance(XKtree, XKpts[i], r);
        const int d = countByDistance(Ktree, Kpts[i], r);
        // Only a is tested: a zero b or c makes the term infinite or NaN, as it
        // should for such data.
        if (a == 0) continue;
        const double num = static_cast<double>(d) * static_cast<double>(a);
        const double den = static_cast<double>(c) * static_cast<double>(b);
        sum += std::log2(num / den);
    }
    return sum / static_cast<double>(nPts);
}

double compute_avg_distance_MI_diff(int nPts, int k, ANNkd_tree* tree, double**& pts) {
    if (k < 1) throw std::invalid_argument("k must be at least 1");
    double sum = 0.0;
    for (int i = 0; i < nPts; ++i) sum += findDistanceK(tree, k, pts[i]);
    return sum / static_cast<double>(nPts);
}
