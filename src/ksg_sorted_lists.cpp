// KsgSortedTarget (ksg_sorted_lists.h): the sorted neighbour lists of a
// target and the counts of sources on them.
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Code for registers of four doubles beside the baseline, chosen at run time,
// where the compiler can build it without the flags for them (and unless
// ORVANE_NO_WIDE_REGISTERS asks for the baseline alone, as a test of it does).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(__AVX2__) && \
    !defined(ORVANE_NO_WIDE_REGISTERS)
#define ORVANE_WIDE_REGISTERS 1
#include <immintrin.h>
#endif

#include "ann/ann.h"
#include "ann/key_windows.h"
#include "ann/max_norm.h"
#include "ann/smallest_distances.h"
#include "ann/with_dimension.h"
#include "interrupts.h"
#include "ksg.h"
#include "ksg_sorted_lists.h"
#include "parallel_pass.h"

namespace {

// The lists take 20 bytes for each ordered pair of points: kept to 128 MiB
// (some 2,600 points), which also keeps an index within 16 bits.
constexpr std::size_t kSortedBytes = std::size_t{128} << 20;
constexpr std::size_t kSortedBytesPerPair = 2 * (sizeof(double) + sizeof(std::uint16_t));

// Asks for the first lines of a later point's lists while the present one is
// walked: the lists are too long for the caches, and each walk starts at a
// line not yet read, which the hardware cannot foresee.
constexpr std::size_t kAhead = 2;  // points
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// The max-norm distance of points i and j in the source past, at s[c * n + i]
// (c the coordinate); Dim 0 for any number of coordinates.
template <int Dim>
inline double sourceDistance(const double* s, std::size_t n, int dim, std::size_t i,
                             std::size_t j) {
    const int d = Dim > 0 ? Dim : dim;
    double dist = 0;
    for (int c = 0; c < d; ++c) {
        const double* v = s + static_cast<std::size_t>(c) * n;
        dist = annNormAdd(dist, annNormTerm(v[i] - v[j]));
    }
    return dist;
}

// The first place in [0, len) where pred fails, pred holding on a prefix.
// Written so that each step is a conditional move: the steps of a search go
// either way at random, and mispredicted branches cost more than the search.
template <class Pred>
inline std::size_t firstFailing(const double* v, std::size_t len, Pred pred) {
    if (len == 0) return 0;
    std::size_t lo = 0;
    while (len > 1) {
        const std::size_t half = len / 2;
        lo = pred(v[lo + half - 1]) ? lo + half : lo;
        len -= half;
    }
    return lo + (pred(v[lo]) ? 1 : 0);
}

// The runs [from[l], to[l]) of the sorted values v[0, n) within eps[l] of zi
// (eps[l] > 0 for the runs that are used, zi among the values), for L radii
// at once: the two ends of every run searched in one loop, the 2 L steps of
// a halving independent of each other, each a conditional move as in
// firstFailing. Below a run: values under zi and at least eps away; in or
// below it: values up to zi, and those above it closer than eps.
template <int L>
inline void runsOf(const double* v, std::size_t n, double zi, const double* eps,
                   std::size_t* from, std::size_t* to) {
    std::size_t lo[L], hi[L];
    for (int l = 0; l < L; ++l) lo[l] = hi[l] = 0;
    std::size_t len = n;
    while (len > 1) {
        const std::size_t half = len / 2;
        for (int l = 0; l < L; ++l) {
            const double below = v[lo[l] + half - 1], upTo = v[hi[l] + half - 1];
            lo[l] = below < zi && !(annNormTerm(zi - below) < eps[l]) ? lo[l] + half : lo[l];
            hi[l] = !(upTo > zi) || annNormTerm(zi - upTo) < eps[l] ? hi[l] + half : hi[l];
        }
        len -= half;
    }
    for (int l = 0; l < L; ++l) {
        const double below = v[lo[l]], upTo = v[hi[l]];
        from[l] = lo[l] + (below < zi && !(annNormTerm(zi - below) < eps[l]) ? 1 : 0);
        to[l] = hi[l] + (!(upTo > zi) || annNormTerm(zi - upTo) < eps[l] ? 1 : 0);
    }
}

// The number of values in v[0, len) below eps, one place per value: for the
// short walked prefix of a list this costs less than a search.
inline int countBelow(const double* v, std::size_t len, double eps) {
    if (len > 64) {
        return static_cast<int>(firstFailing(v, len, [eps](double d) { return d < eps; }));
    }
    int c = 0;
    for (std::size_t q = 0; q < len; ++q) c += v[q] < eps;
    return c;
}

#if defined(ORVANE_WIDE_REGISTERS)
// Whether the processor has the registers of four doubles (AVX2), asked once.
inline bool haveWideRegisters() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

// closerInRun's count over the blocks of four points from p on, p moved past
// them: the same operations, four points at a time.
template <int Dim>
__attribute__((target("avx2"))) std::int64_t closerInBlocksOfFour(
    const double* v, std::size_t n, int dim, std::size_t len, const double* si, double eps,
    std::size_t& p) {
    const __m256d e = _mm256_set1_pd(eps);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    __m256i count = _mm256_setzero_si256();
    for (; p + 4 <= len; p += 4) {
        __m256d dist = _mm256_setzero_pd();
        for (int k = 0; k < (Dim > 0 ? Dim : dim); ++k) {
            const __m256d x = _mm256_loadu_pd(v + static_cast<std::size_t>(k) * n + p);
            const __m256d term = _mm256_and_pd(_mm256_sub_pd(_mm256_set1_pd(si[k]), x), magnitude);
            dist = _mm256_max_pd(dist, term);
        }
        count = _mm256_sub_epi64(count, _mm256_castpd_si256(_mm256_cmp_pd(dist, e, _CMP_LT_OQ)));
    }
    std::int64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), count);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}
