// The text dump of a kd- or bd-tree: the header "#ANN <version>", an optional
// points section, then the tree line, the bounding box and the nodes in preorder.
// Writing it (Dump and the nodes' dump), and the loaders that rebuild a tree
// from it without repeating the construction.
//
// A dump is outside input. The loader answers malformed text in one of two ways:
// conditions a tree can live with (a wrong header word, no points section, fewer
// leaf indices than points, a shrinking node in a kd-tree, an unknown record at
// the root) are reported to annError and reading goes on; anything that would
// let the tree reach outside its arrays, or give an inner node no child to
// enter, frees everything read so far and throws std::invalid_argument naming
// the fault.
#include "fp_contract.h"
#include <cfloat>
#include <cmath>
#include <istream>
#include <limits>
#include <locale>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ann.h"
#include "bd_tree_nodes.h"
#include "kd_tree_build.h"
#include "kd_tree_nodes.h"

namespace {

// 15 significant digits survive the way text -> double -> text unchanged, so a
// loaded tree dumps to the text it was read from.
constexpr int kDumpPrecision = 15;
// The rest of the header line (the version) is skipped up to this many characters.
constexpr std::streamsize kHeaderLineLimit = 500;

constexpr int kKdTreeKind = 0;
constexpr int kBdTreeKind = 1;

// Destroying, searching, printing and dumping a tree all recurse once per level,
// so a dump nested deeper than the stack can take would crash whoever touches
// the loaded tree. Trees built over ordinary data are a few dozen levels deep;
// the deepest known, midpt_split over coinciding points halving a unit cell
// down to the denormals, about 1100 per dimension. Under AddressSanitizer, whose
// frames are the largest, every walk still passes at twice this depth on an
// 8 MB stack.
constexpr int kMaxDumpDepth = 10000;

[[noreturn]] void refuse(const std::string& fault) {
    throw std::invalid_argument("Invalid dump: " + fault);
}

std::string rangeText(int value, int count) {
    return std::to_string(value) + " not in 0.." + std::to_string(count - 1);
}

// The dump as a sequence of whitespace-separated words. Every field is read as a
// whole word and must be all of it, so that the end of the text or a word where
// a number belongs stops the reading at once instead of leaving the stream
// failed and the fields unset. Numbers are taken by the stream's extraction in
// the classic locale, the one a fresh stream writes them in.
class DumpText {
public:
    explicit DumpText(std::istream& in) : in_(in) { number_.imbue(std::locale::classic()); }

    std::string word() {
        std::string w;
        if (!(in_ >> w)) refuse("unexpected end of text");
        return w;
    }

    void skipRestOfLine() { in_.ignore(kHeaderLineLimit, '\n'); }

    int integer(const char* field) {
        const std::string w = word();
        int value = 0;
        if (!parse(w, value) || number_.fail()) {
            refuse(std::string("expected an integer (") + field + "), found '" + excerpt(w) +
                   "'");
        }
        return value;
    }

    int count(const char* field) {
        const int value = integer(field);
        if (value < 0) {
            refuse(std::string("negative count (") + field + " " + std::to_string(value) + ")");
        }
        return value;
    }

    // Also takes the words the stream writes for non-finite values, so that
    // trees over such coordinates load back. A finite value beyond the double
    // range (the largest double, rounded to 15 digits, is one) is taken as the
    // largest double of its sign, which is what the extraction stores for it.
    double number(const char* field) {
        const std::string w = word();
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        if (w == "inf") return inf;
        if (w == "-inf") return -inf;
        if (w == "nan") return nan;
        if (w == "-nan") return -nan;
        double value = 0;
        if (!parse(w, value) || (number_.fail() && std::fabs(value) != DBL_MAX)) {
            refuse(std::string("expected a number (") + field + "), found '" + excerpt(w) + "'");
        }
        return value;
    }

private:
    // False unless the extraction took the whole word; the caller looks at the
    // fail state, which an out-of-range double also sets.
    template <class T>
    bool parse(const std::string& w, T& value) {
        number_.clear();
        number_.str(w);
        number_ >> value;
        return number_.eof();
    }

    static std::string excerpt(const std::string& w) {
        constexpr std::size_t kLongest = 40;
        return w.size() <= kLongest ? w : w.substr(0, kLongest) + "...";
    }

