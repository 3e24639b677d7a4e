// ANNkSmallest: the bounded sorted list of (distance, index) pairs in which every
// search of the library collects its results.
#ifndef ORVANE_ANN_K_SMALLEST_H
#define ORVANE_ANN_K_SMALLEST_H

#include <cstddef>

#include "ann.h"

class ANNkSmallest {
public:
    struct Entry {
        double dist;
        int idx;
    };

    int capacity;
    int count;
    // capacity + 1 slots: the last one receives an insertion that falls past the
    // k-th place, so insert never needs a "full" branch. It is never read.
    Entry* entries;

    // A negative k is taken as 0, so that a careless caller never asks for a
    // negative allocation. Small lists live in the object itself: every search
    // makes one, and the estimators make millions of searches with a small k (or
    // k = 0 for the counts), which would otherwise cost one heap allocation each.
    explicit ANNkSmallest(int k)
        : capacity(k > 0 ? k : 0),
          count(0),
          entries(capacity < kInlineSlots ? inlineEntries
                                          : new Entry[static_cast<std::size_t>(capacity) + 1]) {}
    ~ANNkSmallest() {
        if (entries != inlineEntries) delete[] entries;
    }
    ANNkSmallest(const ANNkSmallest&) = delete;
    ANNkSmallest& operator=(const ANNkSmallest&) = delete;

    // The distance a candidate must not exceed. Reads entry capacity - 1, so a list
    // of capacity 0 must never be asked (the searches with k <= 0 do not ask).
    double bound() const {
        return count == capacity ? entries[capacity - 1].dist : ANN_DIST_INF;
    }

    // Only a strictly greater distance moves up, so a pair goes after every pair of
    // equal distance: among ties the one met first stays ahead. A NaN distance moves
    // nothing and lands after everything held.
    void insert(double dist, int idx) {
        int pos = count;
        while (pos > 0 && entries[pos - 1].dist > dist) {
            entries[pos] = entries[pos - 1];
            --pos;
        }
        entries[pos].dist = dist;
        entries[pos].idx = idx;
        if (count < capacity) ++count;
    }

private:
    static constexpr int kInlineSlots = 16;
    Entry inlineEntries[kInlineSlots];
};

#endif
