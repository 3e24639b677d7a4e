// Rcpp_ComputeTE, the package's first native routine (found by name in the
// table of entry_init.cpp). It converts the seven .Call arguments,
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
//
// Here: phases 1 and 2 and the routine itself. The R conditions, the interrupt
// check and phase 3 are in entry_conditions.cpp.

#include <cxxabi.h>

#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

#include "entry_r.h"
#include "te.h"

namespace {

using entry_r::Failure;
using entry_r::Stop;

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

// Phase 2. Every C++ object of the estimation lives in this frame, so they are
// all destroyed by the time it returns.
bool estimate(const Converted& c, double& TE, Failure& f, Stop& stop) noexcept {
    return entry_r::guarded(f, [&] {
        if (c.failure) throw Rcpp::not_compatible(c.failure);
        const InterruptCheck check(entry_r::stopRequested, &stop);
        std::vector<double> x(c.x, c.x + c.nx);
        std::vector<double> y(c.y, c.y + c.ny);
        compute_TE(TE, x, y, c.embedding, c.k, std::string(c.method), c.epsDistance,
                   c.doSafetyCheck);
    });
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
    if (stop.requested) entry_r::raise(stop);
    if (!done) entry_r::raise(f);

    SEXP result = PROTECT(Rf_allocVector(VECSXP, 1));
    SET_VECTOR_ELT(result, 0, Rf_ScalarReal(TE));
    SEXP names = PROTECT(Rf_mkString("TE"));
    Rf_setAttrib(result, R_NamesSymbol, names);
    UNPROTECT(c.nProtected + 2);
    return result;
}