#endif

// The number of p in [0, len) with the source distance of point i from v's
// point p below eps, where v holds dim arrays of n values, and si point i's
// dim coordinates. The run of a Z of one coordinate is often some hundreds of
// points long: four or two at a time in vector registers where the processor
// has them (the same subtractions, absolute values, maxima and comparisons,
// none of which rounds differently in a register).
template <int Dim>
inline int closerInRun(const double* v, std::size_t n, int dimAny, std::size_t len,
                       const double* si, double eps) {
    const int dim = Dim > 0 ? Dim : dimAny;
    std::size_t p = 0;
    std::int64_t c = 0;
#if defined(ORVANE_WIDE_REGISTERS)
    if (haveWideRegisters()) c = closerInBlocksOfFour<Dim>(v, n, dim, len, si, eps, p);
#endif
#if defined(__SSE2__)
    const __m128d e = _mm_set1_pd(eps);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    __m128i count = _mm_setzero_si128();
    for (; p + 2 <= len; p += 2) {
        __m128d dist = _mm_setzero_pd();
        for (int k = 0; k < dim; ++k) {
            const __m128d x = _mm_loadu_pd(v + static_cast<std::size_t>(k) * n + p);
            const __m128d term = _mm_and_pd(_mm_sub_pd(_mm_set1_pd(si[k]), x), magnitude);
            dist = _mm_max_pd(dist, term);
        }
        // A lane that holds is all ones: -1 as an integer.
        count = _mm_sub_epi64(count, _mm_castpd_si128(_mm_cmplt_pd(dist, e)));
    }
    std::int64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), count);
    c += lanes[0] + lanes[1];
#endif
    for (; p < len; ++p) {
        double dist = 0;
        for (int k = 0; k < dim; ++k) {
            dist = annNormAdd(dist, annNormTerm(si[k] - v[static_cast<std::size_t>(k) * n + p]));
        }
        c += dist < eps;
    }
    return static_cast<int>(c);
}

