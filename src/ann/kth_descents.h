// The k-th-distance descents of the bucket tree, written once for its two
// queries: kthNeighbourAll and kthDistanceOutsideAll differ only in the list
// they keep, which is a policy of the descent. Private to the bucket tree's
// queries.
#ifndef ORVANE_ANN_KTH_DESCENTS_H
#define ORVANE_ANN_KTH_DESCENTS_H

#include <cstddef>
#include <vector>

#include "bucket_lanes.h"
#include "bucket_tree.h"

// One descent per query, in bucket order (neighbouring queries find the same
// boxes in cache), near side of each cut first; a far side waits with its
// lower bound, the largest gap to a cut crossed on the way, exact because the
// far side's points lie beyond the cut value, and is entered unless the list
// says it can change nothing.
//
// Best, the list of one range of queries, made there as Best(*this, args...):
// - kEachPoint: one descent per point, copies included (forPoints), rather
//   than one per slot whose answer is every copy's (forSlots);
// - start(s, i): a new query, of slot s (point i where kEachPoint);
// - bound(): the distance that a point is judged by, kept by the descent in a
//   register while it scans a bucket;
// - admits(m, bound): whether a point at distance m may change the list;
// - take(m, slot): takes that point, of that slot, and returns the new bound;
// - skipsFar(boxDist, bound): whether a far side with that lower bound can
//   change nothing;
// - finish(s, i): stores the answer of the query;
// - endRange(): after the last query of the range.
// Dim > 0 fixes the dimension at compile time, so the coordinate loops unroll.
// Each range has scratch of its own (a few hundred bytes, made once per some
// thousand descents) and writes only its own queries' answers.
template <int Dim, bool Weighted, class Best, class... Args>
void ANNbucketTree::kthDescents(void (*poll)(), int threads, const Args&... args) const {
    using namespace bucket_lanes;
    const std::size_t d = static_cast<std::size_t>(Dim > 0 ? Dim : dim_);
    const std::size_t queries =
        Best::kEachPoint ? static_cast<std::size_t>(pointCount()) : ids_.size();
    inRanges(queries, threads, poll, [&](std::size_t first, std::size_t last, int) {
        Best best(*this, args...);
        // At most one far side waits per level of the path being descended.
        std::vector<Pending> pending(depth_ + 1);
        QueryPoint<Dim> q(d);
        const auto descent = [&](int s, int i) {
            best.start(s, i);
            std::size_t waiting = 0;
            int c = 0;
            double boxDist = 0;
            for (;;) {
                const Node& node = nodes_[c];
                if (node.high >= 0) {
                    c = nearChildAtCut(node, c, q.at, boxDist, pending.data(), waiting);
                    continue;
                }
                double bound = best.bound();
                const double* cols = columnsOf(node);
                const int from = node.first;
                const std::size_t len = static_cast<std::size_t>(node.last - from);
                const auto consider = [&](double m, std::size_t t) {
                    if (best.admits(m, bound)) bound = best.take(m, from + static_cast<int>(t));
                };
                std::size_t t = 0;
                for (; t + kLanes <= len; t += kLanes) {
                    Lanes m;
                    distancesAt<Dim>(q.at, cols, len, t, dim_, m);
                    for (int l = 0; l < kLanes; ++l) consider(m[l], t + l);
                }
                for (; t < len; ++t) consider(distanceAt<Dim>(q.at, cols, len, t, dim_), t);
                while (waiting > 0 && best.skipsFar(pending[waiting - 1].boxDist, bound)) {
                    --waiting;
                }
                if (waiting == 0) break;
                --waiting;
                c = pending[waiting].node;
                boxDist = pending[waiting].boxDist;
            }
            best.finish(s, i);
        };
        if constexpr (Best::kEachPoint) {
            forPoints(first, last, q.at, descent);
        } else {
            forSlots(first, last, q.at, [&](int s) { descent(s, -1); });
        }
        best.endRange();
    });
}

#endif
