// The printed listing of a kd- or bd-tree and its statistics: node counts, depth
// and the mean aspect ratio of the leaf cells.
#include "fp_contract.h"
#include <ostream>

#include "ann.h"
#include "bd_tree_nodes.h"
#include "kd_tree_nodes.h"

namespace {

// A leaf cell this elongated, or flat (a side of length 0), counts as this much,
// so that one degenerate cell does not swamp the mean.
constexpr float kAspectRatioCap = 1000;

void printLinePrefix(int level, std::ostream& out) {
    out << "    ";
    for (int i = 0; i < level; ++i) out << "..";
}

}  // namespace

void ANNkdStats::merge(const ANNkdStats& other) {
    leafCount += other.leafCount;
    trivialLeafCount += other.trivialLeafCount;
    splitCount += other.splitCount;
    shrinkCount += other.shrinkCount;
    if (other.depth >= depth) depth = other.depth;
    aspectRatioSum += other.aspectRatioSum;
}

// Numbers go out with the stream's own settings: the listing is for reading, and
// whoever wants more digits sets the precision first.
void ANNkd_tree::Print(ANNbool withPoints, std::ostream& out) {
    out << "ANN Version " << ANNversion << "\n";
    if (withPoints) {
        if (points == nullptr) {
            // A tree loaded from a dump without points has indices but no coordinates.
            annError("Tree has no points to print", ANNwarn);
        } else {
            out << "    Points:\n";
            for (int i = 0; i < pointCount; ++i) {
                out << "\t" << i << ": ";
                annPrintPt(points[i], dimension, out);
                out << "\n";
            }
        }
    }
    if (root == nullptr) {
        out << "    Null tree.\n";
    } else {
        root->print(0, out);
    }
}

void ANNkd_split::print(int level, std::ostream& out) {
    highChild->print(level + 1, out);
    printLinePrefix(level, out);
    out << "Split cd=" << cd << " cv=" << cv << " lbnd=" << lbnd << " hbnd=" << hbnd << "\n";
    lowChild->print(level + 1, out);
}

void ANNkd_leaf::print(int level, std::ostream& out) {
    printLinePrefix(level, out);
    if (this == KD_TRIVIAL) {
        out << "Leaf (trivial)\n";
        return;
    }
    out << "Leaf n=" << n << " <";
    for (int i = 0; i < n; ++i) {
        if (i > 0) out << ",";
        out << bucket[i];
    }
    out << ">\n";
}

// The half-spaces stand two to a line under "Shrink", indented past the node.
void ANNbd_shrink::print(int level, std::ostream& out) {
    outerChild->print(level + 1, out);
    printLinePrefix(level, out);
    out << "Shrink";
    for (int i = 0; i < boundCount; ++i) {
        if (i % 2 == 0) {
            out << "\n";
            for (int j = 0; j < level + 2; ++j) out << "  ";
        }
        out << "  ([" << bounds[i].cd << "]" << (bounds[i].side > 0 ? ">=" : "< ")
            << bounds[i].cv << ")";
    }
    out << "\n";
    innerChild->print(level + 1, out);
}

void ANNkd_tree::getStats(ANNkdStats& stats) {
    stats = ANNkdStats();
    stats.dimension = dimension;
    stats.pointCount = pointCount;
    stats.bucketSize = bucketSize;
    if (root == nullptr) return;

    // A skeleton given a root by hand may lack its box: its leaves then count as
    // flat cells.
    ANNorthRect cellBox(dimension);
    if (boxLow != nullptr && boxHigh != nullptr) {
        for (int d = 0; d < dimension; ++d) {
            cellBox.low[d] = boxLow[d];
            cellBox.high[d] = boxHigh[d];
        }
    }
    root->getStats(dimension, stats, cellBox);
    stats.aspectRatioAvg = stats.aspectRatioSum / static_cast<float>(stats.leafCount);
}

void ANNkd_leaf::getStats(int dim, ANNkdStats& stats, ANNorthRect& cellBox) {
    stats.leafCount = 1;
    stats.trivialLeafCount = this == KD_TRIVIAL ? 1 : 0;
    stats.splitCount = 0;
    stats.shrinkCount = 0;
    stats.depth = 0;
    stats.aspectRatioAvg = 0;
    // A cell of no dimension has no sides to compare: undefined, like a NaN ratio,
    // which fails the comparison below and gets the cap too.
    const double ratio = dim >= 1 ? annAspectRatio(dim, cellBox) : kAspectRatioCap;
    stats.aspectRatioSum = ratio < kAspectRatioCap ? static_cast<float>(ratio) : kAspectRatioCap;
}

void ANNkd_split::getStats(int dim, ANNkdStats& stats, ANNorthRect& cellBox) {
    ANNkdStats child;
    const double high = cellBox.high[cd];
    cellBox.high[cd] = cv;
    lowChild->getStats(dim, child, cellBox);
    stats.merge(child);
    cellBox.high[cd] = high;

    child = ANNkdStats();
    const double low = cellBox.low[cd];
    cellBox.low[cd] = cv;
    highChild->getStats(dim, child, cellBox);
    stats.merge(child);
    cellBox.low[cd] = low;

    stats.depth += 1;
    stats.splitCount += 1;
}

void ANNbd_shrink::getStats(int dim, ANNkdStats& stats, ANNorthRect& cellBox) {
    ANNorthRect innerBox(dim);
    annBnds2Box(cellBox, dim, boundCount, bounds, innerBox);
    ANNkdStats child;
    innerChild->getStats(dim, child, innerBox);
    stats.merge(child);

    // The outer child's cell is this node's whole cell.
    child = ANNkdStats();
    outerChild->getStats(dim, child, cellBox);
    stats.merge(child);

    stats.depth += 1;
    stats.shrinkCount += 1;
}
