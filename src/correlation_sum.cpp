// "Correlation": the transfer entropy from generalized correlation sums at one
// radius in the four spaces, point by point. In bits. Also the default radius:
// the mean distance to the k-th neighbour.
//
// Each tree's queries are made as one pass in that tree's leaf order (cache-
// friendly); the per-point values are stored by index and summed in index order,
// so the results are bit-identical to a point-by-point loop.
#include "fp_contract.h"
#include <cmath>
#include <stdexcept>
#include <vector>

#include "te.h"
#include "estimators.h"
#include "neighbour_queries.h"

double TE_generalize_correlation_sum(int nPts, int /*k*/, int /*embedding*/,
                                     ANNkd_tree* XKYtree, ANNkd_tree* KYtree,
                                     ANNkd_tree* XKtree, ANNkd_tree* Ktree, double**& XKYpts,
                                     double**& KYpts, double**& XKpts, double**& Kpts,
                                     double epsDistance) {
    Space XKY(XKYpts, nPts, dimxky, XKYtree), KY(KYpts, nPts, dimky, KYtree);
    Space XK(XKpts, nPts, dimxk, XKtree), K(Kpts, nPts, dimk, Ktree);
    return correlationSum(nPts, XKY, KY, XK, K, epsDistance);
}

double correlationSum(int nPts, Space& XKY, Space& KY, Space& XK, Space& K,
                      double epsDistance) {
    const double* r = &epsDistance;
    const std::vector<int> a = countEach(XKY, r, 0);
    const std::vector<int> b = countEach(KY, r, 0);
    const std::vector<int> c = countEach(XK, r, 0);
    const std::vector<int> d = countEach(K, r, 0);
    const int n = nPts > 0 ? nPts : 0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        // Only a is tested: a zero b or c makes the term infinite or NaN, as it
        // should for such data.
        if (a[i] == 0) continue;
        const double num = static_cast<double>(d[i]) * static_cast<double>(a[i]);
        const double den = static_cast<double>(c[i]) * static_cast<double>(b[i]);
        sum += std::log2(num / den);
    }
    return sum / static_cast<double>(nPts);
}

double compute_avg_distance_MI_diff(int nPts, int k, ANNkd_tree* tree, double**& pts) {
    Space space(pts, nPts, tree->dimension, tree);
    return averageKthDistance(nPts, k, space);
}

double averageKthDistance(int nPts, int k, Space& space) {
    if (k < 1) throw std::invalid_argument("k must be at least 1");
    const int n = nPts > 0 ? nPts : 0;
    std::vector<double> dist(n);
    kthNeighbourEach(space, k, nullptr, dist.data());
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += dist[i];
    return sum / static_cast<double>(nPts);
}
