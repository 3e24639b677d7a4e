// annParallelFor: one pass over the indices 0..n-1 cut into ranges, spread over
// threads, for the all-points queries and the passes of the engine.
#ifndef ORVANE_ANN_PARALLEL_FOR_H
#define ORVANE_ANN_PARALLEL_FOR_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// The points between two polls, in the engine's passes and the bucket tree's
// all-points queries alike: often enough for an interrupt to be felt at once,
// and the test of a counter costs nothing measurable (src/README.md, "The
// numbers").
constexpr std::size_t kPollInterval = 4096;

// The number of threads that annParallelFor(n, chunk, threads, ...) runs on:
// threads, at most one per range and at least 1.
inline int annThreadsFor(std::size_t n, std::size_t chunk, int threads) {
    const std::size_t ranges = chunk == 0 ? 0 : (n + chunk - 1) / chunk;
    if (threads < 1 || ranges < 2) return 1;
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), ranges));
}

// Calls body(first, last, worker) for the ranges [first, last) of at most chunk
// indices that cover 0..n-1, on annThreadsFor(n, chunk, threads) threads, the
// calling thread among them; worker (0 for the calling thread) tells a body
// which of its per-thread buffers to use. The ranges are taken in order from a
// shared counter, so which thread runs a range depends on timing: a body must
// write only what belongs to its own range (or add to shared integers
// atomically), which callers do by storing every answer by index and summing in
// index order afterwards, so that the results are the same on any number of
// threads.
//
// poll (unless null) is called on the calling thread only: before each range it
// takes, and every few milliseconds while it waits for the others, so a poll
// that asks the user (and must not run elsewhere) can stop a long pass. On one
// thread that is exactly before each range, in order: with chunk the poll
// interval, the spacing of a plain loop. If poll or a body throws, no new
// range is started, every thread is joined, and the first exception is
// rethrown on the calling thread; the results are then partly written. A
// thread that cannot be started leaves its share to the others.
template <class Body>
void annParallelFor(std::size_t n, std::size_t chunk, int threads, void (*poll)(),
                    Body&& body) {
    if (n == 0) return;
    if (chunk == 0) chunk = n;
    const std::size_t ranges = (n + chunk - 1) / chunk;
    const int team = annThreadsFor(n, chunk, threads);
    if (team == 1) {
        for (std::size_t r = 0; r < ranges; ++r) {
            if (poll != nullptr) poll();
            body(r * chunk, std::min(n, (r + 1) * chunk), 0);
        }
        return;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;  // helper threads not yet done (guarded by mutex)
    std::exception_ptr failure;
    const auto fail = [&](std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = e;
        stop.store(true);
    };
    const auto work = [&](int worker, bool polls) {
        while (!stop.load(std::memory_order_relaxed)) {
            if (polls && poll != nullptr) {
                try {
                    poll();
                } catch (...) {
                    fail(std::current_exception());
                    return;
                }
            }
            const std::size_t r = next.fetch_add(1);
            if (r >= ranges) return;
            try {
                body(r * chunk, std::min(n, (r + 1) * chunk), worker);
            } catch (...) {
                fail(std::current_exception());
                return;
            }
        }
    };

    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(team - 1));
    for (int w = 1; w < team; ++w) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++running;
        }
        try {
            helpers.emplace_back([&, w] {
                work(w, false);
                std::lock_guard<std::mutex> lock(mutex);
                --running;
                finished.notify_one();
            });
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            --running;
            break;
        }
    }
    work(0, true);
    // The others finish the ranges they hold; the poll goes on meanwhile.
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            finished.wait_for(lock, std::chrono::milliseconds(10));
            if (running == 0 || poll == nullptr || stop.load()) continue;
            lock.unlock();
            try {
                poll();
            } catch (...) {
                fail(std::current_exception());
            }
            lock.lock();
        }
    }
    for (std::thread& t : helpers) t.join();
    if (failure) std::rethrow_exception(failure);
}

#endif
