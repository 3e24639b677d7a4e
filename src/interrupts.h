// Stopping a long estimation from outside: the check that the engine's loops
// poll, and the exception by which they stop.
#ifndef ORVANE_INTERRUPTS_H
#define ORVANE_INTERRUPTS_H

#include <cstddef>
#include <exception>

#include "ann/bucket_tree.h"
#include "ann/parallel_for.h"

// Stopping a long estimation from outside. The loops of the engine that visit
// every point (and the library's all-points queries, through their poll
// argument) call pollInterrupt once every kPollInterval points; it asks the
// installed check and throws Interrupted when the check says to stop. Every
// owner releases on the way out as for any other exception.
class Interrupted : public std::exception {
public:
    const char* what() const noexcept override { return "estimation interrupted"; }
};

// Installs check(data) as the check that pollInterrupt asks, for the life of
// this object; the check installed before it comes back afterwards.
class InterruptCheck {
public:
    InterruptCheck(bool (*check)(void*), void* data);
    ~InterruptCheck();
    InterruptCheck(const InterruptCheck&) = delete;
    InterruptCheck& operator=(const InterruptCheck&) = delete;

private:
    bool (*previousCheck_)(void*);
    void* previousData_;
};

// Throws Interrupted if the installed check returns true; does nothing when
// none is installed. On a helper thread of parallelPass (below) the check,
// which may ask R, is never called: the poll throws Interrupted only once the
// check has said to stop on the thread that asks it.
void pollInterrupt();

// Marks the thread it is made on as a helper thread for its life (when
// helper is true), as parallelPass does for the bodies it runs on its own
// threads.
class HelperThread {
public:
    explicit HelperThread(bool helper);
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

private:
    bool previous_;
};

// A pass of the engine over the indices 0..n-1 on up to `threads` threads
// (annParallelFor, ann/parallel_for.h): body(first, last, worker) for ranges of
// at most chunk indices. The thread that calls it polls as in a plain loop
// (before each range it takes, and while it waits); the polls in the bodies on
// the other threads see only whether a stop was asked, so that an interrupt
// ends every thread within a range. Bodies store their answers by index.
template <class Body>
void parallelPass(std::size_t n, std::size_t chunk, int threads, Body&& body) {
    annParallelFor(n, chunk, threads, pollInterrupt,
                   [&](std::size_t first, std::size_t last, int worker) {
                       const HelperThread helper(worker != 0);
                       body(first, last, worker);
                   });
}

// A few thousand points take from well under a millisecond (filling the
// spaces) to some tens of milliseconds (the descents of embedding 5 at
// N = 10^6): often enough for an interrupt to be felt at once, and the test
// of the counter costs nothing measurable. The library's all-points queries
// poll at the same spacing.
constexpr std::size_t kPollInterval = ANNbucketTree::kPollInterval;

// In a loop over points: polls at point 0 and every kPollInterval points after.
inline void pollAt(std::size_t i) {
    if (i % kPollInterval == 0) pollInterrupt();
}

#endif
