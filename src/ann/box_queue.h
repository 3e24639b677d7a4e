// ANNboxQueue: the min-heap of cells not yet visited by the priority search, keyed
// by a lower bound on each cell's distance from the query.
#ifndef ORVANE_ANN_BOX_QUEUE_H
#define ORVANE_ANN_BOX_QUEUE_H

#include "ann.h"

class ANNboxQueue {
public:
    struct Entry {
        double dist;
        ANNkd_node* node;  // not owned
    };

    int count;
    int capacity;
    // capacity + 1 slots, used from position 1, so that the children of position i
    // stand at 2i and 2i + 1.
    Entry* entries;

    explicit ANNboxQueue(int cap)
        : count(0), capacity(cap > 0 ? cap : 0), entries(new Entry[capacity + 1]) {}
    ~ANNboxQueue() { delete[] entries; }
    ANNboxQueue(const ANNboxQueue&) = delete;
    ANNboxQueue& operator=(const ANNboxQueue&) = delete;

    bool isEmpty() const { return count == 0; }

    // A new entry does not rise past a parent of equal distance. The tie order of
    // the search's results depends on these comparisons, so they are exact as
    // written (a NaN distance rises to the top).
    void push(double dist, ANNkd_node* node) {
        // A built tree never needs more entries than points, but a tree assembled
        // otherwise may (a root that is the empty leaf over 0 points): report, then
        // grow rather than write past the array.
        if (count == capacity) {
            annError("Priority queue overflow.", ANNabort);
            grow();
        }
        int r = ++count;
        while (r > 1) {
            const int p = r / 2;
            if (dist >= entries[p].dist) break;
            entries[r] = entries[p];
            r = p;
        }
        entries[r].dist = dist;
        entries[r].node = node;
    }

    // Needs a non-empty queue. Of two equal children the left one moves up.
    Entry popMin() {
        const Entry top = entries[1];
        const Entry last = entries[count];
        --count;
        int r = 1;
        int c = 2;
        while (c <= count) {
            if (c < count && entries[c].dist > entries[c + 1].dist) ++c;
            if (entries[c].dist >= last.dist) break;
            entries[r] = entries[c];
            r = c;
            c = 2 * r;
        }
        entries[r] = last;
        return top;
    }

private:
    void grow() {
        const int larger = capacity > 0 ? 2 * capacity : 1;
        Entry* bigger = new Entry[larger + 1];
        for (int i = 1; i <= count; ++i) bigger[i] = entries[i];
        delete[] entries;
        entries = bigger;
        capacity = larger;
    }
};

#endif