// The points of `points` in the order of their distances dist[j] (none
// negative, so that their bits order as integers do), into outDist and
// outPoint. Keys are the distances' bits with the lowest 16 replaced by the
// point, sorted by their upper six bytes a byte at a time, least significant
// first (a byte that all keys share costs no pass: the exponents' mostly);
// one pass of insertion then puts right the few whose distances differ only in
// the bits replaced. A row of a thousand takes a fraction of a comparison
// sort's time.
void sortByDistance(const double* dist, const std::vector<std::uint16_t>& points,
                    std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& spare,
                    double* outDist, std::uint16_t* outPoint) {
    constexpr std::uint64_t kLow = 0xFFFF;
    constexpr int kBytes = 6;
    const std::size_t count = points.size();
    keys.resize(count);
    spare.resize(count);
    std::size_t histogram[kBytes][256] = {};
    for (std::size_t m = 0; m < count; ++m) {
        const std::uint16_t j = points[m];
        std::uint64_t b;
        std::memcpy(&b, &dist[j], sizeof b);
        b = (b & ~kLow) | j;
        keys[m] = b;
        for (int byte = 0; byte < kBytes; ++byte) ++histogram[byte][(b >> (16 + 8 * byte)) & 0xFF];
    }
    for (int byte = 0; byte < kBytes; ++byte) {
        std::size_t* h = histogram[byte];
        const int shift = 16 + 8 * byte;
        if (count == 0 || h[(keys[0] >> shift) & 0xFF] == count) continue;
        std::size_t at = 0;
        for (int v = 0; v < 256; ++v) {
            const std::size_t c = h[v];
            h[v] = at;
            at += c;
        }
        for (std::size_t m = 0; m < count; ++m) spare[h[(keys[m] >> shift) & 0xFF]++] = keys[m];
        keys.swap(spare);
    }
    for (std::size_t m = 0; m < count; ++m) {
        const std::uint16_t j = static_cast<std::uint16_t>(keys[m] & kLow);
        const double d = dist[j];
        std::size_t p = m;
        for (; p > 0 && outDist[p - 1] > d; --p) {
            outDist[p] = outDist[p - 1];
            outPoint[p] = outPoint[p - 1];
        }
        outDist[p] = d;
        outPoint[p] = j;
    }
}

}  // namespace

// The walk of the fz order from point i for kSourcesAtOnce sources together
// (see counts), their source pasts interleaved in `together`: coordinate c of
// point j of source l at together[(c * n + j) * kSourcesAtOnce + l]. Each
// one's k-th joint distance goes into kth, the end of the walk into m (the
// same for all). The k places of each source are kept as
// SmallestDistances<K>::merge keeps them, with the same operations, the
// sources side by side in the lanes of registers. The values are never NaN
// and no zero is negative (absolute values of finite differences), so the
// registers' maxima and minima are annNormAdd's and std::min's, bit for bit.
namespace {

constexpr int kLanes = KsgSortedTarget::kSourcesAtOnce;

#if defined(ORVANE_WIDE_REGISTERS)
// The larger of d and the max-norm distances from point i to point j in the
// four sources' interleaved pasts (together), lane by lane.
template <int Dim>
__attribute__((target("avx2"))) inline __m256d widerDistances(
    __m256d d, const double* together, std::size_t n, int dim, std::size_t i, std::size_t j) {
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    __m256d x = d;
    for (int c = 0; c < (Dim > 0 ? Dim : dim); ++c) {
        const double* at = together + static_cast<std::size_t>(c) * n * kLanes;
        const __m256d own = _mm256_loadu_pd(at + i * kLanes);
        const __m256d other = _mm256_loadu_pd(at + j * kLanes);
        x = _mm256_max_pd(x, _mm256_and_pd(_mm256_sub_pd(own, other), magnitude));
    }
    return x;
}

template <int Dim, int K>
__attribute__((target("avx2"))) void walkWide(const double* fzDist, const std::uint16_t* fzPoint,
                                              const double* together, std::size_t n, int dim,
                                              std::size_t i, std::size_t b, std::size_t e,
                                              double* kth, std::size_t& m) {
    static_assert(kLanes == 4, "one register of four sources");
    __m256d best[K];
    for (int p = 0; p < K; ++p) best[p] = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    for (m = b; m < e; ++m) {
        const __m256d d = _mm256_set1_pd(fzDist[m]);
        if (_mm256_movemask_pd(_mm256_cmp_pd(d, best[K - 1], _CMP_LT_OQ)) == 0) break;
        const std::size_t j = fzPoint[m];
        const __m256d x = widerDistances<Dim>(d, together, n, dim, i, j);
        for (int p = K - 1; p > 0; --p) {
            best[p] = _mm256_min_pd(best[p], _mm256_max_pd(best[p - 1], x));
        }
        best[0] = _mm256_min_pd(best[0], x);
    }
    _mm256_storeu_pd(kth, best[K - 1]);
}
#endif

#if defined(ORVANE_WIDE_REGISTERS)
// After walkTogether, the counts of its kSourcesAtOnce sources at once: of
// the walked fz distances [b, m) below each one's k-th distance eps (beyond
// m every fz distance is at least eps), and, where Z has more than one
// coordinate (withZ), of the z order's prefix below eps (z) and of the points
// in it whose source distance is below eps too (sz). A point counts in sz
// where the larger of its z and source distances is below eps: the same
// points (no value is NaN). The prefix of a source with no eps above 0 is
// empty, as no distance is below 0.
template <int Dim>
__attribute__((target("avx2"))) void countsWide(
    const double* fzDist, std::size_t b, std::size_t m, bool withZ, const double* zDist,
    const std::uint16_t* zPoint, std::size_t e, const double* together, std::size_t n, int dim,
    std::size_t i, const double* kth, int* nFz, int* nZ, int* nSz) {
    const __m256d eps = _mm256_loadu_pd(kth);
    __m256i fz = _mm256_setzero_si256();
    for (std::size_t q = b; q < m; ++q) {
        fz = _mm256_sub_epi64(fz, _mm256_castpd_si256(
                                      _mm256_cmp_pd(_mm256_set1_pd(fzDist[q]), eps, _CMP_LT_OQ)));
    }
    std::int64_t out[kLanes];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), fz);
    for (int l = 0; l < kLanes; ++l) nFz[l] = static_cast<int>(out[l]);
    if (!withZ) return;
    const double widest = std::max(std::max(kth[0], kth[1]), std::max(kth[2], kth[3]));
    __m256i z = _mm256_setzero_si256(), sz = _mm256_setzero_si256();
    for (std::size_t q = b; q < e && zDist[q] < widest; ++q) {
        const __m256d d = _mm256_set1_pd(zDist[q]);
        const std::size_t j = zPoint[q];
        const __m256d x = widerDistances<Dim>(d, together, n, dim, i, j);
        z = _mm256_sub_epi64(z, _mm256_castpd_si256(_mm256_cmp_pd(d, eps, _CMP_LT_OQ)));
        sz = _mm256_sub_epi64(sz, _mm256_castpd_si256(_mm256_cmp_pd(x, eps, _CMP_LT_OQ)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), z);
    for (int l = 0; l < kLanes; ++l) nZ[l] = static_cast<int>(out[l]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), sz);
    for (int l = 0; l < kLanes; ++l) nSz[l] = static_cast<int>(out[l]);
}
#endif

