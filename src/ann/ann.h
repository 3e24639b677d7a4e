// Public interface of the nearest-neighbour library: points and the max-norm
// metric, boxes and half-spaces, the searchable point-set interface, the kd-tree
// and the box-decomposition tree, the brute-force point set, the splitting and
// shrinking rules and the partition utilities, the text dump of a tree, its printed
// listing and its statistics.
//
// Every distance is a max-norm distance (largest absolute coordinate difference),
// never squared. A search never reports or counts a point at distance exactly 0.
// The library reports errors through annError, which has no effect, and throws
// nothing of its own but the loaders' std::invalid_argument for a dump it cannot
// safely read; an allocation failure surfaces as std::bad_alloc.
#ifndef ORVANE_ANN_ANN_H
#define ORVANE_ANN_ANN_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

// Null index and infinite distance, written into result places that hold no point.
constexpr int ANN_NULL_IDX = -1;
constexpr double ANN_DIST_INF = 1.7976931348623157e308;

enum ANNbool { ANNfalse = 0, ANNtrue = 1 };

// Severity passed to annError: 0 a warning, 1 everything else. It is ignored.
enum ANNerr { ANNwarn = 0, ANNabort = 1 };

// Splitting procedure of a kd-tree; 3 and 5 are the same rule. The underlying type
// is fixed so that any int (a refused rule included) is a valid value.
enum ANNsplitRule : int {
    ANN_SPLIT_KD = 0,        // kd_split
    ANN_SPLIT_MIDPT = 1,     // midpt_split
    ANN_SPLIT_FAIR = 2,      // fair_split
    ANN_SPLIT_SL_MIDPT = 3,  // sl_midpt_split
    ANN_SPLIT_SL_FAIR = 4,   // sl_fair_split
    ANN_SPLIT_DEFAULT = 5    // sl_midpt_split
};

// Shrinking rule of a box-decomposition tree; 1 and 3 are the same rule. Any other
// value is reported and treated as 0.
enum ANNshrinkRule : int {
    ANN_SHRINK_NONE = 0,      // every inner node is a split node
    ANN_SHRINK_SIMPLE = 1,    // trySimpleShrink
    ANN_SHRINK_CENTROID = 2,  // tryCentroidShrink
    ANN_SHRINK_DEFAULT = 3    // trySimpleShrink
};

// How a cell of a box-decomposition tree is divided.
enum ANNdecomp : int { ANN_DECOMP_SPLIT = 0, ANN_DECOMP_SHRINK = 1 };

// ---------------------------------------------------------------------------
// Points and metric

double annDist(int dim, double* p, double* q);
double annBoxDistance(const double* q, const double* lo, const double* hi, int dim);
double* annAllocPt(int dim, double c = 0);
double** annAllocPts(int n, int dim);
void annDeallocPt(double*& p);
void annDeallocPts(double**& pa);
double* annCopyPt(int dim, double* source);
void annPrintPt(double* p, int dim, std::ostream& out);
void annError(const char* message, ANNerr severity);
void annMaxPtsVisit(int limit);
// Coinciding points (distance 0): every coordinate compares equal, so 0.0
// equals -0.0 and a point with a NaN equals nothing. Coinciding points hash
// alike.
bool annSamePoint(const double* p, const double* q, int dim);
std::uint64_t annHashPoint(const double* p, int dim);

// Visit limit of the tree searches; 0 means no limit.
extern int ANNmaxPtsVisited;

// Axis-aligned closed box. Owns both corners.
class ANNorthRect {
public:
    double* low;
    double* high;

    // Both corners freshly allocated, every coordinate l (low) and h (high).
    explicit ANNorthRect(int dim, double l = 0, double h = 0);
    // Both corners copies of the given points.
    ANNorthRect(int dim, double* l, double* h);
    ~ANNorthRect();
    ANNorthRect(const ANNorthRect&) = delete;
    ANNorthRect& operator=(const ANNorthRect&) = delete;

    ANNbool inside(int dim, double* q);
};

void annAssignRect(int dim, ANNorthRect& dest, const ANNorthRect& source);

