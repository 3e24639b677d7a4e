// "MI_diff": the transfer entropy as the difference of two k-nearest-neighbour
// mutual informations, that of the future value with (history, source) in XKY
// minus that of the future value with the history alone in XK. In nats.
#include "fp_contract.h"
#include <boost/math/special_functions/digamma.hpp>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "te.h"

namespace {

// Distance of the neighbour in the future coordinate (0) and in the rest.
struct Radii {
    double future;
    double rest;
};

Radii splitDistance(const double* u, const double* v, int dim) {
    Radii r{std::fabs(u[0] - v[0]), 0.0};
    for (int c = 1; c < dim; ++c) {
        const double t = std::fabs(u[c] - v[c]);
        r.rest = r.rest > t ? r.rest : t;
    }
    return r;
}

int kthNeighborOrFail(ANNkd_tree* tree, int k, double* q) {
    const int m = kthNeighbor(tree, k, q);
    // The null index means fewer than k points at a positive distance; there is
    // no neighbour to read.
    if (m < 0) {
        throw std::invalid_argument(
            "Fewer than k neighbours at a positive distance. Please use a smaller k or "
            "run the program with safety check.");
    }
    return m;
}

double psi(int count) { return boost::math::digamma(static_cast<double>(count)); }

}  // namespace

double TE_mutual_information_difference(int nPts, int k, int embedding, ANNkd_tree* XKYtree,
                                        ANNkd_tree* KYtree, ANNkd_tree* XKtree,
                                        ANNkd_tree* Ktree, const std::vector<double>& X,
                                        double**& XKYpts, double**& KYpts, double**& XKpts,
                                        double**& Kpts) {
    if (k < 1) throw std::invalid_argument("k must be at least 1");
    double SA = 0.0, SB = 0.0, SC = 0.0, SD = 0.0;
    const std::size_t first = static_cast<std::size_t>(static_cast<unsigned>(embedding));
    const std::size_t lenX = X.size();
    for (int i = 0; i < nPts; ++i) {
        const double* u = XKYpts[i];
        const Radii d = splitDistance(u, XKYpts[kthNeighborOrFail(XKYtree, k, XKYpts[i])],
                                      dimxky);
        const double* u2 = XKpts[i];
        const Radii e = splitDistance(u2, XKpts[kthNeighborOrFail(XKtree, k, XKpts[i])],
                                      dimxk);
        if (d.future == 0.0 || e.future == 0.0 || d.rest == 0.0 || e.rest == 0.0) {
            throw std::invalid_argument(
                "There is a problem in the data. Please run the program with safety check.");
        }

        // Future values within each future radius, the point's own value excluded.
        int A = 0, C = 0;
        for (std::size_t j = first; j < lenX; ++j) {
            const double x = X[j];
            if (std::fabs(u[0] - x) <= d.future && x != u[0]) ++A;
            if (std::fabs(u2[0] - x) <= e.future && x != u2[0]) ++C;
        }
        if (A == 0) A = 1;
        if (C == 0) C = 1;
        const double psiA = psi(A);
        const double psiC = psi(C);

        int B = countByDistanceView(KYtree, KYpts[i], d.rest);
        if (B == 0) B = 1;
        const double psiB = psi(B);
        int D = countByDistance(Ktree, Kpts[i], e.rest);
        if (D == 0) D = 1;
        const double psiD = psi(D);

        SA += psiA;
        SB += psiB;
        SC += psiC;
        SD += psiD;
    }
    const double n = static_cast<double>(nPts);
    return (SC + SD) / n - (SA + SB) / n;
}
