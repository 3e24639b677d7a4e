// "KSG": one pass of k-th distances in the joint space, then three passes of
// counts at those distances, each on its own bucket tree, built when its pass
// begins and freed when it ends, so that one tree at a time is alive. Every
// point's value is kept by index and summed in index order, so the estimate
// does not depend on the order in which the trees visit the points. For many
// sources with one target on few points, KsgSortedTarget (ksg_sorted_lists.h)
// counts on sorted neighbour lists in place of the trees.
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ann/ann.h"
#include "ann/bucket_tree.h"
#include "ann/key_windows.h"
#include "ann/max_norm.h"
#include "digamma_table.h"
#include "interrupts.h"
#include "ksg.h"

const char* const kTooFewNeighbours =
    "Fewer than k neighbours outside the Theiler window. Please use a smaller k or a smaller "
    "theiler.";

namespace {

// The all-pairs forms of the two queries, for points that a bucket tree
// refuses (a coordinate not finite). A NaN distance is taken as infinite, so
// that the selection stays well defined.
int kthDistancesAllPairs(double** pts, int n, int dim, int k, const ANNkeyWindows& windows,
                         double* eps) {
    int lacking = 0;
    std::vector<double> d;
    for (int i = 0; i < n; ++i) {
        pollAt(static_cast<std::size_t>(i));
        d.clear();
        for (int j = 0; j < n; ++j) {
            if (windows.near(windows.keyOf(j), windows.keyOf(i))) continue;
            const double m = annMaxNormDistance(pts[i], pts[j], dim);
            d.push_back(std::isnan(m) ? std::numeric_limits<double>::infinity() : m);
        }
        if (static_cast<int>(d.size()) < k) {
            eps[i] = ANN_DIST_INF;
            ++lacking;
            continue;
        }
        std::nth_element(d.begin(), d.begin() + (k - 1), d.end());
        eps[i] = d[static_cast<std::size_t>(k - 1)];
    }
    return lacking;
}

void countsAllPairs(double** pts, int n, int dim, const double* radius,
                    const ANNkeyWindows& windows, int* count) {
    for (int i = 0; i < n; ++i) {
        pollAt(static_cast<std::size_t>(i));
        int c = 0;
        for (int j = 0; j < n; ++j) {
            if (windows.near(windows.keyOf(j), windows.keyOf(i))) continue;
            c += annMaxNormDistance(pts[i], pts[j], dim) < radius[i];
        }
        count[i] = c;
    }
}

// The counts of one space at the radii eps, on the tree given or one of its own.
void countCloser(double** pts, int dim, const KsgInput& in, const std::vector<double>& eps,
                 std::vector<int>& count, const ANNbucketTree* given = nullptr) {
    std::unique_ptr<ANNbucketTree> own;
    if (given == nullptr) {
        own = std::make_unique<ANNbucketTree>(pts, in.nPts, dim, true,
                                              ANNbucketTree::kCountBucketSize, pollInterrupt,
                                              in.threads);
    }
    const ANNbucketTree& tree = given != nullptr ? *given : *own;
    if (tree.usable()) {
        tree.countCloserOutsideAll(eps.data(), in.key, in.theiler, count.data(), pollInterrupt,
                                   in.threads);
    } else {
        const ANNkeyWindows windows(in.key, in.nPts, in.theiler);
        countsAllPairs(pts, in.nPts, dim, eps.data(), windows, count.data());
    }
}

}  // namespace

KsgTargetTrees::KsgTargetTrees(const KsgInput& in)
    : fz_(std::make_unique<ANNbucketTree>(in.fz, in.nPts, in.fzDim, true,
                                          ANNbucketTree::kCountBucketSize, pollInterrupt,
                                          in.threads)),
      z_(std::make_unique<ANNbucketTree>(in.z, in.nPts, in.zDim, true,
                                         ANNbucketTree::kCountBucketSize, pollInterrupt,
                                         in.threads)) {}

KsgTargetTrees::~KsgTargetTrees() = default;

void ksgCheck(const KsgInput& in, int k) {
    if (k < 1) throw std::invalid_argument("k must be at least 1");
    if (in.theiler < 0) throw std::invalid_argument("theiler must be at least 0");
    if (in.jointDim < 1 || in.fzDim < 1 || in.szDim < 1 || in.zDim < 1) {
        throw std::invalid_argument("Every space of the estimation needs a coordinate.");
    }
    // A point's window holds the point itself, so at most n - 1 points lie
    // outside it.
    if (in.nPts <= k) throw std::invalid_argument(kTooFewNeighbours);
    const int n = in.nPts;
    // Checked before any search: a window that leaves fewer than k points
    // would otherwise be found only after descents that pass over it all.
    {
        const ANNkeyWindows windows(in.key, n, in.theiler);
        for (int i = 0; i < n; ++i) {
            if (n - windows.size(i) < k) throw std::invalid_argument(kTooFewNeighbours);
        }
    }
}

double ksgEstimate(const KsgInput& in, int k, std::vector<double>* local,
                   const KsgTargetTrees* target) {
    ksgCheck(in, k);
    const int n = in.nPts;
    const std::size_t size = static_cast<std::size_t>(n);

    std::vector<double> eps(size);
    {
        const ANNbucketTree joint(in.joint, n, in.jointDim, false,
                                  ANNbucketTree::kNeighbourBucketSize, pollInterrupt, in.threads);
        int lacking;
        if (joint.usable()) {
            lacking = joint.kthDistanceOutsideAll(k, in.key, in.theiler, eps.data(), pollInterrupt,
                                                  in.threads);
        } else {
            const ANNkeyWindows windows(in.key, n, in.theiler);
            lacking = kthDistancesAllPairs(in.joint, n, in.jointDim, k, windows, eps.data());
        }
        if (lacking > 0) throw std::invalid_argument(kTooFewNeighbours);  // as checked above
    }

    std::vector<int> nFz(size), nSz(size), nZ(size);
    countCloser(in.fz, in.fzDim, in, eps, nFz, target != nullptr ? &target->fz() : nullptr);
    countCloser(in.sz, in.szDim, in, eps, nSz);
    countCloser(in.z, in.zDim, in, eps, nZ, target != nullptr ? &target->z() : nullptr);
    return ksgEstimateOfCounts(k, nFz, nSz, nZ, local);
}

double ksgEstimateOfCounts(int k, const std::vector<int>& nFz, const std::vector<int>& nSz,
                           const std::vector<int>& nZ, std::vector<double>* local) {
    const std::size_t size = nFz.size();
    // Each point's value, built up in the order of its terms: ((psi(k) -
    // psi(n_fz + 1)) - psi(n_sz + 1)) + psi(n_z + 1), rounded after each.
    std::vector<double> own;
    std::vector<double>& value = local != nullptr ? *local : own;
    value.assign(size, 0.0);
    DigammaTable psi;
    const double psiK = psi(k);
    for (std::size_t i = 0; i < size; ++i) {
        value[i] = ((psiK - psi(nFz[i] + 1)) - psi(nSz[i] + 1)) + psi(nZ[i] + 1);
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < size; ++i) sum += value[i];
    return sum / static_cast<double>(size);
}
