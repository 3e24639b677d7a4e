// "KSG": the transfer entropy as a conditional mutual information, estimated
// by the k-nearest-neighbour method of Kraskov, Stoegbauer and Grassberger
// (their first algorithm) in the form of Frenzel and Pompe. In nats. Plain
// C++, on the bucket trees of the library.
#ifndef ORVANE_KSG_H
#define ORVANE_KSG_H

#include <cstdint>
#include <memory>
#include <vector>

#include "ann/key_windows.h"

// The points of one estimation in four spaces, each point's coordinates from
// pts[i][0] on (borrowed for the call, all finite):
// joint = (future, source past, Z), fz = (future, Z), sz = (source past, Z),
// z = Z, where Z is the target's past and the conditions.
struct KsgInput {
    double** joint; int jointDim;   // coordinate 0 = future
    double** fz; int fzDim;
    double** sz; int szDim;
    double** z; int zDim;           // Z always has at least one coordinate
    int nPts;
    // The time of each point, which the Theiler window compares; may be null,
    // and then a point's index is its time.
    const std::int64_t* key;
    // Points j with |key[j] - key[i]| <= theiler are neither neighbours of
    // point i nor counted for it; point i itself never is. At least 0.
    int theiler;
    int threads = 1;  // for each pass; the estimate is the same on any number
};

class ANNbucketTree;

// The bucket trees of the spaces fz and z of an input, which do not depend on
// the source: made once for the estimates of several sources with one target
// (each input of those with the same fz, z, keys and window).
class KsgTargetTrees {
public:
    explicit KsgTargetTrees(const KsgInput& in);
    ~KsgTargetTrees();
    KsgTargetTrees(const KsgTargetTrees&) = delete;
    KsgTargetTrees& operator=(const KsgTargetTrees&) = delete;
    const ANNbucketTree& fz() const { return *fz_; }
    const ANNbucketTree& z() const { return *z_; }

private:
    std::unique_ptr<ANNbucketTree> fz_;
    std::unique_ptr<ANNbucketTree> z_;
};

// The errors of ksgEstimate that come before any search (k, the window, the
// spaces and the number of points outside each window), thrown as it throws them.
void ksgCheck(const KsgInput& in, int k);

// Returns the estimate; writes local values into *local (size nPts) unless null.
//
// Point i's value is psi(k) - psi(n_fz + 1) - psi(n_sz + 1) + psi(n_z + 1),
// taken in that order, where eps_i is the max-norm distance to its k-th
// nearest point outside its window in the joint space (copies, at distance 0,
// are ordinary points), and n_fz, n_sz and n_z count the points outside the
// window strictly closer than eps_i in fz, sz and z (all 0 where eps_i is 0).
// The estimate is the sum of the values in index order, divided by nPts.
//
// Throws std::invalid_argument if k < 1, if the window is negative, or if a
// point has fewer than k points outside its window; Interrupted
// (interrupts.h) when asked to stop.
// With target (made from an input with the same fz, z, keys and window) its
// trees count in fz and z; the estimate is the same.
double ksgEstimate(const KsgInput& in, int k, std::vector<double>* local,
                   const KsgTargetTrees* target = nullptr);

// The estimate from each point's counts in fz, sz and z (of size nPts, at
// least one point): point i's value psi(k) - psi(nFz[i] + 1) - psi(nSz[i] + 1)
// + psi(nZ[i] + 1), taken in that order, into *local unless null, and their
// sum in index order divided by nPts. ksgEstimate ends with it.
double ksgEstimateOfCounts(int k, const std::vector<int>& nFz, const std::vector<int>& nSz,
                           const std::vector<int>& nZ, std::vector<double>* local);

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
    using Pass = void (KsgSortedTarget::*)(const Lane*, int, int, int, std::size_t, std::size_t,
                                           double*) const;
    template <int Dim, int K>
    void counts(const Lane* lanes, int laneCount, int dim, int kAny, std::size_t first,
                std::size_t last, double* spare) const;
    template <int Dim>
    static Pass passOfK(int k);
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
