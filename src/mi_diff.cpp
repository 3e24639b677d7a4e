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
#include <atomic>
#include <cmath>
#include <memory>
#include <cstddef>
#include <utility>
#include <stdexcept>

#include "digamma_table.h"
#include "sorted_values.h"
#include "te.h"
#include "estimators.h"
#include "neighbour_queries.h"
#include "parallel_pass.h"

namespace {

using Radii = MiDiffRadii;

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
    parallelPass(static_cast<std::size_t>(nPts), kPollInterval, space.threads(),
                 [&](std::size_t first, std::size_t last, int) {
                     for (std::size_t i = first; i < last; ++i) {
                         const int m = index[i];
                         radii[i] = m < 0 ? kNoNeighbour
                                          : futureAndRestDistance(pts[i], pts[m], dim);
                     }
                 });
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

// The first point in index order whose neighbour in XKY (d) or XK (e) cannot
// serve decides the error.
void checkRadii(const std::vector<Radii>& d, const std::vector<Radii>& e, int n) {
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
}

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

namespace {

std::vector<double> futureRadii(const std::vector<Radii>& radii, int threads) {
    std::vector<double> r(radii.size());
    parallelPass(radii.size(), kPollInterval, threads,
                 [&](std::size_t first, std::size_t last, int) {
                     for (std::size_t i = first; i < last; ++i) r[i] = radii[i].future;
                 });
    return r;
}

}  // namespace

double miDifference(int nPts, int k, int embedding, Space& XKY, Space& KY, Space& XK,
                    Space& K, const std::vector<double>& X) {
    const std::size_t first = static_cast<std::size_t>(static_cast<unsigned>(embedding));
    const MiDiffTarget target(nPts, k, XK, K, false, &X, first);
    return target.estimate(XKY, KY, nullptr);
}

// The counts of the future values within the future radii of the points:
// where point i's future value is the i-th of the values counted (always, for
// the values of XK's points, which every XKY shares), its place in the sorted
// values is known; other points are searched for.
std::vector<int> MiDiffTarget::futureCounts(double** pts, const std::vector<Radii>& radii,
                                            int threads) const {
    const int n = n_;
    std::vector<int> counts(static_cast<std::size_t>(n));
    bool known = true;
    if (X_ != nullptr) {
        const std::vector<double>& X = *X_;
        known = first_ + static_cast<std::size_t>(n) <= X.size();
        std::atomic<bool> same{known};
        if (known) {
            parallelPass(static_cast<std::size_t>(n), kPollInterval, threads,
                         [&](std::size_t from, std::size_t to, int) {
                for (std::size_t i = from; i < to && same.load(std::memory_order_relaxed); ++i) {
                    const double u0 = pts[i][0];
                    if (!(u0 == X[first_ + i] || (std::isnan(u0) && std::isnan(X[first_ + i])))) {
                        same.store(false, std::memory_order_relaxed);
                    }
                }
            });
        }
        known = same.load();
    }
    if (known) {
        const std::vector<double> r = futureRadii(radii, threads);
        future_->countEachAt(r.data(), 1, counts.data(), counts.size(), threads);
    } else {
        for (int i = 0; i < n; ++i) {
            pollAt(i);
            counts[i] = future_->count(pts[i][0], radii[i].future);
        }
    }
    return counts;
}

MiDiffTarget::MiDiffTarget(int nPts, int k, Space& XK, Space& K, bool keepLocal,
                           const std::vector<double>* X, std::size_t first)
    : n_(nPts > 0 ? nPts : 0), k_(k), X_(X), first_(first) {
    if (k < 1) throw std::invalid_argument("k must be at least 1");
    e_ = neighbourRadii(XK, k, n_);
    // Without X, coordinate 0 of XK (and of every XKY) holds point i's future
    // value, in point order.
    future_ = X != nullptr ? std::make_unique<SortedValues>(*X, first, XK.threads())
                           : std::make_unique<SortedValues>(XK.points(), n_, XK.threads());
    DigammaTable psi;
    {
        const std::vector<int> C = futureCounts(XK.points(), e_, XK.threads());
        if (keepLocal) c_.resize(C.size());
        for (int i = 0; i < n_; ++i) {
            const double c = psi(atLeastOne(C[i]));
            SC_ += c;
            if (keepLocal) c_[i] = c;
        }
    }
    std::vector<double> er(static_cast<std::size_t>(n_));
    for (int i = 0; i < n_; ++i) er[i] = e_[i].rest;
    const std::vector<int> D = countEach(K, er.data(), 1);
    if (keepLocal) dd_.resize(D.size());
    for (int i = 0; i < n_; ++i) {
        const double dd = psi(atLeastOne(D[i]));
        SD_ += dd;
        if (keepLocal) dd_[i] = dd;
    }
}

MiDiffTarget::~MiDiffTarget() = default;

double MiDiffTarget::estimate(Space& XKY, Space& KY, std::vector<double>* local) const {
    const int n = n_;
    std::vector<Radii> d = neighbourRadii(XKY, k_, n);
    checkRadii(d, e_, n);
    if (local != nullptr) local->assign(static_cast<std::size_t>(n), 0.0);
    DigammaTable psi;
    double SA = 0.0, SB = 0.0;
    {
        const std::vector<int> A = futureCounts(XKY.points(), d, XKY.threads());
        for (int i = 0; i < n; ++i) {
            const double a = psi(atLeastOne(A[i]));
            SA += a;
            if (local != nullptr) (*local)[i] = c_[i] - a;
        }
    }
    std::vector<double> dr = restRadii(std::move(d));
    {
        const std::vector<int> B = countEach(KY, dr.data(), 1);
        for (int i = 0; i < n; ++i) {
            const double b = psi(atLeastOne(B[i]));
            SB += b;
            if (local != nullptr) (*local)[i] -= b;
        }
    }
    if (local != nullptr) {
        for (int i = 0; i < n; ++i) (*local)[i] += dd_[i];
    }
    const double nd = static_cast<double>(n_);
    return (SC_ + SD_) / nd - (SA + SB) / nd;
}

double miDifferenceOfPoints(int nPts, int k, Space& XKY, Space& KY, Space& XK, Space& K,
                            std::vector<double>* local) {
    const MiDiffTarget target(nPts, k, XK, K, local != nullptr);
    return target.estimate(XKY, KY, local);
}
