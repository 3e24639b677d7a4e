// ANNbucketTree: exact queries of a point set's own points, all at once.
#ifndef ORVANE_ANN_BUCKET_TREE_H
#define ORVANE_ANN_BUCKET_TREE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "ann.h"
#include "parallel_for.h"

class ANNkeyWindows;

// An allocator whose resize leaves the new values unwritten, so that the
// threads that fill them are the first to touch their pages (the zeros of a
// plain resize cost a pass on one thread).
template <class T>
struct AnnUnfilled : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = AnnUnfilled<U>;
    };
    AnnUnfilled() = default;
    template <class U>
    AnnUnfilled(const AnnUnfilled<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A kd-tree of buckets (cut at the median of the widest side, every node
// keeping the tight box of its points) over a copy of a point set whose
// coordinates are all finite, for the queries of every point of the set whose
// answers do not depend on the order in which a search meets the points, each
// by one descent per point:
// - the counts of annkFRSearch with the error bound 0 (points at a distance in
//   (0, r_i] from point i): a box wholly within the radius is counted whole, a
//   box beyond it skipped;
// - the distance of the k-th nearest point at a positive distance, and that
//   point where no other point shares its distance. Where several do, which of
//   them a tree search names depends on its traversal, and the caller asks the
//   tree.
// Box tests are exact because the rounded difference a - b never decreases as a
// grows or b shrinks: over a box [lo, hi] the largest |q - p| along a
// coordinate is |q - lo| or |q - hi|, and where q is outside the smallest is
// the gap to the nearer face.
class ANNbucketTree {
public:
    // The boxes serve the counts only. Ranges of more than bucketSize points
    // are cut in two. Where many points have copies (data of few values), the
    // tree holds one point for each set of copies, which stands for all of
    // them. poll (unless null) is called now and then during the build, as in
    // the queries below; if it throws, nothing is left behind. Only the window
    // counts read pa again (see countCloserOutsideAll).
    ANNbucketTree(double** pa, int n, int dim, bool withBoxes = true,
                  int bucketSize = kCountBucketSize, void (*poll)() = nullptr,
                  int threads = 1);
    // False when a coordinate is not finite (or dim < 1): the counts must then
    // come from the designed searches.
    bool usable() const { return usable_; }
    // radius[i * stride] is r_i (stride 0: one radius for all, where each pair
    // of points is judged once); count[i] receives the count of point i. The count of a
    // point with a NaN radius is left meaningless: the searches treat a NaN
    // radius in their own way, so the caller must count such a point itself.
    //
    // Both all-points queries call poll (unless null) before the first point
    // and after every kPollInterval points, so that a caller can stop a long
    // query: poll may throw, which leaves the results partly written and the
    // tree as it was.
    //
    // threads: how many threads the build and each all-points query may use
    // (parallel_for.h); poll is then called on the calling thread only. The
    // tree and every answer are the same on any number of threads.
    static constexpr int kPollInterval = static_cast<int>(::kPollInterval);
    void countAll(const double* radius, std::ptrdiff_t stride, int* count,
                  void (*poll)() = nullptr, int threads = 1) const;

    // For every point i: distance[i] is the k-th smallest positive distance from
    // it (ANN_DIST_INF if there are fewer than k), index[i] the point at that
    // distance, ANN_NULL_IDX if there is none, kTied if several share it.
    // distance may be null.
    static constexpr int kTied = -2;
    // Bucket sizes: scanning a point costs less than judging a box, so the
    // buckets are large, the most for the counts, fewer for kthNeighbourAll,
    // whose bound shrinks as it goes. (Chosen by measurement on large sets,
    // where a dual traversal of the tree against itself with small buckets
    // lost too; see src/README.md, "The numbers".)
    static constexpr int kCountBucketSize = 64;
    static constexpr int kNeighbourBucketSize = 16;
    void kthNeighbourAll(int k, int* index, double* distance, void (*poll)() = nullptr,
                         int threads = 1) const;

    // Two queries that, unlike the two above, take copies (points at distance
    // 0) as ordinary points and leave out each point's window instead: the
    // points j with |key[j] - key[i]| <= window, point i among them (key null:
    // the index is the key; see ANNkeyWindows). Both poll as the queries above,
    // and like them answer only where usable().
    //
    // distance[i]: the k-th smallest distance from point i to the points
    // outside its window, ANN_DIST_INF if there are fewer than k; returns the
    // number of such points. Only distances: a far side at the k-th distance so
    // far is skipped once k are held, so many equal distances stay fast.
    int kthDistanceOutsideAll(int k, const std::int64_t* key, std::int64_t window,
                              double* distance, void (*poll)() = nullptr,
                              int threads = 1) const;
    // count[i]: the points outside point i's window at a distance strictly below
    // radius[i] (0 where radius[i] is not positive, or NaN). A box wholly closer
    // is counted whole, a box at least that far skipped, and the window's
    // members at a smaller distance are subtracted afterwards, their coordinates
    // read from the array the tree was built from, which must therefore still
    // hold them (in key order, window members lie close together there). Without
    // boxes (withBoxes false) every bucket is scanned.
    void countCloserOutsideAll(const double* radius, const std::int64_t* key,
                               std::int64_t window, int* count, void (*poll)() = nullptr,
                               int threads = 1) const;

private:
    // A node with children has its low child right after it and the high one at
    // high; a bucket (high < 0) holds the slots first to last - 1.
    struct Node {
        int first;
        int last;
        int high;
        int cd;     // cut dimension and value of a node with children
        double cv;
    };

    bool usable_ = false;
    int dim_ = 0;
    double** source_ = nullptr;  // the points given to the constructor (borrowed)
    // The points of a bucket of len slots from first: coordinate j of slot s at
    // coords_[first * dim_ + j * len + (s - first)], column by column.
    std::vector<double, AnnUnfilled<double>> coords_;
    std::vector<int, AnnUnfilled<int>> ids_;  // index in the source array of slot s
    std::vector<Node> nodes_;
    std::vector<int> copiesFrom_;  // empty unless copies are collapsed
    std::vector<int> copies_;
    std::vector<double> boxes_;  // node c: low corner at [2 c w], high after it (w = boxWidth())
    std::size_t depth_ = 0;     // nodes on the longest path from the root

    // Nodes first to last - 1: a subtree that the build made whole.
    struct Block {
        int first;
        int last;
    };
    struct Cut {
        int cd;
        int mid;
        double cv;
    };
    // A range to cut by wideCuts: its rows, the coordinate and place of its
    // cut, and what the passes find (the bracket a, b, the cut value v, the
    // equal keys that go low, the first of its stretches).
    struct WideRange {
        int first;
        int last;
        std::size_t cut;
        int mid;
        double a = 0, b = 0, v = 0;
        std::size_t lowEqual = 0;
        std::size_t stretch = 0;
    };
    // What the passes of wide cuts keep, from one cut to the next.
    struct WideScratch {
        std::vector<std::size_t> counts[4];
        std::vector<std::size_t> at, of;
        std::vector<std::vector<double>> keys;
        std::vector<std::vector<int>> highInLow, lowInHigh;
    };
    std::vector<Block> build(int bucketSize, void (*poll)(), int threads);
    std::size_t buildFrom(int first, int last, const double* cell, int at, std::size_t depth,
                          int bucketSize, void (*poll)());
    std::size_t widestSide(const double* cell) const;
    Cut cutOf(int first, int last, const double* cell, WideScratch& scratch);
    void wideCuts(std::vector<WideRange>& cuts, int threads, void (*poll)(), WideScratch& scratch);
    bool cutsPassThroughCopies() const;
    void collapseCopies(double** pa, int n, int bucketSize, void (*poll)(), int threads);
    void makeBoxes(const std::vector<Block>& blocks, int threads);
    void boxesOf(int first, int last);
    void toColumns(int threads);
    const double* columnsOf(const Node& bucket) const {
        return coords_.data() + static_cast<std::size_t>(bucket.first) * dim_;
    }
    void pointOf(const Node& bucket, int s, double* q) const;
    // With copies collapsed, slot s stands for the points copies_[copiesFrom_[s]]
    // to copies_[copiesFrom_[s + 1] - 1], the first of them ids_[s].
    bool collapsed() const { return !copiesFrom_.empty(); }
    int pointCount() const {
        return collapsed() ? static_cast<int>(copies_.size()) : static_cast<int>(ids_.size());
    }
    int copiesIn(int first, int last) const { return copiesFrom_[last] - copiesFrom_[first]; }
    template <class F>
    void forCopies(int s, F f) const {
        if (!collapsed()) return f(ids_[s]);
        for (int c = copiesFrom_[s]; c < copiesFrom_[s + 1]; ++c) f(copies_[c]);
    }
    // The bucket that holds slot s (0 <= s < the number of slots).
    int bucketOf(int s) const {
        int c = 0;
        while (nodes_[c].high >= 0) c = s < nodes_[nodes_[c].high].first ? c + 1 : nodes_[c].high;
        return c;
    }
    // The all-points queries run over ranges of kPollInterval slots (or points)
    // through annParallelFor, which calls poll before each range on one thread:
    // the spacing of a plain loop that polls before every kPollInterval-th one.
    // Ranges of a few thousand descents also even out the threads' loads, which
    // differ a great deal from range to range in countPairsOnce.
    template <class Body>
    void inRanges(std::size_t n, int threads, void (*poll)(), Body body) const {
        annParallelFor(n, kPollInterval, threads, poll, body);
    }
    // Calls f(s) for every slot s from first to last - 1 in order, with its
    // point loaded into q.
    template <class F>
    void forSlots(std::size_t first, std::size_t last, double* q, F f) const {
        int s = static_cast<int>(first);
        const int end = static_cast<int>(last);
        for (int c = s < end ? bucketOf(s) : 0; s < end; ++c) {
            const Node& own = nodes_[c];
            if (own.high >= 0) continue;
            for (; s < own.last && s < end; ++s) {
                pointOf(own, s, q);
                f(s);
            }
        }
    }
    // Calls f(s, i) for the points from first to last - 1 in the order of the
    // window queries, which make one descent per point, copies included: slot
    // by slot, a slot's copies in turn (s the slot that holds i), with the
    // slot's point loaded into q.
    template <class F>
    void forPoints(std::size_t first, std::size_t last, double* q, F f) const {
        if (!collapsed()) {
            return forSlots(first, last, q, [&](int s) { f(s, ids_[s]); });
        }
        // Point p of that order is copies_[p], held by the slot whose copies
        // start at or before p.
        int p = static_cast<int>(first);
        const int end = static_cast<int>(last);
        if (p >= end) return;
        int s = static_cast<int>(std::upper_bound(copiesFrom_.begin(), copiesFrom_.end(), p) -
                                 copiesFrom_.begin()) - 1;
        for (int c = bucketOf(s); p < end; ++c) {
            const Node& own = nodes_[c];
            if (own.high >= 0) continue;
            for (; s < own.last && p < end; ++s) {
                pointOf(own, s, q);
                for (; p < copiesFrom_[s + 1] && p < end; ++p) f(s, copies_[p]);
            }
        }
    }
    // A far side that waits in a k-th-distance descent, with its lower bound.
    struct Pending {
        int node;
        double boxDist;
    };
    // The step at the cut of node c in a k-th-distance descent of q: returns
    // the near child and leaves the far one waiting in pending[waiting++], its
    // bound the largest gap to a cut crossed on the way, boxDist so far (exact:
    // the far side's points lie beyond the cut value). The kd-trees' cut step
    // (kd_cut_step.h), written for these descents, whose answers do not depend
    // on the order of the visits, with fewer instructions.
    int nearChildAtCut(const Node& node, int c, const double* q, double boxDist,
                       Pending* pending, std::size_t& waiting) const {
        const double cutDiff = q[node.cd] - node.cv;
        const double t = std::fabs(cutDiff);
        pending[waiting++] = {cutDiff < 0 ? node.high : c + 1, boxDist > t ? boxDist : t};
        return cutDiff < 0 ? c + 1 : node.high;
    }
    // The nodes of a count descent of the point of slot s (at q) within r, from
    // startBelowFarCuts down: enter(c, node) says whether the descent goes on
    // into the node's children, if it has any. stack holds depth_ + 2 entries:
    // each node taken off puts at most its two children in its place, one level
    // further down.
    template <class Enter>
    void descend(int s, const double* q, double r, int* stack, Enter enter) const {
        std::size_t top = 0;
        stack[top++] = startBelowFarCuts(s, q, r);
        while (top > 0) {
            const int c = stack[--top];
            const Node& node = nodes_[c];
            if (!enter(c, node) || node.high < 0) continue;
            stack[top++] = node.high;
            stack[top++] = c + 1;
        }
    }
    std::size_t boxWidth() const { return (static_cast<std::size_t>(dim_) + 1) / 2 * 2; }
    const double* boxOf(int c) const {
        return &boxes_[static_cast<std::size_t>(c) * 2 * boxWidth()];
    }

    // The k-th-distance descents (kth_descents.h) and their two lists: the
    // k + 1 nearest points of kthNeighbourAll, the k nearest distances outside
    // the window of kthDistanceOutsideAll.
    template <int Dim, bool Weighted, class Best, class... Args>
    void kthDescents(void (*poll)(), int threads, const Args&... args) const;
    template <bool Weighted>
    class NearestPoints;
    template <bool Weighted>
    class OutsideWindow;
    template <int Dim, bool Weighted>
    void countDescents(const double* radius, std::ptrdiff_t stride, int* count,
                       void (*poll)(), int threads) const;
    template <int Dim, bool Weighted, bool Shared>
    void countPairsOnce(double r, int* count, void (*poll)(), int threads) const;
    int startBelowFarCuts(int s, const double* q, double r) const;
    template <int Dim, bool Weighted>
    int kthDistanceDescents(int k, const ANNkeyWindows& windows, double* distance,
                            void (*poll)(), int threads) const;
    template <int Dim, bool Weighted>
    void closerDescents(const double* radius, int* count, void (*poll)(), int threads) const;
    void subtractWindows(const double* radius, const ANNkeyWindows& windows, int* count,
                         void (*poll)(), int threads) const;
    std::vector<int> slotsOfPoints() const;
};

#endif