    std::istream& in_;
    std::istringstream number_;
};

struct PointArrayDeleter {
    void operator()(double** pa) const { annDeallocPts(pa); }
};
struct PointDeleter {
    void operator()(double* p) const { annDeallocPt(p); }
};
using PointArrayHolder = std::unique_ptr<double*[], PointArrayDeleter>;
using PointHolder = std::unique_ptr<double[], PointDeleter>;

// What readDump gathers, held until the tree takes it over, and freed here if
// the reading stops with an exception.
struct LoadedDump {
    PointArrayHolder points;
    int pointsDim = 0;  // of the points section
    int pointsCount = 0;
    // Of the tree line. Without a tree section, those of the points section (none
    // without either) and the constructors' default bucket size.
    int dim = 0;
    int n = 0;
    int bs = 1;
    std::unique_ptr<int[]> index;
    PointHolder low;
    PointHolder high;
    ANNkd_node* root = nullptr;

    LoadedDump() = default;
    ~LoadedDump() { deleteSubtree(root); }
    LoadedDump(const LoadedDump&) = delete;
    LoadedDump& operator=(const LoadedDump&) = delete;
};

// What readTreeNode needs besides the text.
struct NodeReader {
    DumpText& text;
    int treeKind;
    int dim;
    int n;       // entries of index
    int* index;  // the tree's index array, filled leaf by leaf
    int next;    // its first free position
};

void readPoints(DumpText& text, LoadedDump& dump) {
    const int d = text.count("dimension of the points");
    const int n = text.count("number of points");
    // Gathered in the order given, so that memory grows with the text read and
    // not with what its counts claim.
    std::vector<int> order;
    std::vector<double> coords;
    for (int r = 0; r < n; ++r) {
        const int i = text.integer("point index");
        if (i < 0 || i >= n) refuse("point index out of range (" + rangeText(i, n) + ")");
        order.push_back(i);
        for (int c = 0; c < d; ++c) coords.push_back(text.number("point coordinate"));
    }
    // An array of no points needs no room for coordinates, however large d.
    dump.points.reset(annAllocPts(n, n == 0 ? 0 : d));
    double** pa = dump.points.get();
    // A point the section leaves out is at the origin rather than undefined.
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < d; ++c) pa[i][c] = 0;
    }
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < d; ++c) pa[order[r]][c] = coords[static_cast<std::size_t>(r) * d + c];
    }
    dump.pointsDim = d;
    dump.pointsCount = n;
}

PointHolder readCorner(DumpText& text, int dim) {
    std::vector<double> coords;
    for (int d = 0; d < dim; ++d) coords.push_back(text.number("bounding box coordinate"));
    PointHolder corner(annAllocPt(dim));
    for (int d = 0; d < dim; ++d) corner[d] = coords[d];
    return corner;
}

int readCutDim(NodeReader& r, const char* field) {
    const int cd = r.text.integer(field);
    if (cd < 0 || cd >= r.dim) {
        refuse(std::string("cut dimension out of range (") + field + " " + rangeText(cd, r.dim) +
               ")");
    }
    return cd;
}

ANNkd_node* readLeaf(NodeReader& r) {
    const int m = r.text.count("leaf size");
    if (m == 0) return KD_TRIVIAL;
    if (m > r.n - r.next) {
        refuse("more leaf indices than points (" + std::to_string(r.next) + " + " +
               std::to_string(m) + " > " + std::to_string(r.n) + ")");
    }
    int* bucket = r.index + r.next;
    for (int j = 0; j < m; ++j) {
        const int i = r.text.integer("leaf index");
        if (i < 0 || i >= r.n) refuse("leaf index out of range (" + rangeText(i, r.n) + ")");
        bucket[j] = i;
    }
    r.next += m;
    return new ANNkd_leaf(m, bucket);
}

// A split or shrinking node whose record has been read, waiting for its two
// subtrees; it owns what it holds until it becomes a node.
struct PendingNode {
    bool isShrink = false;
    int cd = 0;  // a split's fields
    double cv = 0;
    double lbnd = 0;
    double hbnd = 0;
    int boundCount = 0;  // a shrinking node's
    std::unique_ptr<ANNorthHalfSpace[]> bounds;
    ANNkd_node* children[2] = {nullptr, nullptr};  // low (inner), then high (outer)
    int filled = 0;

