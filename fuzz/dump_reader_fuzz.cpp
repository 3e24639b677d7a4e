// Fuzz target of the dump reader: every input is read as a dump by the loaders
// of both tree kinds. A refusal (std::invalid_argument, "Invalid dump: ...") is
// an answer; a tree that loads is searched from its own points and beside them,
// printed, measured and dumped, and then deleted as its owner would, before
// annClose. Besides the sanitizers' reports, an input fails when
//  - the loaders throw anything else, or refuse without naming the dump;
//  - a loaded tree's own dump is refused, or does not dump back to itself;
//  - the compact copy of a loaded tree answers a query otherwise than the tree;
//  - a tree node is left behind (nodes come from pools whose blocks stay
//    reachable, so the leak detector misses them).
#include "fp_contract.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ann/ann.h"
#include "ann/kd_flat_tree.h"
#include "ann/kd_tree_nodes.h"
#include "ann/node_pool.h"

namespace {

// Queries per loaded tree: from this many of its points, beside each, and two more.
constexpr int kQueriedPoints = 3;
// The largest k asked for, so that a dump claiming many points stays fast.
constexpr int kLargestK = 40;
// Counts that no text has to back. A tree line of a dump without points may
// claim up to INT_MAX points, and the loader allocates the index array of that
// size, as the format asks (the system hands it out untouched, or refuses it
// with std::bad_alloc); a points section of no points may claim any dimension,
// which a tree without a tree section keeps, and whose dump then writes that
// many zeros per corner. Both as the format means them, but under
// AddressSanitizer they cost seconds and gigabytes of shadow memory, so texts
// claiming more than these are skipped.
constexpr long long kLargestClaimedCount = 1000000;
constexpr long long kLargestClaimedDimension = 10000;

[[noreturn]] void fail(const char* kind, const std::string& what) {
    std::fprintf(stderr, "dump_reader_fuzz (%s-tree): %s\n", kind, what.c_str());
    std::abort();
}

// A loaded tree and the point array its loader allocated, which the tree does
// not own: freed after the tree.
struct Loaded {
    std::unique_ptr<ANNkd_tree> tree;
    std::string refusal;

    Loaded() = default;
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ~Loaded() {
        double** pa = tree != nullptr ? tree->thePoints() : nullptr;
        tree.reset();
        annDeallocPts(pa);
    }
};

template <class Tree>
void load(const std::string& text, const char* kind, Loaded& loaded) {
    std::istringstream in(text);
    try {
        loaded.tree = std::make_unique<Tree>(in);
    } catch (const std::invalid_argument& e) {
        loaded.refusal = e.what();
        if (loaded.refusal.rfind("Invalid dump: ", 0) != 0) {
            fail(kind, "refused with '" + loaded.refusal + "'");
        }
    }
}

std::string dumpOf(ANNkd_tree& tree) {
    std::ostringstream out;
    tree.Dump(ANNtrue, out);
    return out.str();
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<std::vector<double>> queriesFor(ANNkd_tree& tree) {
    const int dim = tree.theDim() > 0 ? tree.theDim() : 0;
    std::vector<std::vector<double>> queries;
    queries.emplace_back(dim, 0.0);
    queries.emplace_back(dim, std::numeric_limits<double>::quiet_NaN());
    double** pa = tree.thePoints();
    for (int i = 0; pa != nullptr && i < tree.nPoints() && i < kQueriedPoints; ++i) {
        queries.emplace_back(pa[i], pa[i] + dim);
        std::vector<double> beside(pa[i], pa[i] + dim);
        for (double& c : beside) c += 0.5;
        queries.push_back(beside);
    }
    return queries;
}

void search(ANNkd_tree& tree, const char* kind) {
    ANNkdFlatTree flat(tree);
    const int n = tree.nPoints() > 0 ? tree.nPoints() : 0;
    for (std::vector<double>& q : queriesFor(tree)) {
        for (int k : {1, 3, n + 1 < kLargestK ? n + 1 : kLargestK}) {
            std::vector<int> idx(k), flatIdx(k);
            std::vector<double> dist(k), flatDist(k);
            tree.annkPriSearch(q.data(), k, idx.data(), dist.data());
            flat.annkSearch(q.data(), k, flatIdx.data(), flatDist.data());
            tree.annkSearch(q.data(), k, idx.data(), dist.data());
            for (int j = 0; j < k; ++j) {
                if (idx[j] != flatIdx[j] || !sameBits(dist[j], flatDist[j])) {
                    fail(kind, "the compact copy's " + std::to_string(k) +
                                   "-nearest search differs from the tree's at entry " +
                                   std::to_string(j));
                }
            }
            for (double r : {dist[0], dist[k - 1], 1.0}) {
                const int count = tree.annkFRSearch(q.data(), r, k, idx.data(), dist.data());
                if (flat.countWithin(q.data(), r) != count) {
                    fail(kind, "the compact copy counts otherwise than the tree within " +
                                   std::to_string(r));
                }
            }
        }
    }
}

template <class Tree>
void loadAndUse(const std::string& text, const char* kind) {
    Loaded loaded;
    load<Tree>(text, kind, loaded);
    if (loaded.tree == nullptr) return;
    ANNkd_tree& tree = *loaded.tree;

    search(tree, kind);
    std::ostringstream listing;
    tree.Print(ANNtrue, listing);
    tree.Print(ANNfalse, listing);
    ANNkdStats stats;
    tree.getStats(stats);

    const std::string dumped = dumpOf(tree);
    Loaded again;
    load<Tree>(dumped, kind, again);
    if (again.tree == nullptr) fail(kind, "its own dump is refused: " + again.refusal);
    if (dumpOf(*again.tree) != dumped) fail(kind, "its own dump does not dump back to itself");
}

// Whether some word "points" or "tree" of the text is followed by a dimension
// or a point count beyond the limits above (wherever it stands: a text skipped
// costs a little coverage, a text kept a false report).
bool claimsTooMuch(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        if (word != "points" && word != "tree") continue;
        std::string dimension, count;
        in >> dimension >> count;
        if (std::strtoll(dimension.c_str(), nullptr, 10) > kLargestClaimedDimension ||
            std::strtoll(count.c_str(), nullptr, 10) > kLargestClaimedCount) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (claimsTooMuch(text)) return 0;
    loadAndUse<ANNkd_tree>(text, "kd");
    loadAndUse<ANNbd_tree>(text, "bd");
    annClose();
    const std::size_t nodes =
        NodePool<sizeof(ANNkd_leaf)>::inUse() + NodePool<sizeof(ANNkd_split)>::inUse();
    if (nodes != 0) fail("kd- or bd", std::to_string(nodes) + " tree nodes left behind");
    return 0;
}
