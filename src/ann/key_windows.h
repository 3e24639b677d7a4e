// ANNkeyWindows: for every point of a set, the points whose keys (times, say)
// lie within a window around its own, which a query must leave out.
#ifndef ORVANE_ANN_KEY_WINDOWS_H
#define ORVANE_ANN_KEY_WINDOWS_H

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

// The window of point i: the points j with |key[j] - key[i]| <= window, i
// itself always among them (a negative window is taken as 0). Without keys
// (key null) a point's index is its key. The members of a window are found by
// walking out from the point in key order, so a window of w steps over
// distinct keys costs at most 2 w + 1 visits. Keys already in increasing
// order (as times are) need no sorted copy; others are sorted once, which
// costs two ints per point.
class ANNkeyWindows {
public:
    ANNkeyWindows(const std::int64_t* key, int n, std::int64_t window)
        : key_(key), n_(n > 0 ? n : 0), window_(window > 0 ? window : 0) {
        bool sorted = true;
        bool distinct = true;
        for (int i = 1; key_ != nullptr && i < n_; ++i) {
            sorted = sorted && key_[i - 1] <= key_[i];
            distinct = distinct && key_[i - 1] < key_[i];
        }
        onlySelf_ = window_ == 0 && sorted && distinct;
        if (sorted) return;
        // Unsorted keys may repeat: distinct ones are checked in key order.
        order_.resize(static_cast<std::size_t>(n_));
        std::iota(order_.begin(), order_.end(), 0);
        std::stable_sort(order_.begin(), order_.end(),
                         [this](int a, int b) { return key_[a] < key_[b]; });
        position_.resize(static_cast<std::size_t>(n_));
        for (int p = 0; p < n_; ++p) position_[order_[p]] = p;
        bool repeats = false;
        for (int p = 1; p < n_; ++p) repeats = repeats || key_[order_[p - 1]] == key_[order_[p]];
        onlySelf_ = window_ == 0 && !repeats;
    }

    std::int64_t keyOf(int i) const { return key_ != nullptr ? key_[i] : i; }
    // |a - b| <= window, without overflow for any two keys: the difference
    // taken modulo 2^64 is the true one.
    bool near(std::int64_t a, std::int64_t b) const {
        const std::uint64_t d = a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                                      : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
        return d <= static_cast<std::uint64_t>(window_);
    }
    // Whether every window holds its own point alone.
    bool onlySelf() const { return onlySelf_; }

    // f(j) for every point j of the window of point i, i first.
    template <class F>
    void forEach(int i, F f) const {
        f(i);
        if (onlySelf_) return;
        const int p = position_.empty() ? i : position_[i];
        const std::int64_t own = keyOf(i);
        for (int q = p - 1; q >= 0 && near(keyAt(q), own); --q) f(pointAt(q));
        for (int q = p + 1; q < n_ && near(keyAt(q), own); ++q) f(pointAt(q));
    }
    // The number of members, by binary search in key order: a wide window
    // costs no more than a narrow one.
    int size(int i) const {
        if (onlySelf_) return 1;
        const std::int64_t own = keyOf(i);
        const std::int64_t low = own < INT64_MIN + window_ ? INT64_MIN : own - window_;
        const std::int64_t high = own > INT64_MAX - window_ ? INT64_MAX : own + window_;
        // The first place in key order whose key is at least (or above) a key.
        const auto firstFrom = [this](std::int64_t k, bool above) {
            int lo = 0, hi = n_;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                const std::int64_t at = keyAt(mid);
                if (above ? at <= k : at < k) {
                    lo = mid + 1;
                } else {
                    hi = mid;
                }
            }
            return lo;
        };
        return firstFrom(high, true) - firstFrom(low, false);
    }

private:
    const std::int64_t* key_;
    int n_;
    std::int64_t window_;
    bool onlySelf_ = false;
    std::vector<int> order_;     // points in key order; empty if the keys are in order
    std::vector<int> position_;  // place of each point in order_

    int pointAt(int p) const { return order_.empty() ? p : order_[p]; }
    std::int64_t keyAt(int p) const { return keyOf(pointAt(p)); }
};

#endif
