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

// The message of a point with fewer than k points outside its window.
extern const char* const kTooFewNeighbours;

#endif