// Where there are vector registers; elsewhere each source walks alone, one
// after another, which costs less than a walk of four without registers.
#if defined(__SSE2__)
constexpr bool kWalkTogether = true;
template <int Dim, int K>
void walkTogether(const double* fzDist, const std::uint16_t* fzPoint, const double* together,
                  std::size_t n, int dim, std::size_t i, std::size_t b, std::size_t e,
                  double* kth, std::size_t& m) {
#if defined(ORVANE_WIDE_REGISTERS)
    if (haveWideRegisters()) {
        return walkWide<Dim, K>(fzDist, fzPoint, together, n, dim, i, b, e, kth, m);
    }
#endif
    const int d0 = Dim > 0 ? Dim : dim;
    // Two sources to a register.
    static_assert(kLanes == 4, "two registers of two sources");
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    __m128d best[K][2];
    for (int p = 0; p < K; ++p) {
        best[p][0] = best[p][1] = _mm_set1_pd(std::numeric_limits<double>::infinity());
    }
    for (m = b; m < e; ++m) {
        const __m128d d = _mm_set1_pd(fzDist[m]);
        if ((_mm_movemask_pd(_mm_cmplt_pd(d, best[K - 1][0])) |
             _mm_movemask_pd(_mm_cmplt_pd(d, best[K - 1][1]))) == 0) {
            break;
        }
        const std::size_t j = fzPoint[m];
        __m128d x[2] = {d, d};
        for (int c = 0; c < d0; ++c) {
            const double* at = together + static_cast<std::size_t>(c) * n * kLanes;
            for (int h = 0; h < 2; ++h) {
                const __m128d own = _mm_loadu_pd(at + i * kLanes + 2 * h);
                const __m128d other = _mm_loadu_pd(at + j * kLanes + 2 * h);
                x[h] = _mm_max_pd(x[h], _mm_and_pd(_mm_sub_pd(own, other), magnitude));
            }
        }
        for (int h = 0; h < 2; ++h) {
            for (int p = K - 1; p > 0; --p) {
                best[p][h] = _mm_min_pd(best[p][h], _mm_max_pd(best[p - 1][h], x[h]));
            }
            best[0][h] = _mm_min_pd(best[0][h], x[h]);
        }
    }
    _mm_storeu_pd(kth, best[K - 1][0]);
    _mm_storeu_pd(kth + 2, best[K - 1][1]);
}
#else
constexpr bool kWalkTogether = false;
template <int Dim, int K>
void walkTogether(const double* fzDist, const std::uint16_t* fzPoint, const double* together,
                  std::size_t n, int dim, std::size_t i, std::size_t b, std::size_t e,
                  double* kth, std::size_t& m);  // never called
