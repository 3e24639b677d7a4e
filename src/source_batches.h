// The scheduling of the sources of one estimation with one target: how they
// share the threads, which runs side by side, and which failure is reported.
#ifndef ORVANE_SOURCE_BATCHES_H
#define ORVANE_SOURCE_BATCHES_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "interrupts.h"
#include "parallel_pass.h"

// A source's estimate, or what its estimation threw.
struct Outcome {
    double estimate = 0.0;
    std::exception_ptr error;
};

// Keeps what a step that all sources share throws, so that each source
// reports it where its own estimation would have; an interrupt is thrown.
template <class Step>
std::exception_ptr sharedStep(Step step) {
    try {
        step();
    } catch (const Interrupted&) {
        throw;
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The first source that failed, in the order of the sources, on any number of
// threads: a batch of sources after it need not run, since only its error is
// reported.
class FirstFailure {
public:
    explicit FirstFailure(std::size_t none) : first_(none) {}
    void record(std::size_t q) {
        std::size_t seen = first_.load();
        while (q < seen && !first_.compare_exchange_weak(seen, q)) {
        }
    }
    bool before(std::size_t q) const { return first_.load() < q; }

private:
    std::atomic<std::size_t> first_;
};

// How batches of sources share the threads: `side` batches run side by side,
// each on `each` threads. Side by side, each estimation must keep to what may
// run on several threads at once (the structures built from the points, and
// the lazy tree of a space for its tied neighbours); where mayShare() says it
// cannot (a value that is not finite, say, sends a query to a designed tree
// and its search state, which stay on the calling thread), the batches run
// one after another, each on every thread. mayShare is asked only where
// several batches and threads could share. Side by side, the points of all
// the estimations (`points` each) are kept to some millions at once.
struct ThreadSplit {
    int side = 1;
    int each = 1;
};
template <class MayShare>
ThreadSplit splitThreads(std::size_t batches, int threads, std::int64_t points,
                         std::int64_t coordinates, MayShare mayShare) {
    constexpr std::int64_t kPointsAtOnce = std::int64_t{1} << 22;
    ThreadSplit split;
    split.each = threads;
    if (batches < 2 || threads < 2 || !mayShare()) return split;
    // Bounded by a constant: the points, and the coordinates of a source's two
    // spaces (`coordinates` per point).
    const std::int64_t n = std::max<std::int64_t>(1, points);
    const std::int64_t perPoint = std::max<std::int64_t>(1, coordinates);
    const std::int64_t byMemory = std::max<std::int64_t>(
        1, std::min(kPointsAtOnce / n, 16 * kPointsAtOnce / (n * perPoint)));
    split.side = static_cast<int>(
        std::min<std::int64_t>({static_cast<std::int64_t>(batches), threads, byMemory}));
    if (split.side > 1) split.each = std::max(1, threads / split.side);
    return split;
}

// Runs batch(from, to, each) for the sources [from, to) of every batch of
// `per` sources in their order, side by side as split says; a batch that
// starts after a failure recorded in failed is not run. An interrupt ends
// them all.
template <class Batch>
void forEachBatch(std::size_t count, std::size_t per, const ThreadSplit& split,
                  const FirstFailure& failed, Batch batch) {
    const std::size_t batches = (count + per - 1) / per;
    parallelPass(batches, 1, split.side, [&](std::size_t first, std::size_t last, int) {
        for (std::size_t b = first; b < last; ++b) {
            const std::size_t from = b * per, to = std::min(count, from + per);
            if (failed.before(from)) continue;
            batch(from, to, split.each);
        }
    });
}

#endif
