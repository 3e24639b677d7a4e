// parallelPass: a pass of the engine over its points on several threads,
// polling for interrupts as a plain loop does.
#ifndef ORVANE_PARALLEL_PASS_H
#define ORVANE_PARALLEL_PASS_H

#include <cstddef>

#include "ann/parallel_for.h"
#include "interrupts.h"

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

#endif