#endif

}  // namespace

// The counts of the points [first, last) for one source: s as above, and
// (for a Z of one coordinate) byZ the same in the order of zOrder_. K is k
// where it is small (the k smallest distances then stay in registers), 0 for
// any k.
template <int Dim, int K>
void KsgSortedTarget::counts(const Lane* lanes, int laneCount, const double* together,
                             int dim, int kAny, std::size_t first, std::size_t last) const {
    const int k = K > 0 ? K : kAny;
    SmallestDistances<K> best(k);
    const std::size_t n = static_cast<std::size_t>(n_);
    const double* fzDist = fzDist_.data();
    const std::uint16_t* fzPoint = fzPoint_.data();
    const double* zDist = zDist_.data();
    const std::uint16_t* zPoint = zPoint_.data();
    const double* zs = zSorted_.data();
    const bool oneZ = !zSorted_.empty();
    std::vector<double> si(static_cast<std::size_t>(std::max(dim, 1)));
    for (std::size_t i = first; i < last; ++i) {
        const std::size_t b = start_[i], e = start_[i + 1];
        // As ksgCheck checks.
        if (e - b < static_cast<std::size_t>(k)) throw std::invalid_argument(kTooFewNeighbours);
        if (i + kAhead < n) {
            const std::size_t next = start_[i + kAhead];
            for (int line = 0; line < 4; ++line) prefetch(fzDist + next + 8 * line);
            prefetch(fzPoint + next);
            if (!oneZ) {
                for (int line = 0; line < 4; ++line) prefetch(zDist + next + 8 * line);
                prefetch(zPoint + next);
                prefetch(zPoint + next + 32);
            }
        }
        // The k smallest joint distances of point i for each source (infinite
        // until k are seen); the joint distance of j is the larger of its fz
        // and source distances. Every later point of the fz order is at least
        // its fz distance d away in the joint space, so a source's walk ends
        // at the first d not below its k-th distance.
        double kth[kSourcesAtOnce];
        std::size_t walked[kSourcesAtOnce];
        // Whether the fz counts, and the z and sz counts of a Z of more than
        // one coordinate, are already in these for all the sources.
        bool counted = false;
        int wideFz[kSourcesAtOnce], wideZ[kSourcesAtOnce], wideSz[kSourcesAtOnce];
        if constexpr (K > 0 && kWalkTogether) {
            // The sources walk side by side, each merging every distance in
            // without a branch, until none has a k-th distance above d. A
            // source that would have stopped earlier merges only distances
            // at or beyond its k-th, which change none of its values; and
            // beyond its own end every fz distance is at least its k-th, so
            // the counts below are those of its own walk.
            std::size_t m = b;
            walkTogether<Dim, K>(fzDist, fzPoint, together, n, dim, i, b, e, kth, m);
            for (int l = 0; l < laneCount; ++l) walked[l] = m;
#if defined(ORVANE_WIDE_REGISTERS)
            if (haveWideRegisters()) {
                // Missing lanes repeat the last.
                for (int l = laneCount; l < kSourcesAtOnce; ++l) kth[l] = kth[laneCount - 1];
                countsWide<Dim>(fzDist, b, m, !oneZ, zDist, zPoint, e, together, n, dim, i, kth,
                                wideFz, wideZ, wideSz);
                counted = true;
            }
#endif
        } else {
            for (int l = 0; l < laneCount; ++l) {
                const double* s = lanes[l].s;
                best.fill();
                std::size_t m = b;
                for (; m < e; ++m) {
                    const double d = fzDist[m];
                    if (!(d < best.kth())) break;
                    best.merge(annNormAdd(d, sourceDistance<Dim>(s, n, dim, i, fzPoint[m])));
                }
                kth[l] = best.kth();
                walked[l] = m;
            }
        }
        // In one coordinate the points closer than eps in z are a run of the
        // sorted values, i's own among them (the distance to each side grows
        // with the distance in the order, rounded or not): the runs of all
        // the sources searched together (missing lanes repeat the last).
        std::size_t runFrom[kSourcesAtOnce], runTo[kSourcesAtOnce];
        if (oneZ && n > 0) {
            double radii[kSourcesAtOnce];
            for (int l = 0; l < kSourcesAtOnce; ++l) radii[l] = kth[std::min(l, laneCount - 1)];
            runsOf<kSourcesAtOnce>(zs, n, zValue_[i], radii, runFrom, runTo);
        }
        // Point i of each source in turn, on the lists the walk has brought
        // into the cache.
        for (int l = 0; l < laneCount; ++l) {
            const double* s = lanes[l].s;
            for (int c = 0; c < dim; ++c) si[c] = s[static_cast<std::size_t>(c) * n + i];
            const std::size_t m = walked[l];
            // Infinite only where the k-th distance is (coordinates far apart
            // enough), and then every point to the end of the list was seen.
            const double eps = kth[l];
            // Beyond m every fz distance is at least eps.
            lanes[l].nFz[i] = counted ? wideFz[l] : countBelow(fzDist + b, m - b, eps);
            int z = 0, sz = 0;
            if (counted && !oneZ) {
                z = wideZ[l];
                sz = wideSz[l];
            } else if (!(eps > 0)) {
                // No distance is below 0.
            } else if (oneZ) {
                // The run, less the points of the window in it.
                const double zi = zValue_[i];
                const std::size_t from = runFrom[l], to = runTo[l];
                z = static_cast<int>(to - from);
                sz = closerInRun<Dim>(lanes[l].byZ + from, n, dim, to - from, si.data(), eps);
                windows_.forEach(static_cast<int>(i), [&](int j) {
                    if (!(annNormTerm(zi - zValue_[j]) < eps)) return;
                    --z;
                    sz -= sourceDistance<Dim>(s, n, dim, i, static_cast<std::size_t>(j)) < eps;
                });
            } else {
                std::size_t q = b;
                for (; q < e && zDist[q] < eps; ++q) {
                    sz += sourceDistance<Dim>(s, n, dim, i, zPoint[q]) < eps;
                }
                z = static_cast<int>(q - b);
            }
            lanes[l].nZ[i] = z;
            lanes[l].nSz[i] = sz;
        }
    }
}

