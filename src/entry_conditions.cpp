// The R side of a failure or an interrupt: the R error condition built from a
// C++ exception, the check that asks R for a user's interrupt while the engine
// runs, and phase 3, which raises either once no C++ object is left (see
// entry.cpp for the three phases).
#include <cxxabi.h>

#include <chrono>
#include <cstdlib>

#include "entry_r.h"

namespace entry_r {
namespace {

// Asking R costs some tens of microseconds (it evaluates a tryCatch), and the
// engine polls as often as every few hundred microseconds in its cheap loops,
// so R is asked at most this often: a delay no user notices.
constexpr std::chrono::milliseconds kCheckPeriod{20};

// Runs under R_ToplevelExec: an R error in here ends at that boundary.
void buildCondition(void* data) {
    Failure* f = static_cast<Failure*>(data);
    SEXP cond = PROTECT(Rf_allocVector(VECSXP, 3));
    SET_VECTOR_ELT(cond, 0, Rf_mkString(f->message));
    // "call" and "cppstack" are filled in phase 3, where R may be called freely.

    SEXP names = PROTECT(Rf_allocVector(STRSXP, 3));
    SET_STRING_ELT(names, 0, Rf_mkChar("message"));
    SET_STRING_ELT(names, 1, Rf_mkChar("call"));
    SET_STRING_ELT(names, 2, Rf_mkChar("cppstack"));
    Rf_setAttrib(cond, R_NamesSymbol, names);

    SEXP classes = PROTECT(Rf_allocVector(STRSXP, 4));
    SET_STRING_ELT(classes, 0, Rf_mkChar(f->type));
    SET_STRING_ELT(classes, 1, Rf_mkChar("C++Error"));
    SET_STRING_ELT(classes, 2, Rf_mkChar("error"));
    SET_STRING_ELT(classes, 3, Rf_mkChar("condition"));
    Rf_setAttrib(cond, R_ClassSymbol, classes);

    R_PreserveObject(cond);
    UNPROTECT(3);
    f->condition = cond;  // only once preserved, so a failure above leaks nothing
}

SEXP checkUserInterrupt(void*) {
    R_CheckUserInterrupt();
    return R_NilValue;
}

SEXP keepCondition(SEXP condition, void* data) {
    R_PreserveObject(condition);
    static_cast<Stop*>(data)->condition = condition;
    return R_NilValue;
}

// Runs under R_ToplevelExec, so no handler of the caller's runs here and no
// jump leaves: the condition that ends R's check is caught before R would print
// it or act on it, and phase 3 raises it as if R had raised it there.
void checkCaught(void* data) {
    SEXP classes = PROTECT(Rf_allocVector(STRSXP, 2));
    SET_STRING_ELT(classes, 0, Rf_mkChar("interrupt"));
    SET_STRING_ELT(classes, 1, Rf_mkChar("error"));
    R_tryCatch(checkUserInterrupt, nullptr, classes, keepCondition, data, nullptr, nullptr);
    UNPROTECT(1);
}

// The innermost R function call active when .Call was called, as stop() would
// name it: evaluates (function() sys.call(-1))(), whose -1 skips the helper's
// own frame. NULL when .Call ran at top level. The srcref that sys.call
// attaches to its (fresh) copy is dropped, so the call is the plain call.
SEXP innermostCall() {
    SEXP back = PROTECT(Rf_ScalarInteger(-1));
    SEXP body = PROTECT(Rf_lang2(Rf_install("sys.call"), back));
    SEXP helper = PROTECT(Rf_lang4(Rf_install("function"), R_NilValue, body, R_NilValue));
    SEXP expr = PROTECT(Rf_lang1(helper));
    SEXP call = PROTECT(Rf_eval(expr, R_BaseEnv));  // base's sys.call, whatever is masked
    if (call != R_NilValue) Rf_setAttrib(call, Rf_install("srcref"), R_NilValue);
    UNPROTECT(5);
    return call;
}

}  // namespace

// The engine's interrupt check for the length of phase 2.
bool stopRequested(void* data) {
    Stop& stop = *static_cast<Stop*>(data);
    const auto now = std::chrono::steady_clock::now();
    if (now < stop.nextCheck) return false;
    stop.nextCheck = now + kCheckPeriod;
    // Not completed: R jumped before the handlers were set. R's evaluation
    // checks for interrupts itself now and then, so it is all but always an
    // interrupt that came during R_tryCatch's own setup; else an error that R
    // has reported (memory, say).
    const bool completed = R_ToplevelExec(checkCaught, &stop);
    stop.requested = !completed || stop.condition != nullptr;
    return stop.requested;
}

// Called inside a catch handler, with the exception still alive.
void record(const std::type_info* type, const char* message, Failure& f) {
    int status = 0;
    char* name = type ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
    f.type = name ? name : type ? type->name() : "unknown";
    f.message = message;
    R_ToplevelExec(buildCondition, &f);
    std::free(name);
    f.type = f.message = nullptr;  // both pointed into things that are gone now
}

// Phase 3 of a failure: raises the condition; never returns. Whatever is
// protected at this point is released by R's own unwinding.
[[noreturn]] void raise(Failure& f) {
    SEXP cond = f.condition;
    if (cond) {
        PROTECT(cond);
        R_ReleaseObject(cond);
    } else {
        // buildCondition can only have failed because R could not allocate;
        // this second attempt, with no C++ object left, ends in R's own error
        // if it fails again.
        f.type = f.message = "std::bad_alloc";
        buildCondition(&f);
        cond = PROTECT(f.condition);
        R_ReleaseObject(cond);
    }
    SET_VECTOR_ELT(cond, 1, innermostCall());
    SET_VECTOR_ELT(cond, 2, rcpp_get_stack_trace());
    rcpp_set_stack_trace(R_NilValue);

    SEXP expr = PROTECT(Rf_lang2(Rf_install("stop"), cond));
    Rf_eval(expr, R_GlobalEnv);
    Rf_error("stop() returned");  // not reached
}

// Phase 3 of an interrupted estimation: raises what R signalled; never returns.
[[noreturn]] void raise(Stop& stop) {
    SEXP cond = stop.condition;
    if (cond != nullptr) {
        PROTECT(cond);
        R_ReleaseObject(cond);
        if (!Rf_inherits(cond, "interrupt")) {
            SEXP expr = PROTECT(Rf_lang2(Rf_install("stop"), cond));
            Rf_eval(expr, R_GlobalEnv);
        }
    }
    // A fresh interrupt, as R raises one for Ctrl-C (declared for graphics
    // devices in R_ext/GraphicsDevice.h, which Rcpp.h includes).
    Rf_onintr();
    // Back here only when a handler resumed the interrupt, or interrupts are
    // suspended: the estimation cannot go on from where it stopped.
    Rf_error("the estimation was interrupted and cannot be resumed");
}

}  // namespace entry_r