// Axis-aligned half-space: side +1 keeps x[cd] >= cv, side -1 keeps x[cd] <= cv.
class ANNorthHalfSpace {
public:
    int cd;
    double cv;
    int side;

    ANNorthHalfSpace() : cd(0), cv(0), side(0) {}
    ANNorthHalfSpace(int cdd, double cvv, int sd) : cd(cdd), cv(cvv), side(sd) {}

    bool isOut(const double* q) const { return (q[cd] - cv) * side < 0; }
    double distTo(const double* q) const {
        double t = q[cd] - cv;
        return t < 0 ? -t : t;
    }
};

// ---------------------------------------------------------------------------
// Searchable point sets

class ANNpointSet {
public:
    virtual ~ANNpointSet() {}
    virtual void annkSearch(double* q, int k, int* nnIdx, double* nnDist, double eps) = 0;
    virtual int annkFRSearch(double* q, double r, int k, int* nnIdx, double* nnDist,
                             double eps) = 0;
    virtual int theDim() = 0;
    virtual int nPoints() = 0;
    virtual double** thePoints() = 0;
};

class ANNkd_node;
class ANNkSmallest;

// Version written at the head of a dump and of a printed listing.
constexpr const char* ANNversion = "1.1.2";

// Counts of a tree's nodes, its depth and the mean aspect ratio of its leaf cells
// (each capped at 1000). A node fills a record from zero; merge adds a child's.
class ANNkdStats {
public:
    int dimension = 0;
    int pointCount = 0;
    int bucketSize = 0;
    int leafCount = 0;         // the shared empty leaf counted wherever it occurs
    int trivialLeafCount = 0;  // places where the shared empty leaf occurs
    int splitCount = 0;
    int shrinkCount = 0;
    int depth = 0;             // 0 for a leaf
    float aspectRatioSum = 0;
    float aspectRatioAvg = 0;

    void merge(const ANNkdStats& other);
};

// The shared empty leaf; created by the first tree constructor that finds it null,
// released by annClose.
extern ANNkd_node* KD_TRIVIAL;

class ANNkd_tree : public ANNpointSet {
public:
    int dimension;
    int pointCount;
    int bucketSize;
    double** points;     // the caller's array; never copied or freed
    int* pointIndex;     // owned permutation of 0 .. pointCount - 1
    ANNkd_node* root;    // owned; null without points or with a refused split rule
    double* boxLow;      // owned bounding box; null without points
    double* boxHigh;

    ANNkd_tree(double** pa, int n, int dim, int bs = 1,
               ANNsplitRule split = ANN_SPLIT_DEFAULT);
    // Skeleton without points or root; pointIndex holds 0 .. n - 1.
    ANNkd_tree(int n = 0, int dim = 0, int bs = 1);
    // Rebuilds a tree from its dump (see Dump). The point array, when the dump has
    // one, is allocated with annAllocPts and not owned by the tree: free it with
    // annDeallocPts(thePoints()) after deleting the tree. A malformed dump that
    // would make the tree reach outside its arrays is refused with
    // std::invalid_argument, after everything read so far has been freed.
    explicit ANNkd_tree(std::istream& in);
    ~ANNkd_tree() override;
    ANNkd_tree(const ANNkd_tree&) = delete;
    ANNkd_tree& operator=(const ANNkd_tree&) = delete;

    void annkSearch(double* q, int k, int* nnIdx, double* nnDist, double eps = 0.0) override;
    int annkFRSearch(double* q, double r, int k = 0, int* nnIdx = nullptr,
                     double* nnDist = nullptr, double eps = 0.0) override;
    int theDim() override { return dimension; }
    int nPoints() override { return pointCount; }
    double** thePoints() override { return points; }

    // The indented listing of the nodes, high side on top.
    virtual void Print(ANNbool withPoints, std::ostream& out);
    // The text dump, read back by the loading constructors. Leaves the stream's
    // precision at 0.
    virtual void Dump(ANNbool withPoints, std::ostream& out);
    virtual void getStats(ANNkdStats& stats);

    // The k nearest again, but visiting cells closest first.
    void annkPriSearch(double* q, int k, int* nnIdx, double* nnDist, double eps = 0.0);

protected:
    void SkeletonTree(int n, int dim, int bs, double** pa = nullptr, int* pi = nullptr);
    // The loader of both tree classes; treeKind is 0 for a kd-tree, 1 for a
    // box-decomposition tree.
    ANNkd_tree(std::istream& in, int treeKind);
};

