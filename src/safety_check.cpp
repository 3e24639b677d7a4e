// Duplicate-point check, run on request before the trees are built: coinciding
// points within a space, then repeated future values of the target series.
// Doubles are compared with ==, so 0.0 equals -0.0 and a NaN equals nothing.
//
// The reported message is the one a search of all pairs (i, j), i < j, in
// increasing order, trying the spaces XKY, KY, XK, K for each pair, would give.
// That search costs N^2 / 2 pair tests; instead every space is hashed once to find
// its own first coinciding pair, and the earliest of those pairs (the earliest
// space on a tie) decides. Expected time linear in the number of points.
#include "fp_contract.h"
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "ann/point_table.h"
#include "te.h"
#include "estimators.h"
#include "parallel_pass.h"

namespace {

struct Pair {
    int i = -1;
    int j = -1;
    bool found() const { return i >= 0; }
    bool before(const Pair& other) const {
        return !other.found() || i < other.i || (i == other.i && j < other.j);
    }
};

bool hasNaN(const double* p, int dim) {
    for (int c = 0; c < dim; ++c) {
        if (std::isnan(p[c])) return true;
    }
    return false;
}

// The first pair (i, j), i < j, in increasing order of i then j, of coinciding
// points among point(0), ..., point(n - 1).
//
// Scanning j upwards, the table keeps the first index of every distinct point.
// The first repeat of a point names its group's earliest pair (first, j); the
// answer is the pair whose first index is smallest, so the scan cannot stop at
// the first repeat it meets.
template <class PointAt>
Pair firstCoincidingPair(int n, int dim, PointAt point) {
    Pair best;
    if (n < 2) return best;
    ANNpointTable table(n);
    for (int j = 0; j < n; ++j) {
        pollAt(j);
        if (hasNaN(point(j), dim)) continue;
        const int f = table.firstCopy(j, dim, point);
        // Only the group's first repeat can beat the best so far: the first index
        // of a chosen pair only ever decreases.
        if (f != j && (!best.found() || f < best.i)) best = Pair{f, j};
    }
    return best;
}

}  // namespace

void checkDistinctPoints(const SpaceToCheck (&spaces)[4], const double* future, int nFuture,
                         int nPts, int threads) {
    static const char* const messages[] = {
        "Points with same coordinates in the XKY tree (add noise).",
        "Points with same coordinates in the KY tree (add noise).",
        "Points with same coordinates in the XK tree (add noise).",
        "Points with same coordinates in the K tree (add noise).",
    };
    // Each space (and the future values, the fifth) is hashed on its own, so
    // they may be hashed side by side; the decision then takes them in order.
    Pair first[5];
    parallelPass(nFuture > 0 ? 5 : 4, 1, threads, [&](std::size_t from, std::size_t to, int) {
        for (std::size_t s = from; s < to; ++s) {
            if (s == 4) {
                first[s] = firstCoincidingPair(nFuture, 1, [future](int i) { return future + i; });
                continue;
            }
            double** pts = spaces[s].pts;
            first[s] = firstCoincidingPair(nPts, spaces[s].dim, [pts](int i) { return pts[i]; });
        }
    });
    Pair earliest;
    const char* message = nullptr;
    for (int s = 0; s < 4; ++s) {
        const Pair& p = first[s];
        if (p.found() && p.before(earliest)) {
            earliest = p;
            message = messages[s];
        }
    }
    if (message != nullptr) throw std::invalid_argument(message);

    if (nFuture > 0 && first[4].found()) {
        throw std::invalid_argument("Points with same coordinates in the X tree (add noise).");
    }
}

int safetyCheck(const std::vector<double>& X, const std::vector<double>& /*Y*/,
                int embedding, double**& XKYpts, double**& KYpts, double**& XKpts,
                double**& Kpts, int nPts) {
    // In the order that decides the message when a pair coincides in several.
    const SpaceToCheck spaces[4] = {
        {XKYpts, dimxky}, {KYpts, dimky}, {XKpts, dimxk}, {Kpts, dimk}};
    const std::size_t first = static_cast<std::size_t>(embedding);
    const bool haveFuture = first < X.size();
    checkDistinctPoints(spaces, haveFuture ? X.data() + first : nullptr,
                        haveFuture ? static_cast<int>(X.size() - first) : 0, nPts);
    return 1;
}
