// What the parts of the R entry points share: the conversion and the run of
// the estimation (entry.cpp), the R conditions and the interrupt bridge
// (entry_conditions.cpp), and the general routines (entry_general.cpp).
// Included by these three files only; with them, the only ones that include Rcpp.
#ifndef ORVANE_ENTRY_R_H
#define ORVANE_ENTRY_R_H

// Rcpp's headers are not clean under -Wextra (function casts, unused
// parameters). The files that include them are built by R alone, under its own
// flags (and CRAN's -Wall -pedantic, which they pass); the CMake build, which
// adds -Wextra -Werror, leaves them out.
#include <Rcpp.h>

#include <cxxabi.h>

#include <chrono>
#include <exception>
#include <typeinfo>

#include "interrupts.h"

namespace entry_r {

// What a failed phase 2 leaves for phase 3. The condition is preserved, since
// it is built before the C++ scope ends and must survive until it is raised.
struct Failure {
    const char* type = nullptr;
    const char* message = nullptr;
    SEXP condition = nullptr;
};

// What the interrupt check of phase 2 found, for phase 3.
struct Stop {
    bool requested = false;  // the check told the engine to stop
    // What R signalled while checking: an interrupt, or an error such as the
    // time limit of setTimeLimit, which R enforces at the same check. Preserved
    // until phase 3 raises it; null if R jumped past the handlers.
    SEXP condition = nullptr;
    std::chrono::steady_clock::time_point nextCheck{};
};

// The engine's interrupt check for the length of phase 2: asks R, at most
// every few milliseconds, whether the user pressed Ctrl-C.
bool stopRequested(void* data);

// Called inside a catch handler, with the exception still alive: builds the
// condition for the exception of this type and message into f.
void record(const std::type_info* type, const char* message, Failure& f);

// Phase 3: raise the condition of a failure, or what R signalled on an
// interrupt; neither returns.
[[noreturn]] void raise(Failure& f);
[[noreturn]] void raise(Stop& stop);

// Phase 2 around work(), which makes every C++ object of the estimation in
// its own frame, so that they are all destroyed when this returns: true if
// work() returned; otherwise the exception is recorded into f (an interrupt
// leaves what R signalled in the Stop that the interrupt check was given).
template <class Work>
bool guarded(Failure& f, Work work) noexcept {
    try {
        work();
        return true;
    } catch (const Interrupted&) {
        // The Stop holds what phase 3 raises.
    } catch (const std::exception& e) {
        record(&typeid(e), e.what(), f);
    } catch (...) {
        record(abi::__cxa_current_exception_type(), "c++ exception (unknown reason)", f);
    }
    return false;
}

// Phases 2 and 3 of a call whose phase 1 protected nProtected objects:
// run(result, f, stop) is phase 2 (the routine's estimation), and
// build(result) makes the R result from the C++ one under R_ToplevelExec and
// returns it preserved (null if it could not). The C++ result lives in this frame's inner scope,
// which ends before any error is raised.
template <class Result, class Run, class Build>
SEXP finish(int nProtected, Run run, Build build) {
    Failure f;
    Stop stop;
    SEXP out = nullptr;
    bool done = false;
    {
        Result result;
        done = run(result, f, stop);
        if (done) {
            struct Call {
                Build* build;
                const Result* result;
                SEXP out;
            } call{&build, &result, nullptr};
            const auto made = [](void* data) {
                Call* c = static_cast<Call*>(data);
                c->out = (*c->build)(*c->result);
            };
            if (R_ToplevelExec(made, &call) && call.out != nullptr) {
                out = call.out;
            } else {
                done = false;
                f.type = "std::bad_alloc";
                f.message = "cannot allocate the result";
            }
        }
    }
    if (stop.requested) raise(stop);
    if (!done) raise(f);
    PROTECT(out);
    R_ReleaseObject(out);
    UNPROTECT(nProtected + 1);
    return out;
}

}  // namespace entry_r

#endif