bool KsgSortedTarget::fits(int nPts) {
    if (nPts < 1 || nPts > 65536) return false;
    const std::size_t n = static_cast<std::size_t>(nPts);
    return n * (n - 1) <= kSortedBytes / kSortedBytesPerPair;
}

KsgSortedTarget::KsgSortedTarget(const KsgInput& in)
    : n_(in.nPts),
      key_(in.key != nullptr ? std::vector<std::int64_t>(in.key, in.key + in.nPts)
                             : std::vector<std::int64_t>()),
      windows_(in.key != nullptr ? key_.data() : nullptr, in.nPts, in.theiler) {
    if (!fits(n_)) throw std::invalid_argument("too many points for the sorted neighbour lists");
    const std::size_t n = static_cast<std::size_t>(n_);
    start_.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        start_[i + 1] =
            start_[i] + (n - static_cast<std::size_t>(windows_.size(static_cast<int>(i))));
    }
    const std::size_t total = start_[n];
    const bool oneZ = in.zDim == 1;
    fzDist_.resize(total);
    fzPoint_.resize(total);
    if (oneZ) {
        zValue_.resize(n);
        zOrder_.resize(n);
        for (std::size_t i = 0; i < n; ++i) zValue_[i] = in.z[i][0];
        for (std::size_t i = 0; i < n; ++i) zOrder_[i] = static_cast<std::uint16_t>(i);
        std::sort(zOrder_.begin(), zOrder_.end(),
                  [&](std::uint16_t a, std::uint16_t b) { return zValue_[a] < zValue_[b]; });
        zSorted_.resize(n);
        for (std::size_t p = 0; p < n; ++p) zSorted_[p] = zValue_[zOrder_[p]];
    } else {
        zDist_.resize(total);
        zPoint_.resize(total);
    }
    // A few dozen rows between polls: each row sorts the distances to all the
    // points, twice.
    parallelPass(n, 64, in.threads, [&](std::size_t first, std::size_t last, int) {
        std::vector<double> fz(n), z(oneZ ? 0 : n);
        std::vector<std::uint16_t> outside;
        std::vector<std::uint64_t> keys, spare;
        outside.reserve(n);
        for (std::size_t i = first; i < last; ++i) {
            outside.clear();
            const std::int64_t own = windows_.keyOf(static_cast<int>(i));
            for (std::size_t j = 0; j < n; ++j) {
                if (windows_.near(windows_.keyOf(static_cast<int>(j)), own)) continue;
                outside.push_back(static_cast<std::uint16_t>(j));
                fz[j] = annMaxNormDistance(in.fz[i], in.fz[j], in.fzDim);
                if (!oneZ) z[j] = annMaxNormDistance(in.z[i], in.z[j], in.zDim);
            }
            const std::size_t b = start_[i];
            sortByDistance(fz.data(), outside, keys, spare, &fzDist_[b], &fzPoint_[b]);
            if (!oneZ) sortByDistance(z.data(), outside, keys, spare, &zDist_[b], &zPoint_[b]);
        }
    });
}

