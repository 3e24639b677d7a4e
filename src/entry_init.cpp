// The package's native routines, registered with R when it loads the shared
// library. .Call("Rcpp_ComputeTE", ..., PACKAGE = "Orvane") finds a routine by
// its name in this table, which also holds its number of arguments (R refuses a
// call with another number); no other symbol of the library can be called.
#include "ann/parallel_for.h"

#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

extern "C" {

SEXP Rcpp_ComputeTE(SEXP X, SEXP Y, SEXP embedding, SEXP k, SEXP method, SEXP epsDistance,
                    SEXP doSafetyCheck);
SEXP Rcpp_EstimateTE(SEXP target, SEXP source, SEXP conditions, SEXP settings);
SEXP Rcpp_EstimateTESurrogates(SEXP target, SEXP sources, SEXP conditions, SEXP settings);
SEXP Rcpp_OrderStatistics(SEXP x, SEXP ranks, SEXP threads);
SEXP Rcpp_BinValues(SEXP x, SEXP breaks, SEXP leftOpen, SEXP threads);
SEXP Rcpp_EstimateTEPermuted(SEXP target, SEXP sources, SEXP conditions, SEXP settings,
                             SEXP index, SEXP observed);

}  // extern "C"

namespace {

// A routine as the table holds it: cast through void (*)(), which GCC lets
// convert to and from any function type without a -Wcast-function-type warning.
template <class Routine>
DL_FUNC entry(Routine* routine) {
    return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(routine));
}

const R_CallMethodDef callMethods[] = {
    {"Rcpp_ComputeTE", entry(&Rcpp_ComputeTE), 7},
    {"Rcpp_EstimateTE", entry(&Rcpp_EstimateTE), 4},
    {"Rcpp_EstimateTESurrogates", entry(&Rcpp_EstimateTESurrogates), 4},
    {"Rcpp_OrderStatistics", entry(&Rcpp_OrderStatistics), 3},
    {"Rcpp_BinValues", entry(&Rcpp_BinValues), 4},
    {"Rcpp_EstimateTEPermuted", entry(&Rcpp_EstimateTEPermuted), 6},
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" {

void R_init_Orvane(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, callMethods, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}

// The waiting helper threads would outlive the library's code otherwise.
void R_unload_Orvane(DllInfo*) { AnnThreadPool::shutDown(); }

}  // extern "C"