    PendingNode() = default;
    ~PendingNode() {
        deleteSubtree(children[0]);
        deleteSubtree(children[1]);
    }
    PendingNode(const PendingNode&) = delete;
    PendingNode& operator=(const PendingNode&) = delete;

    ANNkd_node* build() {
        ANNkd_node* node =
            isShrink ? static_cast<ANNkd_node*>(new ANNbd_shrink(boundCount, bounds.get(),
                                                                 children[0], children[1]))
                     : new ANNkd_split(cd, cv, lbnd, hbnd, children[0], children[1]);
        bounds.release();
        children[0] = children[1] = nullptr;
        return node;
    }
};

std::unique_ptr<PendingNode> readSplit(NodeReader& r) {
    auto node = std::make_unique<PendingNode>();
    node->cd = readCutDim(r, "split dimension");
    node->cv = r.text.number("split value");
    node->lbnd = r.text.number("split low bound");
    node->hbnd = r.text.number("split high bound");
    return node;
}

std::unique_ptr<PendingNode> readShrink(NodeReader& r) {
    // The node stays: the kd-tree's searches are the bd-tree's and handle it.
    if (r.treeKind != kBdTreeKind) annError("Shrinking node not allowed in kd-tree", ANNabort);
    const int m = r.text.count("number of half-spaces");
    std::vector<ANNorthHalfSpace> read;
    for (int i = 0; i < m; ++i) {
        const int cd = readCutDim(r, "half-space dimension");
        const double cv = r.text.number("half-space value");
        const int side = r.text.integer("half-space side");
        read.emplace_back(cd, cv, side);
    }
    auto node = std::make_unique<PendingNode>();
    node->isShrink = true;
    node->boundCount = m;
    node->bounds.reset(new ANNorthHalfSpace[m]);
    for (int i = 0; i < m; ++i) node->bounds[i] = read[i];
    return node;
}

// Reads the records of a subtree in preorder and returns its root. Without
// recursion: the depth of the text costs heap, not stack. Below the root every
// record must be a node, since a split or shrinking node's searches enter both
// children; at the root "null" and an unknown word give no tree.
ANNkd_node* readTreeNode(NodeReader& r) {
    std::vector<std::unique_ptr<PendingNode>> pending;  // the current record's ancestors
    for (;;) {
        const std::string word = r.text.word();
        ANNkd_node* node;
        if (word == "leaf") {
            node = readLeaf(r);
        } else if (word == "split" || word == "shrink") {
            if (pending.size() >= static_cast<std::size_t>(kMaxDumpDepth)) {
                refuse("tree nested too deeply (over " + std::to_string(kMaxDumpDepth) +
                       " levels)");
            }
            pending.push_back(word == "split" ? readSplit(r) : readShrink(r));
            continue;
        } else if (word == "null") {
            if (!pending.empty()) refuse("null record below the root");
            return nullptr;
        } else {
            if (!pending.empty()) refuse("unknown node keyword '" + word + "' below the root");
            annError("Illegal node type in dump file", ANNabort);
            return nullptr;
        }
        // A finished subtree fills its parent's next place, which may finish the
        // parent in turn.
        for (;;) {
            if (pending.empty()) return node;
            PendingNode& parent = *pending.back();
            parent.children[parent.filled++] = node;
            if (parent.filled < 2) break;
            node = parent.build();
            pending.pop_back();
        }
    }
}

