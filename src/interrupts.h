// Stopping a long estimation from outside: the check that the engine's loops
// poll, and the exception by which they stop.
#ifndef ORVANE_INTERRUPTS_H
#define ORVANE_INTERRUPTS_H

#include <cstddef>
#include <exception>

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
// none is installed. On a helper thread of parallelPass (parallel_pass.h) the check,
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

// In a loop over points: polls at point 0 and every kPollInterval points after.
inline void pollAt(std::size_t i) {
    if (i % kPollInterval == 0) pollInterrupt();
}

#endif
