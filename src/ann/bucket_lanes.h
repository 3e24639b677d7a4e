// The bucket tree's inner loops: distances of a bucket's points two at a time
// (the lanes of a vector), the counts of a bucket within a radius, and the test
// of a box against a query. Private to the bucket tree's queries.
#ifndef ORVANE_ANN_BUCKET_LANES_H
#define ORVANE_ANN_BUCKET_LANES_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "with_dimension.h"

namespace bucket_lanes {

// Two points at a time, as the lanes of a vector of the compiler's own, the
// width of one SIMD register on every common target (SSE2, NEON). Each lane
// does the very operations of the one-point loop.
using Lanes = double __attribute__((vector_size(2 * sizeof(double))));
using LaneBits = std::int64_t __attribute__((vector_size(2 * sizeof(double))));
constexpr int kLanes = 2;

// |x| lane by lane: the sign bit cleared, as std::fabs does.
inline Lanes magnitude(Lanes x) {
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(x) & ~(LaneBits{} + INT64_MIN));
}

// The distances of the points t and t + 1 of a bucket of len points (its columns
// from cols) from q: over finite coordinates the early-exit distance of the
// searches is within r exactly when the largest coordinate difference is, so
// the largest is taken without branches.
template <int Dim>
inline void distancesAt(const double* q, const double* cols, std::size_t len, std::size_t t,
                        int dim, Lanes& m) {
    const int d = Dim > 0 ? Dim : dim;
    m = Lanes{};
#pragma GCC unroll 8
    for (int j = 0; j < d; ++j) {
        Lanes p;
        std::memcpy(&p, cols + static_cast<std::size_t>(j) * len + t, sizeof p);
        const Lanes a = magnitude(q[j] - p);
        m = m > a ? m : a;
    }
}

// One point's distance, the same way.
template <int Dim>
inline double distanceAt(const double* q, const double* cols, std::size_t len, std::size_t t,
                         int dim) {
    const int d = Dim > 0 ? Dim : dim;
    double m = 0;
#pragma GCC unroll 8
    for (int j = 0; j < d; ++j) {
        const double v = std::fabs(q[j] - cols[static_cast<std::size_t>(j) * len + t]);
        m = m > v ? m : v;
    }
    return m;
}

// at += v; Shared: as one relaxed atomic add, for counts that several threads
// add to at once. The sum of integers is the same in any order, so the result
// does not depend on which thread adds first.
template <bool Shared>
inline void addTo(int& at, int v) {
    if constexpr (Shared) {
        __atomic_fetch_add(&at, v, __ATOMIC_RELAXED);
    } else {
        at += v;
    }
}

// Points from to len - 1 of a bucket of len points (its columns from cols) at a
// distance in (0, r] from q; with Mark, hit[t] also gains 1 for each such point t
// (atomically with Shared, and only where it is near: most are not).
// With the dimension fixed at compile time the loops unroll.
template <int Dim, bool Mark = false, bool Shared = false>
inline int countNear(const double* q, const double* cols, int len, int from, double r, int dim,
                     int* hit = nullptr) {
    const std::size_t n = static_cast<std::size_t>(len);
    std::size_t t = static_cast<std::size_t>(from);
    LaneBits found = {};
    for (; t + kLanes <= n; t += kLanes) {
        Lanes m;
        distancesAt<Dim>(q, cols, n, t, dim, m);
        const LaneBits near = (m <= r) & (m != 0);  // -1 where near
        found -= near;
        if constexpr (Mark && Shared) {
            for (int l = 0; l < kLanes; ++l) {
                if (near[l] != 0) addTo<true>(hit[t + l], 1);
            }
        } else if constexpr (Mark) {
            for (int l = 0; l < kLanes; ++l) hit[t + l] -= static_cast<int>(near[l]);
        }
    }
    int total = static_cast<int>(found[0] + found[1]);
    for (; t < n; ++t) {
        const double m = distanceAt<Dim>(q, cols, n, t, dim);
        const int near = (m <= r) & (m != 0);
        if constexpr (Mark && Shared) {
            if (near != 0) addTo<true>(hit[t], 1);
        } else if constexpr (Mark) {
            hit[t] += near;
        }
        total += near;
    }
    return total;
}