void annClose();

// A kd-tree whose inner nodes may also cut an inner box out of their cell
// (shrinking nodes). Searched by the kd-tree's searches.
class ANNbd_tree : public ANNkd_tree {
public:
    ANNbd_tree(double** pa, int n, int dim, int bs = 1,
               ANNsplitRule split = ANN_SPLIT_DEFAULT,
               ANNshrinkRule shrink = ANN_SHRINK_DEFAULT);
    // Rebuilds a box-decomposition tree from its dump, as the kd-tree's loader does.
    explicit ANNbd_tree(std::istream& in);
    ~ANNbd_tree() override {}
};

// Answers every query by measuring the distance to every point. Borrows the point
// array; uses no globals, so queries may run on several threads at once.
class ANNbruteForce : public ANNpointSet {
public:
    int dimension;
    int pointCount;
    double** points;  // the caller's array; never copied or freed

    ANNbruteForce(double** pa, int n, int dim) : dimension(dim), pointCount(n), points(pa) {}
    ~ANNbruteForce() override {}

    // eps is accepted and ignored: the answers are always exact.
    void annkSearch(double* q, int k, int* nnIdx, double* nnDist, double eps = 0.0) override;
    int annkFRSearch(double* q, double r, int k = 0, int* nnIdx = nullptr,
                     double* nnDist = nullptr, double eps = 0.0) override;
    int theDim() override { return dimension; }
    int nPoints() override { return pointCount; }
    double** thePoints() override { return points; }
};

// ---------------------------------------------------------------------------
// Splitting rules and tree construction

typedef void (*ANNkd_splitter)(double** pa, int* pidx, const ANNorthRect& cell, int n,
                               int dim, int& cutDim, double& cutVal, int& lowCount);

void kd_split(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim,
              int& cutDim, double& cutVal, int& lowCount);
void midpt_split(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim,
                 int& cutDim, double& cutVal, int& lowCount);
void sl_midpt_split(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim,
                    int& cutDim, double& cutVal, int& lowCount);
void fair_split(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim,
                int& cutDim, double& cutVal, int& lowCount);
void sl_fair_split(double** pa, int* pidx, const ANNorthRect& cell, int n, int dim,
                   int& cutDim, double& cutVal, int& lowCount);

ANNkd_node* rkd_tree(double** pa, int* pidx, int n, int dim, int bs, ANNorthRect& cellBox,
                     ANNkd_splitter splitter);

ANNkd_node* rbd_tree(double** pa, int* pidx, int n, int dim, int bs, ANNorthRect& cellBox,
                     ANNkd_splitter splitter, ANNshrinkRule shrink);
// When these answer ANN_DECOMP_SHRINK, innerBox holds the box to cut out.
ANNdecomp selectDecomp(double** pa, int* pidx, int n, int dim, const ANNorthRect& cellBox,
                       ANNkd_splitter splitter, ANNshrinkRule shrink, ANNorthRect& innerBox);
ANNdecomp trySimpleShrink(double** pa, int* pidx, int n, int dim, const ANNorthRect& cellBox,
                          ANNorthRect& innerBox);
ANNdecomp tryCentroidShrink(double** pa, int* pidx, int n, int dim,
                            const ANNorthRect& cellBox, ANNkd_splitter splitter,
                            ANNorthRect& innerBox);

// ---------------------------------------------------------------------------
// Partition and box utilities (they permute index arrays, never coordinates)

double annAspectRatio(int dim, const ANNorthRect& box);
void annEnclRect(double** pa, int* pidx, int n, int dim, ANNorthRect& box);
void annEnclCube(double** pa, int* pidx, int n, int dim, ANNorthRect& box);
double annSpread(double** pa, int* pidx, int n, int d);
void annMinMax(double** pa, int* pidx, int n, int d, double& min, double& max);
int annMaxSpread(double** pa, int* pidx, int n, int dim);
void annMedianSplit(double** pa, int* pidx, int n, int d, double& cv, int lowCount);
void annPlaneSplit(double** pa, int* pidx, int n, int d, double cv, int& atStart,
                   int& aboveStart);