// The pass for a source past of dim coordinates and this k, each fixed at
// compile time where it is small.
KsgSortedTarget::Pass KsgSortedTarget::passFor(int dim, int k) {
    Pass pass = nullptr;
    withDimension<3>(dim, [&](auto d) {
        withDimension<8>(k, [&](auto kk) { pass = &KsgSortedTarget::counts<d(), kk()>; });
    });
    return pass;
}

double KsgSortedTarget::estimate(double* const* source, int sourceDim, int k,
                                 std::vector<double>* local, int threads) const {
    std::vector<std::vector<double>> values;
    const double e = estimate({source}, sourceDim, k, local != nullptr ? &values : nullptr,
                              threads)[0];
    if (local != nullptr) *local = std::move(values[0]);
    return e;
}

std::vector<double> KsgSortedTarget::estimate(const std::vector<double* const*>& sources,
                                              int sourceDim, int k,
                                              std::vector<std::vector<double>>* local,
                                              int threads) const {
    if (k < 1) throw std::invalid_argument("k must be at least 1");
    const std::size_t n = static_cast<std::size_t>(n_);
    const int dim = std::max(sourceDim, 0);
    const std::size_t size = n * static_cast<std::size_t>(dim);
    const std::size_t count = sources.size();
    std::vector<double> out(count);
    if (local != nullptr) local->assign(count, {});
    // Many ranges where several threads share the points, one poll interval
    // where one thread has them all.
    const std::size_t range = threads > 1 ? 64 : kPollInterval;
    const Pass pass = passFor(dim, k);
    for (std::size_t at = 0; at < count; at += kSourcesAtOnce) {
        const int lanes = static_cast<int>(std::min<std::size_t>(kSourcesAtOnce, count - at));
        std::vector<double> s(size * lanes), byZ(zOrder_.empty() ? 0 : size * lanes);
        std::vector<int> counts(3 * n * lanes);
        Lane lane[kSourcesAtOnce];
        for (int l = 0; l < lanes; ++l) {
            double* const* source = sources[at + static_cast<std::size_t>(l)];
            double* own = &s[size * l];
            for (int c = 0; c < dim; ++c) {
                double* to = own + static_cast<std::size_t>(c) * n;
                for (std::size_t i = 0; i < n; ++i) to[i] = source[i][c];
                if (!byZ.empty()) {
                    double* z = &byZ[size * l + static_cast<std::size_t>(c) * n];
                    for (std::size_t p = 0; p < n; ++p) z[p] = to[zOrder_[p]];
                }
            }
            int* c = &counts[3 * n * l];
            lane[l] = {own, byZ.empty() ? nullptr : &byZ[size * l], c, c + n, c + 2 * n};
        }
        std::vector<double> together(size * kSourcesAtOnce);
        for (int l = 0; l < kSourcesAtOnce; ++l) {
            const double* own = &s[size * static_cast<std::size_t>(std::min(l, lanes - 1))];
            for (std::size_t v = 0; v < size; ++v) together[v * kSourcesAtOnce + l] = own[v];
        }
        parallelPass(n, range, threads, [&](std::size_t first, std::size_t last, int) {
            (this->*pass)(lane, lanes, together.data(), dim, k, first, last);
        });
        for (int l = 0; l < lanes; ++l) {
            const std::size_t q = at + static_cast<std::size_t>(l);
            const int* c = &counts[3 * n * l];
            out[q] = ksgEstimateOfCounts(k, std::vector<int>(c, c + n),
                                         std::vector<int>(c + n, c + 2 * n),
                                         std::vector<int>(c + 2 * n, c + 3 * n),
                                         local != nullptr ? &(*local)[q] : nullptr);
        }
    }
    return out;
}
