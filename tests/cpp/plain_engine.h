// The estimators and the duplicate check written the plain way: one query helper
// call per point in index order, a linear scan of X for the future-value counts
// and an all-pairs duplicate search. The engine's fast paths must agree with
// these bit for bit, messages included.
#ifndef ORVANE_TESTS_PLAIN_ENGINE_H
#define ORVANE_TESTS_PLAIN_ENGINE_H

#include <boost/math/special_functions/digamma.hpp>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "te.h"
#include "space.h"

namespace plain {

// Values X[first..] with |u0 - X[j]| <= radius and X[j] != u0.
inline int futureCount(const std::vector<double>& X, std::size_t first, double u0,
                       double radius) {
    int count = 0;
    for (std::size_t j = first; j < X.size(); ++j) {
        // The radius is inclusive, but values equal to u0 are left out, the point's own among
        // them. For X = 1, 2, 2, 4 with u0 = 2 and radius 1 only the 1 counts.
        if (std::fabs(u0 - X[j]) <= radius && X[j] != u0) ++count;
    }
    return count;
}

// A distance in two parts: future along coordinate 0, rest as the largest difference over the
// other coordinates.
struct Radii {
    double future;
    double rest;
};

// For (3, 2, 1, 20) and (4, 3, 2, 30) this gives future 1 and rest 10.
inline Radii splitDistance(const double* u, const double* v, int dim) {
    Radii r{std::fabs(u[0] - v[0]), 0.0};
    for (int c = 1; c < dim; ++c) {
        const double t = std::fabs(u[c] - v[c]);
        // The form matters for NaN: a NaN t is taken over, and the next coordinate then replaces
        // it, so only one in the last coordinate survives.
        r.rest = r.rest > t ? r.rest : t;
    }
    return r;
}

// Returns an index into the tree's points. A negative answer from kthNeighbor becomes an error
// here, so callers can use the result as a subscript.
inline int kthOrFail(ANNkd_tree* tree, int k, double* q) {
    const int m = kthNeighbor(tree, k, q);
    if (m < 0) {
        throw std::invalid_argument(
            "Fewer than k neighbours at a positive distance. Please use a smaller k or "
            "run the program with safety check.");
    }
    return m;
}

// Needs a count of at least 1, as digamma has a pole at 0; miDiff therefore raises zero counts to
// 1.
inline double psi(int count) { return boost::math::digamma(static_cast<double>(count)); }

inline double miDiff(int nPts, int k, int embedding, const SpaceOwner& s,
                     const std::vector<double>& X) {
    if (k < 1) throw std::invalid_argument("k must be at least 1");
    double SA = 0.0, SB = 0.0, SC = 0.0, SD = 0.0;
    // A negative embedding turns into a number near 2^32 here, which puts the start beyond the end
    // of any shorter X, so nothing is counted.
    const std::size_t first = static_cast<std::size_t>(static_cast<unsigned>(embedding));
    for (int i = 0; i < nPts; ++i) {
        const double* u = s.XKYpts[i];
        const Radii d = splitDistance(u, s.XKYpts[kthOrFail(s.XKYtree, k, s.XKYpts[i])],
                                      dimxky);
        const double* u2 = s.XKpts[i];
        const Radii e = splitDistance(u2, s.XKpts[kthOrFail(s.XKtree, k, s.XKpts[i])],
                                      dimxk);
        // Tested for each point before its counts and before the next point's searches, so the
        // first bad point in index order decides which error is thrown.
        if (d.future == 0.0 || e.future == 0.0 || d.rest == 0.0 || e.rest == 0.0) {
            throw std::invalid_argument(
                "There is a problem in the data. Please run the program with safety check.");
        }
        int A = futureCount(X, first, u[0], d.future);
        int C = futureCount(X, first, u2[0], e.future);
        if (A == 0) A = 1;
        if (C == 0) C = 1;
        const double psiA = psi(A);
        const double psiC = psi(C);
        int B = countByDistanceView(s.KYtree, s.KYpts[i], d.rest);
        if (B == 0) B = 1;
        const double psiB = psi(B);
        int D = countByDistance(s.Ktree, s.Kpts[i], e.rest);
        if (D == 0) D = 1;
        const double psiD = psi(D);
        // Four separate sums, added in point order. Floating-point addition rounds, so another
        // order or grouping could change the last bits.
        SA += psiA;
        SB += psiB;
        SC += psiC;
        SD += psiD;
    }
    const double n = static_cast<double>(nPts);
    // Without points this is 0 / 0, so the result is NaN and not an error.
    return (SC + SD) / n - (SA + SB) / n;
}

inline double avgDistance(int nPts, int k, ANNkd_tree* tree, double** pts) {
    if (k < 1) throw std::invalid_argument("k must be at least 1");
    double sum = 0.0;
    // Adds up in index order for the same reason as miDiff, and also gives NaN when nPts is 0.
    for (int i = 0; i < nPts; ++i) sum += findDistanceK(tree, k, pts[i]);
    return sum / static_cast<double>(nPts);
}

inline double correlation(int nPts, const SpaceOwner& s, double r) {
    double sum = 0.0;
    for (int i = 0; i < nPts; ++i) {
        const int a = countByDistance(s.XKYtree, s.XKYpts[i], r);
        const int b = countByDistance(s.KYtree, s.KYpts[i], r);
        const int c = countByDistance(s.XKtree, s.XKpts[i], r);
        const int d = countByDistance(s.Ktree, s.Kpts[i], r);
        // A point skipped here adds nothing to the sum but still counts in the divisor nPts.
        if (a == 0) continue;
        // Converted before multiplying, since a product of two counts can exceed an int: 50000 *
        // 50000 is 2.5e9. With d = 8, a = 2, c = 4 and b = 2 the term is log2(16 / 8) = 1.
        const double num = static_cast<double>(d) * static_cast<double>(a);
        const double den = static_cast<double>(c) * static_cast<double>(b);
        sum += std::log2(num / den);
    }
    return sum / static_cast<double>(nPts);
}

inline bool samePoint(const double* p, const double* q, int dim) {
    for (int c = 0; c < dim; ++c) {
        // A NaN equals nothing, itself included, so a point with a NaN has no duplicate, while 0.0
        // and -0.0 count as equal.
        if (!(p[c] == q[c])) return false;
    }
    return true;
}

// Returns the message the check gives, or "" when it finds nothing.
inline const char* safetyCheck(const std::vector<double>& X, int embedding, const SpaceOwner& s,
                               int nPts) {
    const struct {
        double** pts;
        int dim;
        const char* message;
    } spaces[] = {
        {s.XKYpts, dimxky, "Points with same coordinates in the XKY tree (add noise)."},
        {s.KYpts, dimky, "Points with same coordinates in the KY tree (add noise)."},
        {s.XKpts, dimxk, "Points with same coordinates in the XK tree (add noise)."},
        {s.Kpts, dimk, "Points with same coordinates in the K tree (add noise)."},
    };
    // Pairs form the outer loop and spaces the inner one, so the first coinciding pair decides. If
    // points 0 and 1 share only K, the K message wins even when points 0 and 2 agree in XKY.
    for (int i = 0; i < nPts; ++i) {
        for (int j = i + 1; j < nPts; ++j) {
            for (const auto& space : spaces) {
                if (samePoint(space.pts[i], space.pts[j], space.dim)) return space.message;
            }
        }
    }
    // Reached only when no pair coincides, and independent of nPts. Values before index embedding
    // are ignored: X = 2, 2 with embedding 1 leaves just X[1] and passes.
    for (std::size_t a = static_cast<std::size_t>(embedding); a < X.size(); ++a) {
        for (std::size_t b = a + 1; b < X.size(); ++b) {
            if (X[a] == X[b]) return "Points with same coordinates in the X tree (add noise).";
        }
    }
    return "";
}

}  // namespace plain

#endif
