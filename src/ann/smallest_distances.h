// SmallestDistances: the k smallest distances met so far, without the points
// at them, for the queries that need only the k-th distance (the bucket
// tree's window descents, the sorted neighbour lists of "KSG"). The searches'
// list of points, ANNkSmallest (k_smallest.h), is another: which of several
// points at one distance it keeps is part of its answer. Here only values
// are kept, so ties need no rule: a distance equal to one held changes no
// value.
#ifndef ORVANE_ANN_SMALLEST_DISTANCES_H
#define ORVANE_ANN_SMALLEST_DISTANCES_H

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

// K > 0: k fixed at compile time, its places written out one by one so that
// they stay in registers; K = 0: k given at run time. The places are in
// increasing order. Two ways in:
// - insert, after clear(): sorted insertion, counted, which moves only the
//   larger distances held (none for a distance at or beyond the last), so
//   that many equal distances and a large k stay cheap; kth() is the k-th
//   once full();
// - merge, after fill(): every place starts infinite and a distance goes in
//   without a branch, place by place the smaller of the old value there and
//   the larger of the distance and the old value a place lower; not counted,
//   kth() infinite while fewer than k went in. For a small K in the inner
//   loop of a search whose steps go either way at random.
template <int K = 0>
class SmallestDistances {
public:
    explicit SmallestDistances(int k = K)
        : k_(K > 0 ? K : k), places_(K > 0 ? 0 : static_cast<std::size_t>(k)) {}
    SmallestDistances(const SmallestDistances&) = delete;
    SmallestDistances& operator=(const SmallestDistances&) = delete;

    // None held, for insert.
    void clear() { count_ = 0; }
    bool full() const { return count_ == k_; }
    void insert(double m) {
        double* d = data();
        int pos = count_ < k_ ? count_++ : k_ - 1;
        while (pos > 0 && d[pos - 1] > m) {
            d[pos] = d[pos - 1];
            --pos;
        }
        d[pos] = m;
    }
    // m taken times times (times > 0), in one move of the larger distances.
    void insert(double m, int times) {
        double* d = data();
        const int pos = static_cast<int>(std::upper_bound(d, d + count_, m) - d);
        const int added = std::min(times, k_ - pos);
        const int kept = std::min(count_ - pos, k_ - pos - added);  // larger ones that stay
        std::copy_backward(d + pos, d + pos + kept, d + pos + added + kept);
        std::fill(d + pos, d + pos + added, m);
        count_ = pos + added + kept;
    }

    // Every place infinite, for merge.
    void fill() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        if constexpr (K > 0) {
            Places<K - 1>::fill(fixed_, inf);
        } else {
            std::fill(places_.begin(), places_.end(), inf);
        }
    }
    void merge(double m) {
        if constexpr (K > 0) {
            Places<K - 1>::merge(fixed_, m);
        } else {
            double* d = places_.data();
            for (int p = k_ - 1; p > 0; --p) d[p] = std::min(d[p], std::max(d[p - 1], m));
            d[0] = std::min(d[0], m);
        }
    }

    double kth() const {
        if constexpr (K > 0) {
            return fixed_[K - 1];
        } else {
            return places_[static_cast<std::size_t>(k_ - 1)];
        }
    }

private:
    template <int P, int = 0>
    struct Places {
        static void merge(double* d, double m) {
            d[P] = std::min(d[P], std::max(d[P - 1], m));
            Places<P - 1>::merge(d, m);
        }
        static void fill(double* d, double to) {
            d[P] = to;
            Places<P - 1>::fill(d, to);
        }
    };
    template <int Unused>
    struct Places<0, Unused> {
        static void merge(double* d, double m) { d[0] = std::min(d[0], m); }
        static void fill(double* d, double to) { d[0] = to; }
    };

    double* data() {
        if constexpr (K > 0) {
            return fixed_;
        } else {
            return places_.data();
        }
    }

    int k_;
    int count_ = 0;
    double fixed_[K > 0 ? K : 1];
    std::vector<double> places_;
};

#endif
