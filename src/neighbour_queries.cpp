// Neighbour queries on a kd-tree: the five helpers, one query per call (the k-th
// neighbour or its distance, the number of points within a radius), and the
// forms the estimators use, which answer the same for every point of a tree at
// once. All exact (error bound 0); a point at distance 0 from the query is never
// returned or counted.
#include "fp_contract.h"
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "ann/bucket_tree.h"
#include "ann/kd_flat_tree.h"
#include "sorted_values.h"
#include "te.h"
#include "neighbour_queries.h"

namespace {

// The k entries of an exact k-nearest-neighbour search, nearest first, of a
// kd-tree.
struct KnnResult {
    std::vector<int> idx;
    std::vector<double> dist;
    KnnResult(ANNkd_tree* tree, int k, double* q) : idx(k), dist(k) {
        tree->annkSearch(q, k, idx.data(), dist.data(), 0.0);
    }
};

}  // namespace

// With k < 1 there is no k-th entry: the helpers answer with the filler values
// instead of reading one. With k above the number of points the k-th entry is
// always the filler, so no search (and no k-sized buffer, which for a k of 10^9
// would exhaust memory) is needed to know it.
namespace {
bool noKthEntry(int nPoints, int k) { return k < 1 || k > nPoints; }
bool noKthEntry(ANNkd_tree* tree, int k) { return noKthEntry(tree->nPoints(), k); }
}  // namespace

double findDistanceK(ANNkd_tree* tree, int k, double* q) {
    if (noKthEntry(tree, k)) return ANN_DIST_INF;
    KnnResult r(tree, k, q);
    return r.dist[k - 1];
}

int kthNeighbor(ANNkd_tree* tree, int k, double* q) {
    if (noKthEntry(tree, k)) return ANN_NULL_IDX;
    KnnResult r(tree, k, q);
    return r.idx[k - 1];
}

// The first of the entries that share the largest distance. An entry wins only on
// a strictly greater distance, so a NaN never wins; if nothing wins (every
// distance NaN), the answer is the null index.
int kthNeighbor_graunteed(ANNkd_tree* tree, int k, double* q) {
    // Not noKthEntry: with k above the number of points an entry at an infinite
    // distance still beats the filler's largest finite one.
    if (k < 1) return ANN_NULL_IDX;
    KnnResult r(tree, k, q);
    double best = 0.0;
    int chosen = ANN_NULL_IDX;
    for (int i = 0; i < k; ++i) {
        if (r.dist[i] > best) {
            best = r.dist[i];
            chosen = r.idx[i];
        }
    }
    return chosen;
}

int countByDistance(ANNkd_tree* tree, double* q, double radius) {
    return tree->annkFRSearch(q, radius, 0, nullptr, nullptr, 0.0);
}

// Counts, then fetches the points in range and returns the second search's count.
int countByDistanceView(ANNkd_tree* tree, double* q, double radius) {
    const int m = countByDistance(tree, q, radius);
    std::vector<int> idx(m);
    std::vector<double> dist(m);
    return tree->annkFRSearch(q, radius, m, idx.data(), dist.data(), 0.0);
}

namespace {

// The k-th entry of exact searches on the compact copy of a tree, with the
// result buffers kept from one query to the next.
class KnnQuery {
public:
    KnnQuery(ANNkd_tree* tree, int k)
        : flat_(*tree),
          k_(k),
          idx_(noKthEntry(tree, k) ? 0 : k),
          dist_(noKthEntry(tree, k) ? 0 : k) {}

    void kth(double* q, int* index, double* distance) {
        const bool found = !idx_.empty();
        if (found) flat_.annkSearch(q, k_, idx_.data(), dist_.data());
        *index = found ? idx_[k_ - 1] : ANN_NULL_IDX;
        if (distance != nullptr) *distance = found ? dist_[k_ - 1] : ANN_DIST_INF;
    }

private:
    ANNkdFlatTree flat_;
    int k_;
    std::vector<int> idx_;
    std::vector<double> dist_;
};

}  // namespace

void kthNeighbourEach(Space& space, int k, int* index, double* distance) {
    const int n = space.count();
    double** pts = space.points();
    std::vector<int> unwanted(index == nullptr ? n : 0);
    const bool wantIndex = index != nullptr;
    if (!wantIndex) index = unwanted.data();
    const bool own = space.answersFromPoints();
    const ANNbucketTree all(own ? pts : nullptr, own ? n : 0, space.dimension(), false,
                            ANNbucketTree::kNeighbourBucketSize, pollInterrupt,
                            space.threads());
    if (own && all.usable()) {
        all.kthNeighbourAll(k, index, distance, pollInterrupt, space.threads());
        // The k-th distance is the same whichever tied point is the k-th, so
        // only an index asked for needs the tree's own search.
        for (int i = 0; wantIndex && i < n; ++i) {
            pollAt(i);
            if (index[i] == ANNbucketTree::kTied) {
                index[i] = space.kthNeighbourOfTied(k, pts[i]);
            }
        }
        return;
    }
    ANNkd_tree* tree = space.kdTree();
    KnnQuery query(tree, k);
    forEachInLeafOrder(tree, n, [&](int i) {
        query.kth(pts[i], index + i, distance != nullptr ? distance + i : nullptr);
    });
}

namespace {

bool allFinite(double** pts, int nPts) {
    for (int i = 0; i < nPts; ++i) {
        if (!std::isfinite(pts[i][0])) return false;
    }
    return true;
}

}  // namespace

std::vector<int> countEach(Space& space, const double* radius, std::ptrdiff_t stride) {
    const int n = space.count();
    double** pts = space.points();
    const auto r = [&](int i) { return radius[i * stride]; };
    const auto nanRadiusCount = [&](int i) {
        return countByDistance(space.kdTree(), pts[i], r(i));
    };
    std::vector<int> counts(n);
    const bool own = space.answersFromPoints();
    if (own && space.dimension() == 1 && allFinite(pts, n)) {
        const SortedValues values(pts, n, space.threads());
        values.countEachAt(radius, stride, counts.data(), counts.size(), space.threads());
        for (int i = 0; i < n; ++i) {
            pollAt(i);
            if (std::isnan(r(i))) counts[i] = nanRadiusCount(i);
        }
        return counts;
    }
    const ANNbucketTree all(own ? pts : nullptr, own ? n : 0, space.dimension(), true,
                            ANNbucketTree::kCountBucketSize, pollInterrupt, space.threads());
    if (own && all.usable()) {
        all.countAll(radius, stride, counts.data(), pollInterrupt, space.threads());
        for (int i = 0; i < n; ++i) {
            pollAt(i);
            if (std::isnan(r(i))) counts[i] = nanRadiusCount(i);
        }
        return counts;
    }
    // NaN or infinite coordinates: the compact copy counts exactly as the tree.
    ANNkd_tree* tree = space.kdTree();
    ANNkdFlatTree flat(*tree);
    forEachInLeafOrder(tree, n, [&](int i) { counts[i] = flat.countWithin(pts[i], r(i)); });
    return counts;
}