void annBoxSplit(double** pa, int* pidx, int n, int dim, ANNorthRect& box,
                 int& insideCount);
int annSplitBalance(double** pa, int* pidx, int n, int d, double cv);
void annBox2Bnds(const ANNorthRect& inner, const ANNorthRect& outer, int dim,
                 int& boundCount, ANNorthHalfSpace*& halfSpaces);
void annBnds2Box(const ANNorthRect& outer, int dim, int boundCount,
                 ANNorthHalfSpace* halfSpaces, ANNorthRect& inner);

// ---------------------------------------------------------------------------
// Compact copy of a kd-tree for many exact queries

// A read-only copy of a kd-tree's nodes and points, laid out in one array each in
// depth-first order (a cell's points side by side, a node's low child right after
// it), searched without recursion or virtual calls. With the error bound 0 it
// answers exactly as the tree's own annkSearch and annkFRSearch do: the same
// cells in the same order under the same pruning tests, hence the same neighbours
// in the same order, ties included. Only what the searches need is copied; the
// copy knows nothing of the tree after construction. While a visit limit is set
// (annMaxPtsVisit), or for a tree with a node kind it does not copy, it hands
// each query to the tree itself.
class ANNkdFlatTree {
public:
    explicit ANNkdFlatTree(ANNkd_tree& tree);

    void annkSearch(const double* q, int k, int* nnIdx, double* nnDist);
    // The number of points p with 0 < dist(q, p) <= r.
    int countWithin(const double* q, double r);

private:
    // A split node when cd >= 0: its low child follows it, link is the high
    // child. A leaf of n points when cd < 0 (cd = ~n): link is its first slot.
    struct Node {
        double cv;
        int cd;
        int link;
    };
    struct Pending {
        int node;
        double boxDist;
    };
    struct Cut {
        int nearChild;
        int farChild;
        double farDist;
    };
    bool copyNodes(const ANNkd_node* root);
    Cut cutAt(int node, const double* q, double boxDist) const;
    double rootBoxDistance(const double* q) const;

    ANNkd_tree& tree_;
    bool copied_ = false;
    int dim_ = 0;
    std::vector<Node> nodes_;
    std::vector<double> coords_;  // point of slot s at coords_[s * dim_]
    std::vector<int> ids_;        // index of slot s in the tree's point array
    std::vector<Pending> pending_;
};

// ---------------------------------------------------------------------------
// A kd-tree built only where its searches go

// Answers exact k-nearest-neighbour searches as ANNkd_tree(pa, n, dim, bs, split)
// answers annkSearch with the error bound 0 (the same entries in the same order,
// ties and filler included, for any query), but builds a node only when a search
// first enters it. A few searches then build a small part of the tree. This is
// exact because the builder makes each subtree from its own range of the point
// index and its own cell alone: cutting one child permutes only that child's
// range, so the nodes built here, in whatever order, are the ones the full build
// makes. A node not yet built keeps its range and its cell.
//
// Without a visit limit (ANNmaxPtsVisited == 0) it searches on its own and
// touches none of the library's search globals. While a limit is set it builds
// the whole tree once and hands every query to it, since the limit's effect
// depends on the tree's own count of visited points.
// Borrows the point array. A search may build nodes, so even searches must not
// run on several threads at once.
class ANNkdLazyTree {
public:
    ANNkdLazyTree(double** pa, int n, int dim, int bs = 1,
                  ANNsplitRule split = ANN_SPLIT_DEFAULT);
    ANNkdLazyTree(const ANNkdLazyTree&) = delete;
    ANNkdLazyTree& operator=(const ANNkdLazyTree&) = delete;

    void annkSearch(const double* q, int k, int* nnIdx, double* nnDist);
    // Leaves and split nodes built so far.
    int builtNodes() const { return built_; }

private:
    // A cell not yet built (pending) holds its points index_[first, first +
    // count) and its cell in box slot `link`; a leaf holds those points; a split
    // node's children are nodes link (low) and link + 1 (high).
    enum class Kind { kPending, kLeaf, kSplit };
    struct Node {
        Kind kind;
        int first;
        int count;
        int link;
        int cd;
        double cv;
    };
    void build(int node);
    void search(int node, const double* q, double boxDist, ANNkSmallest& list);
    int newBoxSlot();
    void storeCell(int slot);
    void loadCell(int slot);
    double* boxLow(int slot) { return &boxes_[2 * static_cast<std::size_t>(slot) * dim_]; }

