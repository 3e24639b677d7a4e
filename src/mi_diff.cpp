// "MI_diff": the transfer entropy as the difference of two k-nearest-neighbour
// mutual informations, that of the future value with (history, source) in XKY
// minus that of the future value with the history alone in XK. In nats.
//
// The per-point steps are done as whole passes: the neighbour and count queries
// of each tree in that tree's leaf order (cache-friendly), the future-value counts
// by binary search in a sorted copy of X. Every per-point value is stored by
// index and the sums are taken in index order, so the estimate is bit-identical to
// a point-by-point loop, and the first failing point in index order decides the
// error, as it would there.
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "digamma_table.h"
#include "sorted_values.h"
#include "te.h"

namespace {

// Distance of the neighbour in the future coordinate (0) and in the rest.
struct Radii {
    double future;
    double rest;
};

// Marks a point without a k-th neighbour; real radii are never negative.
constexpr Radii kNoNeighbour{-1.0, -1.0};

Radii futureAndRestDistance(const double* u, const double* v, int dim) {
    Radii r{std::fabs(u[0] - v[0]), 0.0};
    for (int c = 1; c < dim; ++c) {
        const double t = std::fabs(u[c] - v[c]);
        r.rest = r.rest > t ? r.rest : t;
    }
    return r;
}

// The radii of the k-th neighbour of every point of the tree's array.
std::vector<Radii> neighbourRadii(Space& space, int k, int nPts) {
    double** pts = space.points();
    const int dim = space.dimension();
    std::vector<int> index(nPts);
    kthNeighbourEach(space, k, index.data(), nullptr);
    std::vector<Radii> radii(nPts);
    for (int i = 0; i < nPts; ++i) {
        const int m = index[i];
        radii[i] = m < 0 ? kNoNeighbour : futureAndRestDistance(pts[i], pts[m], dim);
    }
    return radii;
}

// The rest radii alone; the radii they come from are released.
std::vector<double> restRadii(std::vector<Radii>&& radii) {
    std::vector<double> rest(radii.size());
    for (std::size_t i = 0; i < radii.size(); ++i) rest[i] = radii[i].rest;
    radii = {};
    return rest;
}

int atLeastOne(int count) { return count == 0 ? 1 : count; }

}  // namespace

double TE_mutual_information_difference(int nPts, int k, int embedding, ANNkd_tree* XKYtree,
                                        ANNkd_tree* KYtree, ANNkd_tree* XKtree,
                                        ANNkd_tree* Ktree, const std::vector<double>& X,
                                        double**& XKYpts, double**& KYpts, double**& XKpts,
                                        double**& Kpts) {
    Space XKY(XKYpts, nPts, dimxky, XKYtree), KY(KYpts, nPts, dimky, KYtree);
    Space XK(XKpts, nPts, dimxk, XKtree), K(Kpts, nPts, dimk, Ktree);
    return miDifference(nPts, k, embedding, XKY, KY, XK, K, X);
}

double miDifference(int nPts, int k, int embedding, Space& XKY, Space& KY, Space& XK,
                    Space& K, const std::vector<double>& X) {
    if (k < 1) throw std::invalid_argument("k must be at least 1");
    const int n = nPts > 0 ? nPts : 0;
    double** XKYpts = XKY.points();
    double** XKpts = XK.points();

    std::vector<Radii> d = neighbourRadii(XKY, k, n);
    std::vector<Radii> e = neighbourRadii(XK, k, n);
    for (int i = 0; i < n; ++i) {
        // The null index means fewer than k points at a positive distance; there
        // is no neighbour to read.
        if (d[i].future < 0 || e[i].future < 0) {
            throw std::invalid_argument(
                "Fewer than k neighbours at a positive distance. Please use a smaller k or "
                "run the program with safety check.");
        }
        if (d[i].future == 0.0 || e[i].future == 0.0 || d[i].rest == 0.0 ||
            e[i].rest == 0.0) {
            throw std::invalid_argument(
                "There is a problem in the data. Please run the program with safety check.");
        }
    }

    // The sums in index order, each as soon as its counts exist, so that what
    // only one sum needs is freed before the next structure is built.
    const std::size_t first = static_cast<std::size_t>(static_cast<unsigned>(embedding));
    DigammaTable psi;
    double SA = 0.0, SB = 0.0, SC = 0.0, SD = 0.0;
    {
        const SortedValues future(X, first);
        // The future value of point i is X[first + i] in spaces filled from X, so
        // its place in the sorted values is known; other points are searched for.
        const auto futureCounts = [&](double** pts, const std::vector<Radii>& radii) {
            std::vector<int> counts(static_cast<std::size_t>(n));
            bool filledFromX = first + static_cast<std::size_t>(n) <= X.size();
            for (int i = 0; filledFromX && i < n; ++i) {
                const double u0 = pts[i][0];
                filledFromX = u0 == X[first + i] || (std::isnan(u0) && std::isnan(X[first + i]));
            }
            if (filledFromX) {
                std::vector<double> r(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) r[i] = radii[i].future;
                future.countEachAt(r.data(), 1, counts.data(), counts.size());
            } else {
                for (int i = 0; i < n; ++i) {
                    pollAt(i);
                    counts[i] = future.count(pts[i][0], radii[i].future);
                }
            }
            return counts;
        };
        const std::vector<int> A = futureCounts(XKYpts, d);
        const std::vector<int> C = futureCounts(XKpts, e);
        for (int i = 0; i < n; ++i) {
            SA += psi(atLeastOne(A[i]));
            SC += psi(atLeastOne(C[i]));
        }
    }
    std::vector<double> dr = restRadii(std::move(d));
    std::vector<double> er = restRadii(std::move(e));
    // The KY count by a single counting search: the two-pass helper gives the
    // same count.
    {
        const std::vector<int> B = countEach(KY, dr.data(), 1);
        for (int i = 0; i < n; ++i) SB += psi(atLeastOne(B[i]));
    }
    dr = {};
    const std::vector<int> D = countEach(K, er.data(), 1);
    for (int i = 0; i < n; ++i) SD += psi(atLeastOne(D[i]));
    const double nd = static_cast<double>(nPts);
    return (SC + SD) / nd - (SA + SB) / nd;
}
