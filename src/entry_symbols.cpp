// Rcpp_OrderStatistics: the order statistics of a numeric vector for the
// quantile bins of "discrete" (order_statistics.h), built as the other entry
// points (entry_r.h): conversions first, the C++ work guarded, then the result.
//
// .Call("Rcpp_OrderStatistics", x, ranks, threads): x a double vector without
// NaN, ranks 1-based (each from 1 to length(x)), threads one number. Returns
// the double vector of the values of sort(x) at ranks.
//
// .Call("Rcpp_BinValues", x, breaks, left_open, threads): x a double vector,
// breaks sorted doubles, left_open TRUE or FALSE. Returns
// findInterval(x, breaks, left.open = left_open) + 1 as doubles (NA where x
// is NA), with the attribute "states", the number of bins that hold a value.
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "entry_r.h"
#include "order_statistics.h"

extern "C" SEXP Rcpp_OrderStatistics(SEXP x, SEXP ranks, SEXP threads) {
    const char* failure = nullptr;
    if (TYPEOF(x) != REALSXP) failure = "x must be a double vector";
    if (failure == nullptr && TYPEOF(ranks) != REALSXP && TYPEOF(ranks) != INTSXP) {
        failure = "ranks must be numbers";
    }
    if (failure == nullptr && (!Rf_isNumeric(threads) || XLENGTH(threads) != 1)) {
        failure = "threads must be one number";
    }
    const double* values = failure == nullptr ? REAL(x) : nullptr;
    const std::size_t n = failure == nullptr ? static_cast<std::size_t>(XLENGTH(x)) : 0;
    std::vector<double> at;  // the ranks as doubles, checked in phase 2
    if (failure == nullptr) {
        for (R_xlen_t i = 0; i < XLENGTH(ranks); ++i) {
            at.push_back(TYPEOF(ranks) == REALSXP
                             ? REAL(ranks)[i]
                             : (INTEGER(ranks)[i] == NA_INTEGER ? NAN : INTEGER(ranks)[i]));
        }
    }
    const int nThreads = failure == nullptr ? Rf_asInteger(threads) : 1;
    return entry_r::finish<std::vector<double>>(
        0,
        [&](std::vector<double>& result, entry_r::Failure& f, entry_r::Stop& stop) {
            return entry_r::guarded(f, [&] {
                if (failure != nullptr) throw std::invalid_argument(failure);
                std::vector<std::size_t> r;
                for (double a : at) {
                    if (!(a >= 1.0 && a <= static_cast<double>(n)) || a != std::floor(a)) {
                        throw std::invalid_argument("a rank is not from 1 to length(x)");
                    }
                    r.push_back(static_cast<std::size_t>(a) - 1);
                }
                for (std::size_t i = 0; i < n; ++i) {
                    if (std::isnan(values[i])) throw std::invalid_argument("x has NaN");
                }
                const InterruptCheck check(entry_r::stopRequested, &stop);
                result = orderStatistics(values, n, r, nThreads == NA_INTEGER ? 1 : nThreads);
            });
        },
        [](const std::vector<double>& r) {
            SEXP out = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(r.size())));
            for (std::size_t i = 0; i < r.size(); ++i) REAL(out)[i] = r[i];
            R_PreserveObject(out);
            UNPROTECT(1);
            return out;
        });
}

extern "C" SEXP Rcpp_BinValues(SEXP x, SEXP breaks, SEXP leftOpen, SEXP threads) {
    const char* failure = nullptr;
    if (TYPEOF(x) != REALSXP || TYPEOF(breaks) != REALSXP) {
        failure = "x and breaks must be double vectors";
    }
    if (failure == nullptr && (TYPEOF(leftOpen) != LGLSXP || XLENGTH(leftOpen) != 1)) {
        failure = "left_open must be TRUE or FALSE";
    }
    if (failure == nullptr && (!Rf_isNumeric(threads) || XLENGTH(threads) != 1)) {
        failure = "threads must be one number";
    }
    const double* values = failure == nullptr ? REAL(x) : nullptr;
    const std::size_t n = failure == nullptr ? static_cast<std::size_t>(XLENGTH(x)) : 0;
    const double* cuts = failure == nullptr ? REAL(breaks) : nullptr;
    const std::size_t nCuts = failure == nullptr ? static_cast<std::size_t>(XLENGTH(breaks)) : 0;
    const bool open = failure == nullptr && LOGICAL(leftOpen)[0] == TRUE;
    const int nThreads = failure == nullptr ? Rf_asInteger(threads) : 1;
    struct Binned {
        std::vector<double> codes;
        std::size_t states = 0;
    };
    return entry_r::finish<Binned>(
        0,
        [&](Binned& result, entry_r::Failure& f, entry_r::Stop& stop) {
            return entry_r::guarded(f, [&] {
                if (failure != nullptr) throw std::invalid_argument(failure);
                const std::vector<double> b(cuts, cuts + nCuts);
                for (std::size_t i = 0; i < nCuts; ++i) {
                    if (std::isnan(b[i]) || (i > 0 && b[i] < b[i - 1])) {
                        throw std::invalid_argument("breaks must be sorted numbers");
                    }
                }
                const InterruptCheck check(entry_r::stopRequested, &stop);
                result.codes = binValues(values, n, b, open,
                                         nThreads == NA_INTEGER ? 1 : nThreads, result.states);
            });
        },
        [](const Binned& r) {
            SEXP out = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(r.codes.size())));
            for (std::size_t i = 0; i < r.codes.size(); ++i) {
                REAL(out)[i] = std::isnan(r.codes[i]) ? NA_REAL : r.codes[i];
            }
            Rf_setAttrib(out, Rf_install("states"),
                         Rf_ScalarInteger(static_cast<int>(r.states)));
            R_PreserveObject(out);
            UNPROTECT(1);
            return out;
        });
}
