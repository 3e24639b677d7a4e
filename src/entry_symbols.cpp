// Rcpp_OrderStatistics: the order statistics of a numeric vector for the
// quantile bins of "discrete" (order_statistics.h), built as the other entry
// points (entry_r.h): conversions first, the C++ work guarded, then the result.
//
// .Call("Rcpp_OrderStatistics", x, ranks, threads): x a double vector without
// NaN, ranks 1-based (each from 1 to length(x)), threads one number. Returns
// the double vector of the values of sort(x) at ranks.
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
