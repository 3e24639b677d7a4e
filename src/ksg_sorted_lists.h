// "KSG" for many sources with one target on few points: every point's
// neighbours sorted once, so that a source needs no tree of its own.
#ifndef ORVANE_KSG_SORTED_LISTS_H
#define ORVANE_KSG_SORTED_LISTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ann/key_windows.h"
#include "ksg.h"

// For the estimates of many sources with one target on few points: for every
// point, the other points outside its window sorted by their distance from it
// in fz, and again in z, the distances kept. A source then needs no tree of
// its own. Its k nearest points in the joint space are found by walking the fz
// order, the joint distance being the larger of the fz and the source-past
// distances (the max norm over all the coordinates, the same bits): no later
// point can come closer than its fz distance, so the walk ends once that
// reaches the k-th smallest joint distance seen. The counts strictly closer
// than eps are then a prefix of the fz order and a prefix of the z order, and
// the sz count is taken in the z prefix, the sz distance being the larger of
// the z and the source-past distances. A Z of one coordinate needs no lists:
// the points closer than eps in z are a run of its sorted values. Every
// estimate is ksgEstimate's, bit for bit. The lists take a double and a
// 16-bit index for each ordered pair of points in each of fz and z, so this
// serves only sets that fit(): some thousands of points.
class KsgSortedTarget {
public:
    // Whether the lists of nPts points stay within the memory allowed them
    // (and their indices within 16 bits).
    static bool fits(int nPts);

    // From the fz, z, keys, window and threads of in, which must fit() and
    // have passed ksgCheck for the k of the estimates. Throws Interrupted
    // when asked to stop.
    explicit KsgSortedTarget(const KsgInput& in);

    // ksgEstimate(in, k, local) for an input of this fz, z, keys and window
    // whose source past is source[i][0..sourceDim) at point i, all finite.
    // Throws std::invalid_argument as ksgEstimate does for a point with fewer
    // than k points outside its window, and Interrupted.
    double estimate(double* const* source, int sourceDim, int k, std::vector<double>* local,
                    int threads = 1) const;

    // The sources whose counts one pass over the lists takes together: each
    // point's lists are read from memory once for them all.
    static constexpr int kSourcesAtOnce = 4;

    // The same for several sources (sources[q] as source above): the estimate
    // of each, and (unless local is null) its local values in (*local)[q].
    std::vector<double> estimate(const std::vector<double* const*>& sources, int sourceDim, int k,
                                 std::vector<std::vector<double>>* local = nullptr,
                                 int threads = 1) const;

    int size() const { return n_; }

    KsgSortedTarget(const KsgSortedTarget&) = delete;
    KsgSortedTarget& operator=(const KsgSortedTarget&) = delete;

private:
    // One source of a pass: its source past, one array per coordinate
    // (s[c * n + i]), the same in the order of zOrder_ (for a Z of one
    // coordinate), and its counts.
    struct Lane {
        const double* s;
        const double* byZ;
        int* nFz;
        int* nSz;
        int* nZ;
    };
    // together: the source pasts of the lanes interleaved, coordinate c of
    // point i of lane l at together[(c * n + i) * kSourcesAtOnce + l] (lanes
    // beyond laneCount repeat the last).
    using Pass = void (KsgSortedTarget::*)(const Lane*, int, const double*, int, int,
                                           std::size_t, std::size_t) const;
    template <int Dim, int K>
    void counts(const Lane* lanes, int laneCount, const double* together, int dim, int kAny,
                std::size_t first, std::size_t last) const;
    static Pass passFor(int dim, int k);

    int n_ = 0;
    std::vector<std::int64_t> key_;  // a copy of the keys, which windows_ reads
    ANNkeyWindows windows_;
    std::vector<std::size_t> start_;  // point i's lists at [start_[i], start_[i + 1])
    std::vector<double> fzDist_, zDist_;
    std::vector<std::uint16_t> fzPoint_, zPoint_;
    // For a Z of one coordinate, in place of the z lists: the values of the
    // points, and the points in the order of their values, with those values.
    std::vector<double> zValue_, zSorted_;
    std::vector<std::uint16_t> zOrder_;
};

#endif