void readDump(std::istream& in, int treeKind, LoadedDump& dump) {
    DumpText text(in);
    if (text.word() != "#ANN") annError("Incorrect header for dump file", ANNabort);
    text.skipRestOfLine();  // the version

    std::string word = text.word();
    if (word == "points") {
        readPoints(text, dump);
        dump.dim = dump.pointsDim;
        dump.n = dump.pointsCount;
        word = text.word();
    } else {
        annError("Points must be supplied in the dump file", ANNabort);
    }
    if (word != "tree") {
        annError("Illegal dump format.\tExpecting section heading", ANNabort);
        return;
    }

    // The tree line, not the points section, describes the tree; but a tree of
    // more points or coordinates than the array holds would read past its end.
    dump.dim = text.count("tree dimension");
    dump.n = text.count("tree point count");
    dump.bs = text.integer("bucket size");
    if (dump.points != nullptr && (dump.dim > dump.pointsDim || dump.n > dump.pointsCount)) {
        refuse("tree line (dimension " + std::to_string(dump.dim) + ", " +
               std::to_string(dump.n) + " points) exceeds the points section (dimension " +
               std::to_string(dump.pointsDim) + ", " + std::to_string(dump.pointsCount) +
               " points)");
    }
    dump.low = readCorner(text, dump.dim);
    dump.high = readCorner(text, dump.dim);

    dump.index.reset(new int[dump.n]);
    NodeReader reader{text, treeKind, dump.dim, dump.n, dump.index.get(), 0};
    dump.root = readTreeNode(reader);
    if (reader.next != dump.n) annError("Didn't see as many points as expected", ANNwarn);
}

void writeCorner(double* corner, int dim, std::ostream& out) {
    // A tree without points has no bounding box; zeros keep the line readable.
    std::vector<double> zeros(dim > 0 ? dim : 0, 0.0);
    annPrintPt(corner != nullptr ? corner : zeros.data(), dim, out);
    out << "\n";
}

}  // namespace

void ANNkd_tree::Dump(ANNbool withPoints, std::ostream& out) {
    out << "#ANN " << ANNversion << "\n";
    out.precision(kDumpPrecision);
    if (withPoints) {
        if (points == nullptr) {
            // A tree loaded from a dump without points has indices but no coordinates.
            annError("Tree has no points to dump", ANNwarn);
        } else {
            out << "points " << dimension << " " << pointCount << "\n";
            for (int i = 0; i < pointCount; ++i) {
                out << i << " ";
                annPrintPt(points[i], dimension, out);
                out << "\n";
            }
        }
    }
    out << "tree " << dimension << " " << pointCount << " " << bucketSize << "\n";
    writeCorner(boxLow, dimension, out);
    writeCorner(boxHigh, dimension, out);
    if (root == nullptr) {
        out << "null\n";
    } else {
        root->dump(out);
    }
    // Left at 0 rather than restored: that is what callers of Dump have always
    // found on their stream afterwards.
    out.precision(0);
}

void ANNkd_split::dump(std::ostream& out) {
    out << "split " << cd << " " << cv << " " << lbnd << " " << hbnd << "\n";
    lowChild->dump(out);
    highChild->dump(out);
}

void ANNkd_leaf::dump(std::ostream& out) {
    if (this == KD_TRIVIAL) {
        out << "leaf 0\n";
        return;
    }
    out << "leaf " << n;
    for (int i = 0; i < n; ++i) out << " " << bucket[i];
    out << "\n";
}

void ANNbd_shrink::dump(std::ostream& out) {
    out << "shrink " << boundCount << "\n";
    for (int i = 0; i < boundCount; ++i) {
        out << bounds[i].cd << " " << bounds[i].cv << " " << bounds[i].side << "\n";
    }
    innerChild->dump(out);
    outerChild->dump(out);
}

ANNkd_tree::ANNkd_tree(std::istream& in) : ANNkd_tree(in, kKdTreeKind) {}

ANNbd_tree::ANNbd_tree(std::istream& in) : ANNkd_tree(in, kBdTreeKind) {}

// Everything is read into holders first and handed to the tree only once the
// reading has succeeded: the destructor does not run when a constructor throws.
ANNkd_tree::ANNkd_tree(std::istream& in, int treeKind)
    : dimension(0), pointCount(0), bucketSize(1), points(nullptr), pointIndex(nullptr),
      root(nullptr), boxLow(nullptr), boxHigh(nullptr) {
    // A "leaf 0" record reads as the shared empty leaf, which must exist by then.
    createTrivialLeafIfNeeded();
    LoadedDump dump;
    readDump(in, treeKind, dump);
    // Without a tree section there is no index array yet: the skeleton makes one.
    SkeletonTree(dump.n, dump.dim, dump.bs, dump.points.get(), dump.index.get());
    dump.points.release();
    dump.index.release();
    boxLow = dump.low.release();
    boxHigh = dump.high.release();
    root = dump.root;
    dump.root = nullptr;
}
