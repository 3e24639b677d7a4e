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
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#if !defined(_WIN32)
#include <unistd.h>
#endif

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

// The helper threads of annParallelFor, started once and kept waiting between
// passes: starting a thread costs tens of microseconds or more on a busy
// machine, and one estimate makes hundreds of passes. A pass hands its
// helpers' share to the pool as tasks; a task that no thread has taken when
// the pass is done is withdrawn, so a pass never waits for a thread to come
// free (its caller does the work itself, as with fewer threads). There are as
// many threads as tasks have been waiting at once, so that passes within
// passes, on threads of their own, find helpers too.
class AnnThreadPool {
public:
    // The pass's side of its tasks: how many started and finished, and
    // whether it still takes helpers. Shared with the tasks, so that a task
    // taken after its pass ended finds it closed.
    struct Pass {
        std::mutex mutex;
        std::condition_variable finished;
        int started = 0;
        int done = 0;
        bool closed = false;
    };

    // The pool of this process; a child made by fork (which has none of its
    // parent's threads) starts its own.
    static AnnThreadPool& instance() {
        static std::mutex guard;
        // Never deleted: at exit the waiting threads end with the process, and
        // the pool of a parent is not this process's to join.
        static AnnThreadPool* pool = nullptr;
        std::lock_guard<std::mutex> lock(guard);
        if (pool == nullptr || pool->pid_ != currentProcess()) pool = new AnnThreadPool();
        return *pool;
    }

    // Queues run(worker) for each worker from 1 to helpers under pass.
    void submit(const std::shared_ptr<Pass>& pass, int helpers,
                const std::function<void(int)>* run) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int w = 1; w <= helpers; ++w) queue_.push_back({pass, run, w});
        while (idle_ < static_cast<int>(queue_.size())) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (...) {
                break;  // the tasks left wait for a thread, or are withdrawn
            }
            ++idle_;
        }
        wake_.notify_all();
    }

    // Withdraws the tasks of pass that no thread has taken.
    void withdraw(const std::shared_ptr<Pass>& pass) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = queue_.begin(); it != queue_.end();) {
            it = it->pass == pass ? queue_.erase(it) : it + 1;
        }
    }

    // Ends and joins the threads (when the library is unloaded); a later
    // pass starts new ones.
    static void shutDown() {
        AnnThreadPool& pool = instance();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(pool.mutex_);
            pool.quit_ = true;
            pool.wake_.notify_all();
            threads.swap(pool.threads_);
        }
        for (std::thread& t : threads) t.join();
        std::lock_guard<std::mutex> lock(pool.mutex_);
        pool.quit_ = false;
        pool.idle_ = 0;
    }

private:
    struct Task {
        std::shared_ptr<Pass> pass;
        const std::function<void(int)>* run;
        int worker;
    };

    static long currentProcess() {
#if defined(_WIN32)
        return 0;
#else
        return static_cast<long>(getpid());
#endif
    }

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (quit_) return;
            Task task = std::move(queue_.front());
            queue_.pop_front();
            --idle_;
            lock.unlock();
            {
                std::lock_guard<std::mutex> passLock(task.pass->mutex);
                if (task.pass->closed) task.run = nullptr;
                else ++task.pass->started;
            }
            // The pass waits for every task that started, so run stays alive.
            if (task.run != nullptr) {
                (*task.run)(task.worker);
                std::lock_guard<std::mutex> passLock(task.pass->mutex);
                ++task.pass->done;
                task.pass->finished.notify_all();
            }
            task.pass.reset();
            lock.lock();
            ++idle_;
        }
    }

    AnnThreadPool() : pid_(currentProcess()) {}

    long pid_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::vector<std::thread> threads_;
    int idle_ = 0;  // threads not running a task
    bool quit_ = false;
};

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
// range is started, every helper is waited for, and the first exception is
// rethrown on the calling thread; the results are then partly written. The
// helpers come from AnnThreadPool; one that cannot be had leaves its share to
// the others.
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

    // The helpers: worker w of the pool's tasks runs work(w, false).
    const std::function<void(int)> help = [&](int w) { work(w, false); };
    const auto pass = std::make_shared<AnnThreadPool::Pass>();
    AnnThreadPool& pool = AnnThreadPool::instance();
    pool.submit(pass, team - 1, &help);
    work(0, true);
    // No helper starts after this; those that started finish the ranges they
    // hold, and the poll goes on meanwhile.
    pool.withdraw(pass);
    {
        std::unique_lock<std::mutex> lock(pass->mutex);
        pass->closed = true;
        while (pass->done < pass->started) {
            pass->finished.wait_for(lock, std::chrono::milliseconds(10));
            if (pass->done == pass->started || poll == nullptr || stop.load()) continue;
            lock.unlock();
            try {
                poll();
            } catch (...) {
                fail(std::current_exception());
            }
            lock.lock();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

#endif