// Points of a bucket of len points (its columns from cols) at a distance
// strictly below r from q, zero distances included.
template <int Dim>
inline int countCloser(const double* q, const double* cols, int len, double r, int dim) {
    const std::size_t n = static_cast<std::size_t>(len);
    std::size_t t = 0;
    LaneBits found = {};
    for (; t + kLanes <= n; t += kLanes) {
        Lanes m;
        distancesAt<Dim>(q, cols, n, t, dim, m);
        found -= m < r;  // -1 where closer
    }
    int total = static_cast<int>(found[0] + found[1]);
    for (; t < n; ++t) total += distanceAt<Dim>(q, cols, n, t, dim) < r;
    return total;
}

// countNear over slots standing for copies: slot t for copiesFrom[t + 1] -
// copiesFrom[t] points. Each near slot adds its copies to the count and weight
// to hit[t] (hit may be null; atomically with Shared). Only data of few values
// come here, so the plain loop does.
template <int Dim, bool Shared = false>
inline int countNearWeighted(const double* q, const double* cols, int len, int from, double r,
                             int dim, const int* copiesFrom, int weight, int* hit) {
    const std::size_t n = static_cast<std::size_t>(len);
    int total = 0;
    for (std::size_t t = static_cast<std::size_t>(from); t < n; ++t) {
        const double m = distanceAt<Dim>(q, cols, n, t, dim);
        if (m <= r && m != 0) {
            total += copiesFrom[t + 1] - copiesFrom[t];
            if (hit != nullptr) addTo<Shared>(hit[t], weight);
        }
    }
    return total;
}

// How a box [lo, hi] lies around q: the nearest it can be (the largest gap
// along a coordinate), the farthest (the largest distance to a corner), and
// whether q is outside it. These bound the points' own distances exactly,
// since rounded subtraction is monotone. With the dimension fixed, two
// coordinates at a time (the corners are padded to an even count, see
// makeBoxes); the largest of values that are never NaN is the same in any order.
struct BoxSpan {
    double gap = 0;
    double reach = 0;
    bool apart = false;
};

template <int Dim>
inline BoxSpan spanOf(const double* q, const double* lo, std::size_t dim, std::size_t width) {
    BoxSpan b;
    if constexpr (Dim > 0) {
        constexpr std::size_t w = (Dim + 1) / 2 * 2;
        Lanes gap = {}, reach = {};
        LaneBits apart = {};
#pragma GCC unroll 4
        for (std::size_t j = 0; j < w; j += kLanes) {
            Lanes x, l, h;
            std::memcpy(&x, q + j, sizeof x);
            std::memcpy(&l, lo + j, sizeof l);
            std::memcpy(&h, lo + w + j, sizeof h);
            const Lanes toLow = magnitude(x - l), toHigh = magnitude(x - h);
            const LaneBits below = x < l, above = x > h;
            // Below and above exclude each other, since l <= h.
            const Lanes g = reinterpret_cast<Lanes>((reinterpret_cast<LaneBits>(toLow) & below) |
                                                    (reinterpret_cast<LaneBits>(toHigh) & above));
            gap = gap > g ? gap : g;
            const Lanes f = toLow > toHigh ? toLow : toHigh;
            reach = reach > f ? reach : f;
            apart |= below | above;
        }
        b.gap = gap[0] > gap[1] ? gap[0] : gap[1];
        b.reach = reach[0] > reach[1] ? reach[0] : reach[1];
        b.apart = (apart[0] | apart[1]) != 0;
        (void)dim;
        (void)width;
    } else {
        const double* hi = lo + width;
        for (std::size_t j = 0; j < dim; ++j) {
            const double l = lo[j], h = hi[j];
            const double toLow = std::fabs(q[j] - l), toHigh = std::fabs(q[j] - h);
            const bool below = q[j] < l, above = q[j] > h;
            const double g = below ? toLow : (above ? toHigh : 0.0);
            b.gap = b.gap > g ? b.gap : g;
            const double f = toLow > toHigh ? toLow : toHigh;
            b.reach = b.reach > f ? b.reach : f;
            b.apart |= below | above;
        }
    }
    return b;
}

// Room for the query point, in registers where the dimension is fixed.
// With a fixed dimension a last coordinate of 0 follows, for the box test.
template <int Dim>
struct QueryPoint {
    double fixed[Dim + 1] = {};
    std::vector<double> wide;
    double* at;
    explicit QueryPoint(std::size_t d) : wide(Dim > 0 ? 0 : d), at(Dim > 0 ? fixed : wide.data()) {}
};

}  // namespace bucket_lanes

#endif
