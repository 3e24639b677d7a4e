// Rcpp_ComputeTE, the package's one native routine (found by name through
// useDynLib(Orvane), no registration). It converts the seven .Call arguments,
// runs compute_TE and turns every C++ exception into an R error condition.
//
// An R error is a longjmp, which skips C++ destructors, and a C++ exception
// must never unwind through R's frames. So the routine runs in three phases:
//   1. R-level conversions, with only SEXPs and plain values alive: any R
//      error here (R's own coercion warning under options(warn = 2), memory)
//      leaves nothing behind but the protect stack, which R resets itself.
//   2. The C++ work inside one try block in its own function. No R call that
//      can longjmp runs there, except under R_ToplevelExec, which stops it.
//   3. With every C++ object destroyed, the result list or the R error.
//
// A user's interrupt (Ctrl-C) is R's business too: during phase 2 the engine
// polls a check that asks R for it under R_ToplevelExec, catching whatever R
// signals there, and stops by exception; phase 3 raises the interrupt again,
// now that nothing but R's frames would be skipped.

// Rcpp casts R_GetCCallable's result to each routine's type in its headers,
// which -Wextra reports; the casts are Rcpp's business, not this file's.
#pragma GCC diagnostic push
#ifdef __clang__
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#pragma GCC diagnostic ignored "-Wcast-function-type"
#include <Rcpp.h>
#pragma GCC diagnostic pop

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

#include "te.h"

namespace {

const char* const notCompatible = "not compatible with requested type";
const char* const singleValue = "expecting a single value";
const char* const notString = "expecting a string";

// What phase 1 hands to phase 2: plain values and pointers into R vectors that
// stay protected until the routine returns.
struct Converted {
    const char* failure = nullptr;  // message of the first conversion that failed
    const double* x = nullptr;
    R_xlen_t nx = 0;
    const double* y = nullptr;
    R_xlen_t ny = 0;
    const char* method = nullptr;
    int embedding = 0;
    int k = 0;
    double epsDistance = 0;
    bool doSafetyCheck = false;
    int nProtected = 0;
};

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

// Asking R costs some tens of microseconds (it evaluates a tryCatch), and the
// engine polls as often as every few hundred microseconds in its cheap loops,
// so R is asked at most this often: a delay no user notices.
constexpr std::chrono::milliseconds kCheckPeriod{20};

bool coercible(SEXP v) {
    switch (TYPEOF(v)) {
    case LGLSXP:
    case INTSXP:
    case REALSXP:
    case CPLXSXP:
    case RAWSXP:
        return true;
    default:
        return false;
    }
}

SEXP coerced(SEXP v, int type, Converted& c) {
    if (TYPEOF(v) == type) return v;
    SEXP out = PROTECT(Rf_coerceVector(v, static_cast<SEXPTYPE>(type)));
    ++c.nProtected;
    return out;
}

// REAL() may have to materialise an ALTREP vector (1:n, say), an allocation
// that can fail by longjmp, so the data pointer is taken here and not during
// the copy in phase 2.
bool series(SEXP v, const double*& data, R_xlen_t& n, Converted& c) {
    if (!coercible(v)) {
        c.failure = notCompatible;
        return false;
    }
    SEXP d = coerced(v, REALSXP, c);
    n = XLENGTH(d);
    data = REAL(d);
    return true;
}

// Length before type: NULL says "expecting a single value", "7" says "not
// compatible with requested type".
bool scalar(SEXP v, Converted& c) {
    if (Rf_xlength(v) != 1) {
        c.failure = singleValue;
        return false;
    }
    if (!coercible(v)) {
        c.failure = notCompatible;
        return false;
    }
    return true;
}

// Stops at the first failure: the later arguments are not even looked at, as
// their coercions could warn about values that are never used.
void convert(SEXP X, SEXP Y, SEXP embedding, SEXP k, SEXP method, SEXP epsDistance,
             SEXP doSafetyCheck, Converted& c) {
    if (!series(X, c.x, c.nx, c)) return;
    if (!series(Y, c.y, c.ny, c)) return;

    // For the method the type comes first: 3 and a factor are "expecting a string".
    if (TYPEOF(method) != STRSXP) {
        c.failure = notString;
        return;
    }
    if (XLENGTH(method) != 1) {
        c.failure = singleValue;
        return;
    }
    c.method = CHAR(STRING_ELT(method, 0));  // NA_character_ reads as "NA"

    if (!scalar(embedding, c)) return;
    c.embedding = INTEGER(coerced(embedding, INTSXP, c))[0];
    if (!scalar(k, c)) return;
    c.k = INTEGER(coerced(k, INTSXP, c))[0];
    if (!scalar(epsDistance, c)) return;
    c.epsDistance = REAL(coerced(epsDistance, REALSXP, c))[0];
    if (!scalar(doSafetyCheck, c)) return;
    // NA_LOGICAL is non-zero, so NA turns the check on.
    c.doSafetyCheck = LOGICAL(coerced(doSafetyCheck, LGLSXP, c))[0] != 0;
}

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

// Phase 2. Every C++ object of the estimation lives in this frame, so they are
// all destroyed by the time it returns.
bool estimate(const Converted& c, double& TE, Failure& f, Stop& stop) noexcept {
    try {
        if (c.failure) throw Rcpp::not_compatible(c.failure);
        const InterruptCheck check(stopRequested, &stop);
        std::vector<double> x(c.x, c.x + c.nx);
        std::vector<double> y(c.y, c.y + c.ny);
        compute_TE(TE, x, y, c.embedding, c.k, std::string(c.method), c.epsDistance,
                   c.doSafetyCheck);
        return true;
    } catch (const Interrupted&) {
        // stop holds what phase 3 raises.
    } catch (const std::exception& e) {
        record(&typeid(e), e.what(), f);
    } catch (...) {
        record(abi::__cxa_current_exception_type(), "c++ exception (unknown reason)", f);
    }
    return false;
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

}  // namespace

extern "C" SEXP Rcpp_ComputeTE(SEXP X, SEXP Y, SEXP embedding, SEXP k, SEXP method,
                               SEXP epsDistance, SEXP doSafetyCheck) {
    Converted c;
    convert(X, Y, embedding, k, method, epsDistance, doSafetyCheck, c);

    double TE = 0;
    Failure f;
    Stop stop;
    const bool done = estimate(c, TE, f, stop);
    if (stop.requested) raise(stop);
    if (!done) raise(f);

    SEXP result = PROTECT(Rf_allocVector(VECSXP, 1));
    SET_VECTOR_ELT(result, 0, Rf_ScalarReal(TE));
    SEXP names = PROTECT(Rf_mkString("TE"));
    Rf_setAttrib(result, R_NamesSymbol, names);
    UNPROTECT(c.nProtected + 2);
    return result;
}