    double** pa_;
    int n_;
    int dim_;
    int bs_;
    ANNsplitRule split_;
    ANNkd_splitter splitter_ = nullptr;
    std::vector<int> index_;
    std::vector<Node> nodes_;      // the root (if any) is node 0
    std::vector<double> treeBox_;  // low corner, then high: the root's lower bound
    std::vector<double> boxes_;    // slot s: low corner at 2 s dim_, high after it
    std::vector<int> freeSlots_;   // box slots of cells built since
    int slotCount_ = 0;
    ANNorthRect cell_;                  // the cell handed to the splitter
    std::unique_ptr<ANNkd_tree> full_;  // built for searches under a visit limit
    int built_ = 0;
};

// ---------------------------------------------------------------------------
// Exact queries of a point set's own points, all at once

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
    // the queries below; if it throws, nothing is left behind.
    ANNbucketTree(double** pa, int n, int dim, bool withBoxes = true,
                  int bucketSize = kCountBucketSize, void (*poll)() = nullptr);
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
    static constexpr int kPollInterval = 4096;
    void countAll(const double* radius, std::ptrdiff_t stride, int* count,
                  void (*poll)() = nullptr) const;

    // For every point i: distance[i] is the k-th smallest positive distance from
    // it (ANN_DIST_INF if there are fewer than k), index[i] the point at that
    // distance, ANN_NULL_IDX if there is none, kTied if several share it.
    // distance may be null.
    static constexpr int kTied = -2;
    // Bucket sizes: scanning a point costs less than judging a box, so the
    // buckets are large, the most for the counts, fewer for kthNeighbourAll,
    // whose bound shrinks as it goes. (Chosen by timing N = 10^5 and 10^6
    // points; a dual traversal of the tree against itself with small buckets
    // was slower for every count but that of one dimension at N = 10^5.)
    static constexpr int kCountBucketSize = 64;
    static constexpr int kNeighbourBucketSize = 16;
    void kthNeighbourAll(int k, int* index, double* distance, void (*poll)() = nullptr) const;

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
    // The points of a bucket of len slots from first: coordinate j of slot s at
    // coords_[first * dim_ + j * len + (s - first)], column by column.
    std::vector<double> coords_;
    std::vector<int> ids_;        // index in the source array of slot s
    std::vector<Node> nodes_;
    std::vector<int> copiesFrom_;  // empty unless copies are collapsed
    std::vector<int> copies_;
    std::vector<double> boxes_;  // node c: low corner at [2 c w], high after it (w = boxWidth())
    std::size_t depth_ = 0;     // nodes on the longest path from the root

    void build(int bucketSize, void (*poll)());
    bool cutsPassThroughCopies() const;
    void collapseCopies(double** pa, int n, int bucketSize, void (*poll)());
    void makeBoxes();
    void toColumns();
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
    // Calls f(s) for every slot s in order, with its point loaded into q and
    // poll (unless null) called before every kPollInterval-th slot.
    template <class F>
    void forEachSlot(double* q, void (*poll)(), F f) const {
        for (const Node& own : nodes_) {
            if (own.high >= 0) continue;
            for (int s = own.first; s < own.last; ++s) {
                if (poll != nullptr && s % kPollInterval == 0) poll();
                pointOf(own, s, q);
                f(s);
            }
        }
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

    template <int Dim, bool Weighted>
    void kthNeighbourDescents(int k, int* index, double* distance, void (*poll)()) const;
    template <int Dim, bool Weighted>
    void countDescents(const double* radius, std::ptrdiff_t stride, int* count,
                       void (*poll)()) const;
    template <int Dim, bool Weighted>
    void countPairsOnce(double r, int* count, void (*poll)()) const;
    int startBelowFarCuts(int s, const double* q, double r) const;
};

#endif
