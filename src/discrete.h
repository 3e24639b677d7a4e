// "discrete": the plug-in conditional mutual information of the future value
// f and the source past sp given zp (the target past with the conditions),
// I(f ; sp | zp), from the counts of the joint states of the points, in nats;
// with settings.renyi = q != 1 the Renyi transfer entropy with escort
// distributions,
//   1/(1 - q) log( (S(f, zp) / S(zp)) / (S(f, zp, sp) / S(zp, sp)) ),
// S(x) the sum over the observed states of x of count^q (the N^q of the
// probabilities cancel); with settings.millerMadow the Shannon estimate plus
// the Miller-Madow terms of its four entropies, (M(f, zp) + M(zp, sp) - M(zp)
// - M(f, zp, sp)) / (2 N), M the numbers of observed states.
//
// Every value of a series is a symbol: equal doubles are one symbol. Counting
// is exact: each series' values get dense codes, the codes of a space's
// coordinates are packed into one 64-bit key in mixed radix, and where the
// product of the radices would pass 2^64 the keys packed so far are given
// dense codes first (at most one per point), so no two states ever share a
// key. The keys are counted in an array where their range is small and by
// sorting otherwise; dense codes follow the order of the keys, and every sum
// runs over the states in that order, so the estimate is the same bits on any
// number of threads.
#ifndef ORVANE_DISCRETE_H
#define ORVANE_DISCRETE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "general.h"
#include "general_points.h"

namespace discrete {

// The dense codes of the points of one space: id[i] in 0..states-1, and the
// number of points of each state.
struct States {
    std::vector<std::uint32_t> id;
    std::uint32_t states = 0;
    std::vector<std::uint32_t> count;
};

// The dense codes of keys[i] < range (range 0: any 64-bit value), numbered in
// increasing order of the keys.
States denseStates(const std::vector<std::uint64_t>& keys, std::uint64_t range, int threads);

// Where the product of the radices of all coordinates (f, zp, sp) is at most
// 2 N + 65536, the points are counted in one table of that product, whose
// margins give the counts of the other spaces: the same states in the same
// order as the dense codes, so the same bits. Tests turn it off to compare.
extern bool tablePath;

// What the estimates of one target take, whatever the source: the codes of
// the target's and the conditions' values, and (made once, when a source
// needs them) the states of f, zp and (f, zp).
class DiscreteTarget {
public:
    // Throws std::invalid_argument where a point of the target or the
    // conditions has a NaN coordinate (missing values not left out).
    DiscreteTarget(const std::vector<Trial>& trials, const general_points::Layouts& layouts,
                   const general_points::PointTimes& times, const GeneralSettings& settings,
                   int threads);

    // The estimate with the sources of `trials` (whose targets and
    // conditions are those given to the constructor); local (unless null)
    // receives the value of every point, log(p(f | zp, sp) / p(f | zp)) (plus
    // the Miller-Madow term, the same for every point, so that their mean is
    // the estimate), and states (unless null) the numbers of observed states
    // {f, sp, zp}.
    double estimate(const std::vector<Trial>& trials, std::vector<double>* local,
                    std::vector<int>* states, int threads) const;

    ~DiscreteTarget();
    DiscreteTarget(const DiscreteTarget&) = delete;
    DiscreteTarget& operator=(const DiscreteTarget&) = delete;

private:
    struct Codes;
    const general_points::Layouts& l_;
    const general_points::PointTimes& times_;
    const GeneralSettings& s_;
    std::unique_ptr<Codes> codes_;
    std::uint64_t fzRange_ = 0;  // the product of the radices of f and zp; 0 beyond 2^64
    mutable std::once_flag made_;
    mutable States f_, z_, fz_;

    void makeStates(int threads) const;
};

}  // namespace discrete

#endif
