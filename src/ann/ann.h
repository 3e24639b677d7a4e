// Public interface of the nearest-neighbour library: points and the max-norm
// metric, boxes and half-spaces, the searchable point-set interface, the kd-tree
// and the box-decomposition tree, the brute-force point set, the splitting and
// shrinking rules and the partition utilities, the text dump of a tree, its printed
// listing and its statistics. The engine's own structures built on it are in
// bucket_tree.h, kd_flat_tree.h and kd_lazy_tree.h.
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

// Visit limit of the tree searches; 0 means no limit. Like every ANN global,
// its name is fixed (published with the library).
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

// Name fixed (published with the library), though the build no longer recurses.
ANNkd_node* rkd_tree(double** pa, int* pidx, int n, int dim, int bs, ANNorthRect& cellBox,
                     ANNkd_splitter splitter);

// Name fixed, as rkd_tree's.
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

#endif
