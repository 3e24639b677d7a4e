// Rcpp_EstimateTE, the native routine of the general estimation (general.h),
// beside Rcpp_ComputeTE and built the same way (see entry.cpp for the three
// phases): R-level conversions first, the C++ work in one try block, then the
// result or the R error once no C++ object is left. The result's vectors are
// made under R_ToplevelExec, so that an allocation failing there cannot jump
// past the C++ result that they are copied from.
//
// .Call("Rcpp_EstimateTE", target, source, conditions, settings):
// - target, source: lists of numeric vectors, one per trial, of equal lengths
//   trial by trial;
// - conditions: a list with one list per condition, each with one numeric
//   vector per trial, as long as the trial's target;
// - settings: a named list of method, k, radius (-1: the default),
//   safety_check, embedding, target_delay, source_embedding, source_delay, lag,
//   condition_embedding, condition_delay, condition_lag (one per condition),
//   theiler, local and na_omit.
// Returns list(TE, n_points, local, trial, time, states); local, trial and
// time are NULL unless settings$local, and trial and time are 1-based.
//
// settings may also hold threads (one number, at least 1; absent: 1), and for
// "discrete" renyi (one number; absent: 1, Shannon) and bias ("none" or
// "miller_madow"; absent: "none"). The result's element states holds the
// numbers of observed states (future, source past, target past with the
// conditions) of "discrete", NULL for the other methods.
//
// .Call("Rcpp_EstimateTESurrogates", target, sources, conditions, settings):
// the estimates of several sources with one target, made as one (see
// estimateForSources): sources is a list of sources, each like the source
// above; the rest as above, without local values. Returns list(TE, n_points),
// one value per source, each that of Rcpp_EstimateTE with that source; the
// error is Rcpp_EstimateTE's for the first source that fails (after those of
// converting any of them).
//
// .Call("Rcpp_EstimateTEPermuted", target, sources, conditions, settings, index,
// observed): as Rcpp_EstimateTESurrogates with, in place of each source, its
// versions in turn: the source itself if observed is TRUE, then the source
// taken at the positions of each column of index (an integer matrix of 1-based
// positions with one row per value; one trial only). Returns the values in
// that order, source by source: each that of Rcpp_EstimateTESurrogates given
// the permuted series made in R, bit for bit, and the same error.

#include <cxxabi.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "entry_r.h"
#include "general.h"
#include "general_limits.h"
#include "parallel_pass.h"
#include "te.h"

namespace {

using entry_r::Failure;
using entry_r::Stop;

// The settings that are one integer each.
struct IntSettings {
    int k = 0;
    int embedding = 0;
    int targetDelay = 0;
    int sourceEmbedding = 0;
    int sourceDelay = 0;
    int lag = 0;
    int theiler = 0;
};

// Their names in the settings list, in the order in which they are read.
struct IntSetting {
    const char* name;
    int IntSettings::*field;
};
constexpr IntSetting kIntSettings[] = {
    {"k", &IntSettings::k},
    {"embedding", &IntSettings::embedding},
    {"target_delay", &IntSettings::targetDelay},
    {"source_embedding", &IntSettings::sourceEmbedding},
    {"source_delay", &IntSettings::sourceDelay},
    {"lag", &IntSettings::lag},
    {"theiler", &IntSettings::theiler},
};

// What phase 1 hands to phase 2: plain values only (phase 1 may end in an R
// error, which would skip a C++ destructor), and pointers into R memory that
// stays protected until the routine returns.
struct Converted {
    char failure[256] = {0};  // the message of the first conversion that failed
    R_xlen_t nTrials = 0;
    R_xlen_t nConditions = 0;
    // Series (target, source, then each condition) of trial r from
    // series[r * (2 + nConditions)], with the trial's length in lengths[r].
    const double* const* series = nullptr;
    const R_xlen_t* lengths = nullptr;
    const char* method = nullptr;
    double radius = -1.0;
    IntSettings ints;
    const int* conditionSettings = nullptr;  // history, delay, lag of each condition
    bool safetyCheck = false;
    bool local = false;
    bool naOmit = false;
    int threads = 1;
    double renyi = 1.0;
    bool millerMadow = false;
    // Rcpp_EstimateTESurrogates: source j's series of trial r at
    // sources[j * nTrials + r], source 0 that of series.
    R_xlen_t nSources = 1;
    const double* const* sources = nullptr;
    // Rcpp_EstimateTEPermuted: the positions (1-based, column by column,
    // nPositions columns of lengths[0]) and whether each source itself comes
    // before its permuted versions.
    const int* positions = nullptr;
    R_xlen_t nPositions = 0;
    bool withObserved = false;
    int nProtected = 0;
};

bool numericType(SEXP v) {
    switch (TYPEOF(v)) {
    case LGLSXP:
    case INTSXP:
    case REALSXP:
        return true;
    default:
        return false;
    }
}

bool fail(Converted& c, const char* format, const char* what = "", long long a = 0,
          long long b = 0) {
    if (c.failure[0] == 0) std::snprintf(c.failure, sizeof c.failure, format, what, a, b);
    return false;
}

SEXP keep(Converted& c, SEXP v) {
    PROTECT(v);
    ++c.nProtected;
    return v;
}

// The element of a named list, or null.
SEXP element(SEXP list, const char* name) {
    SEXP names = Rf_getAttrib(list, R_NamesSymbol);
    if (TYPEOF(names) != STRSXP) return nullptr;
    for (R_xlen_t i = 0; i < XLENGTH(names) && i < XLENGTH(list); ++i) {
        if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return VECTOR_ELT(list, i);
    }
    return nullptr;
}

// One element as an int without calling R: NA and NaN become INT_MIN (which
// every check refuses), values beyond the range the nearest limit, fractions
// are cut towards 0.
int intAt(SEXP v, R_xlen_t i) {
    if (TYPEOF(v) == REALSXP) {
        const double d = REAL_ELT(v, i);
        if (std::isnan(d) || d <= static_cast<double>(INT_MIN)) return INT_MIN;
        if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
        return static_cast<int>(d);
    }
    const int x = TYPEOF(v) == LGLSXP ? LOGICAL_ELT(v, i) : INTEGER_ELT(v, i);
    return x == NA_INTEGER ? INT_MIN : x;
}

SEXP setting(Converted& c, SEXP settings, const char* name) {
    SEXP v = element(settings, name);
    if (v == nullptr) fail(c, "settings has no element \"%s\"", name);
    return v;
}

bool scalarInt(Converted& c, SEXP settings, const char* name, int& out) {
    SEXP v = setting(c, settings, name);
    if (v == nullptr) return false;
    if (!numericType(v) || XLENGTH(v) != 1) return fail(c, "settings$%s must be one number", name);
    out = intAt(v, 0);
    return true;
}

bool flag(Converted& c, SEXP settings, const char* name, bool& out) {
    SEXP v = setting(c, settings, name);
    if (v == nullptr) return false;
    if (TYPEOF(v) != LGLSXP || XLENGTH(v) != 1) {
        return fail(c, "settings$%s must be TRUE or FALSE", name);
    }
    out = LOGICAL(v)[0] != 0;  // NA counts as TRUE, as in Rcpp_ComputeTE
    return true;
}

bool convertSettings(SEXP settings, Converted& c) {
    if (TYPEOF(settings) != VECSXP) return fail(c, "settings must be a named list");
    SEXP method = setting(c, settings, "method");
    if (method == nullptr) return false;
    if (TYPEOF(method) != STRSXP || XLENGTH(method) != 1) {
        return fail(c, "settings$method must be one string");
    }
    c.method = CHAR(STRING_ELT(method, 0));  // NA_character_ reads as "NA"
    SEXP radius = setting(c, settings, "radius");
    if (radius == nullptr) return false;
    if (!numericType(radius) || XLENGTH(radius) != 1) {
        return fail(c, "settings$radius must be one number");
    }
    c.radius = TYPEOF(radius) == REALSXP ? REAL_ELT(radius, 0)
               : intAt(radius, 0) == INT_MIN ? R_NaReal
                                              : static_cast<double>(intAt(radius, 0));
    for (const IntSetting& i : kIntSettings) {
        if (!scalarInt(c, settings, i.name, c.ints.*i.field)) return false;
    }
    if (!flag(c, settings, "safety_check", c.safetyCheck) || !flag(c, settings, "local", c.local) ||
        !flag(c, settings, "na_omit", c.naOmit)) {
        return false;
    }
    const char* const perCondition[3] = {"condition_embedding", "condition_delay",
                                         "condition_lag"};
    SEXP values = keep(c, Rf_allocVector(INTSXP, 3 * (c.nConditions > 0 ? c.nConditions : 1)));
    for (int j = 0; j < 3; ++j) {
        SEXP v = setting(c, settings, perCondition[j]);
        if (v == nullptr) return false;
        if ((!numericType(v) && !Rf_isNull(v)) || Rf_xlength(v) != c.nConditions) {
            return fail(c, "settings$%s must have one value per condition", perCondition[j]);
        }
        for (R_xlen_t i = 0; i < c.nConditions; ++i) INTEGER(values)[3 * i + j] = intAt(v, i);
    }
    c.conditionSettings = INTEGER(values);
    // Optional: a settings list without it means one thread.
    SEXP threads = element(settings, "threads");
    if (threads != nullptr) {
        if (!numericType(threads) || XLENGTH(threads) != 1) {
            return fail(c, "settings$threads must be one number");
        }
        c.threads = intAt(threads, 0);
    }
    SEXP renyi = element(settings, "renyi");
    if (renyi != nullptr) {
        if (!numericType(renyi) || XLENGTH(renyi) != 1) {
            return fail(c, "settings$renyi must be one number");
        }
        c.renyi = TYPEOF(renyi) == REALSXP ? REAL_ELT(renyi, 0)
                  : intAt(renyi, 0) == INT_MIN ? R_NaReal
                                                : static_cast<double>(intAt(renyi, 0));
    }
    SEXP bias = element(settings, "bias");
    if (bias != nullptr) {
        const bool known = TYPEOF(bias) == STRSXP && XLENGTH(bias) == 1 &&
                           STRING_ELT(bias, 0) != NA_STRING &&
                           (std::strcmp(CHAR(STRING_ELT(bias, 0)), "none") == 0 ||
                            std::strcmp(CHAR(STRING_ELT(bias, 0)), "miller_madow") == 0);
        if (!known) return fail(c, "settings$bias must be \"none\" or \"miller_madow\"");
        c.millerMadow = std::strcmp(CHAR(STRING_ELT(bias, 0)), "miller_madow") == 0;
    }
    return true;
}

// A numeric series as doubles. REAL() may materialise an ALTREP vector (1:n,
// say), an allocation that may jump, so the data pointer is taken here and not
// in phase 2.
bool doubles(Converted& c, SEXP held, R_xlen_t at, SEXP v, const char* what, long long trial,
             const double*& data, R_xlen_t& n) {
    if (!numericType(v)) {
        return trial > 0 ? fail(c, "%s of trial %lld must be a numeric vector", what, trial)
                         : fail(c, "%s must be a numeric vector", what);
    }
    SEXP d = TYPEOF(v) == REALSXP ? v : Rf_coerceVector(v, REALSXP);
    SET_VECTOR_ELT(held, at, d);
    n = XLENGTH(d);
    data = REAL(d);
    return true;
}

// Phase 1. Stops at the first failure.
void convert(SEXP target, SEXP source, SEXP conditions, SEXP settings, Converted& c) {
    if (TYPEOF(target) != VECSXP || TYPEOF(source) != VECSXP) {
        fail(c, "target and source must be lists of numeric vectors, one per trial");
        return;
    }
    if (TYPEOF(conditions) != VECSXP) {
        fail(c, "conditions must be a list, with one list of series per condition");
        return;
    }
    c.nTrials = XLENGTH(target);
    c.nConditions = XLENGTH(conditions);
    if (XLENGTH(source) != c.nTrials) {
        fail(c, "target and source must have the same number of trials");
        return;
    }
    for (R_xlen_t j = 0; j < c.nConditions; ++j) {
        SEXP trials = VECTOR_ELT(conditions, j);
        if (TYPEOF(trials) != VECSXP || XLENGTH(trials) != c.nTrials) {
            fail(c, "every condition must be a list with one series per trial");
            return;
        }
    }
    const R_xlen_t perTrial = 2 + c.nConditions;
    const R_xlen_t nSeries = c.nTrials * perTrial;
    SEXP held = keep(c, Rf_allocVector(VECSXP, nSeries));
    SEXP pointers = keep(c, Rf_allocVector(RAWSXP, (nSeries + 1) * sizeof(double*)));
    SEXP lengths = keep(c, Rf_allocVector(RAWSXP, (c.nTrials + 1) * sizeof(R_xlen_t)));
    const double** series = reinterpret_cast<const double**>(RAW(pointers));
    R_xlen_t* length = reinterpret_cast<R_xlen_t*>(RAW(lengths));
    c.series = series;
    c.lengths = length;
    for (R_xlen_t r = 0; r < c.nTrials; ++r) {
        const long long trial = c.nTrials > 1 ? r + 1 : 0;
        const R_xlen_t at = r * perTrial;
        R_xlen_t nx = 0, n = 0;
        if (!doubles(c, held, at, VECTOR_ELT(target, r), "the target", trial, series[at], nx) ||
            !doubles(c, held, at + 1, VECTOR_ELT(source, r), "the source", trial,
                     series[at + 1], n)) {
            return;
        }
        if (n != nx) {
            fail(c, "the target and the source%s differ in length",
                 trial > 0 ? " of a trial" : "");
            return;
        }
        for (R_xlen_t j = 0; j < c.nConditions; ++j) {
            if (!doubles(c, held, at + 2 + j, VECTOR_ELT(VECTOR_ELT(conditions, j), r),
                         "a condition", trial, series[at + 2 + j], n)) {
                return;
            }
            if (n != nx) {
                fail(c, "a condition differs in length from its target");
                return;
            }
        }
        length[r] = nx;
    }
    convertSettings(settings, c);
}

// Phase 1 of Rcpp_EstimateTESurrogates: the sources after the first (which
// convert() took as the source), each checked as convert() checks its source.
void convertSources(SEXP sources, Converted& c) {
    if (c.failure[0] != 0) return;
    c.nSources = XLENGTH(sources);
    SEXP held = keep(c, Rf_allocVector(VECSXP, c.nSources * c.nTrials));
    SEXP pointers = keep(c, Rf_allocVector(RAWSXP, (c.nSources * c.nTrials + 1) * sizeof(double*)));
    const double** at = reinterpret_cast<const double**>(RAW(pointers));
    c.sources = at;
    const R_xlen_t perTrial = 2 + c.nConditions;
    for (R_xlen_t r = 0; r < c.nTrials; ++r) at[r] = c.series[r * perTrial + 1];
    for (R_xlen_t j = 1; j < c.nSources; ++j) {
        SEXP source = VECTOR_ELT(sources, j);
        if (TYPEOF(source) != VECSXP) {
            fail(c, "target and source must be lists of numeric vectors, one per trial");
            return;
        }
        if (XLENGTH(source) != c.nTrials) {
            fail(c, "target and source must have the same number of trials");
            return;
        }
        for (R_xlen_t r = 0; r < c.nTrials; ++r) {
            const long long trial = c.nTrials > 1 ? r + 1 : 0;
            R_xlen_t n = 0;
            if (!doubles(c, held, j * c.nTrials + r, VECTOR_ELT(source, r), "the source", trial,
                         at[j * c.nTrials + r], n)) {
                return;
            }
            if (n != c.lengths[r]) {
                fail(c, "the target and the source%s differ in length",
                     trial > 0 ? " of a trial" : "");
                return;
            }
        }
    }
}

// Phase 1 of Rcpp_EstimateTEPermuted: the positions and the flag.
void convertPositions(SEXP index, SEXP observed, Converted& c) {
    if (c.failure[0] != 0) return;
    if (TYPEOF(observed) != LGLSXP || XLENGTH(observed) != 1 ||
        LOGICAL_ELT(observed, 0) == NA_LOGICAL) {
        fail(c, "observed must be TRUE or FALSE");
        return;
    }
    c.withObserved = LOGICAL_ELT(observed, 0) == TRUE;
    if (c.nTrials != 1) {
        fail(c, "permuted sources need one trial");
        return;
    }
    const R_xlen_t n = c.lengths[0];
    SEXP dim = Rf_getAttrib(index, R_DimSymbol);
    if (TYPEOF(index) != INTSXP || TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2 ||
        INTEGER(dim)[0] != n) {
        fail(c, "index must be an integer matrix with one row per value");
        return;
    }
    c.nPositions = INTEGER(dim)[1];
    const int* v = INTEGER(index);
    for (R_xlen_t i = 0; i < XLENGTH(index); ++i) {
        if (v[i] == NA_INTEGER || v[i] < 1 || v[i] > n) {
            fail(c, "index must hold positions from 1 to the length of the series");
            return;
        }
    }
    c.positions = v;
}

// The engine's view of what phase 1 converted.
std::vector<Trial> trialsOf(const Converted& c) {
    std::vector<Trial> trials(static_cast<std::size_t>(c.nTrials));
    const R_xlen_t perTrial = 2 + c.nConditions;
    for (R_xlen_t r = 0; r < c.nTrials; ++r) {
        Trial& t = trials[static_cast<std::size_t>(r)];
        const double* const* s = c.series + r * perTrial;
        t.target = s[0];
        t.source = s[1];
        t.conditions.assign(s + 2, s + perTrial);
        t.length = static_cast<std::size_t>(c.lengths[r]);
    }
    return trials;
}

GeneralSettings settingsOf(const Converted& c) {
    GeneralSettings s;
    s.method = c.method;
    s.k = c.ints.k;
    s.target.history = c.ints.embedding;
    s.target.delay = c.ints.targetDelay;
    s.source.history = c.ints.sourceEmbedding;
    s.source.delay = c.ints.sourceDelay;
    s.source.lag = c.ints.lag;
    s.theiler = c.ints.theiler;
    s.epsDistance = c.radius;
    s.safetyCheck = c.safetyCheck;
    s.local = c.local;
    s.omitMissing = c.naOmit;
    s.threads = c.threads;
    s.renyi = c.renyi;
    s.millerMadow = c.millerMadow;
    for (R_xlen_t j = 0; j < c.nConditions; ++j) {
        const int* v = c.conditionSettings + 3 * j;
        s.conditions.push_back({v[0], v[1], v[2]});
    }
    return s;
}

// Phase 2.
bool estimate(const Converted& c, GeneralResult& result, Failure& f, Stop& stop) noexcept {
    return entry_r::guarded(f, [&] {
        if (c.failure[0] != 0) throw std::invalid_argument(c.failure);
        const InterruptCheck check(entry_r::stopRequested, &stop);
        result = estimateGeneral(trialsOf(c), settingsOf(c));
    });
}

// Phase 2 of Rcpp_EstimateTESurrogates.
bool estimateSurrogates(const Converted& c, std::vector<SourceEstimate>& result, Failure& f,
                        Stop& stop) noexcept {
    return entry_r::guarded(f, [&] {
        if (c.failure[0] != 0) throw std::invalid_argument(c.failure);
        const InterruptCheck check(entry_r::stopRequested, &stop);
        std::vector<std::vector<const double*>> sources(static_cast<std::size_t>(c.nSources));
        for (R_xlen_t j = 0; j < c.nSources; ++j) {
            const double* const* s = c.sources + j * c.nTrials;
            sources[static_cast<std::size_t>(j)].assign(s, s + c.nTrials);
        }
        result = estimateForSources(trialsOf(c), sources, settingsOf(c));
    });
}

// Phase 2 of Rcpp_EstimateTEPermuted: every version of every source made
// here, in the order of the result.
bool estimatePermuted(const Converted& c, std::vector<SourceEstimate>& result, Failure& f,
                      Stop& stop) noexcept {
    return entry_r::guarded(f, [&] {
        if (c.failure[0] != 0) throw std::invalid_argument(c.failure);
        const InterruptCheck check(entry_r::stopRequested, &stop);
        const std::size_t n = static_cast<std::size_t>(c.lengths[0]);
        const std::size_t bases = static_cast<std::size_t>(c.nSources);
        const std::size_t permuted = static_cast<std::size_t>(c.nPositions);
        const std::size_t each = (c.withObserved ? 1 : 0) + permuted;
        // Refused before anything is allocated, where the copies could not
        // all be held.
        const double bytes = static_cast<double>(bases) * static_cast<double>(permuted) *
                             static_cast<double>(n) * sizeof(double);
        const std::uint64_t memory = memoryThisProcessCanHave();
        if (memory > 0 && bytes > static_cast<double>(memory)) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "the permuted sources would need %.1f GB, more than the %.1f GB of "
                          "memory this process can have",
                          bytes / (1024.0 * 1024.0 * 1024.0),
                          static_cast<double>(memory) / (1024.0 * 1024.0 * 1024.0));
            throw std::invalid_argument(text);
        }
        std::vector<double> made(bases * permuted * n);
        std::vector<std::vector<const double*>> sources(bases * each);
        for (std::size_t j = 0; j < bases; ++j) {
            std::vector<const double*>* to = &sources[j * each];
            if (c.withObserved) (to++)->assign(1, c.sources[j]);
            for (std::size_t v = 0; v < permuted; ++v) {
                (to++)->assign(1, &made[(j * permuted + v) * n]);
            }
        }
        // The copies on the threads of the estimates, a few hundred at a time.
        parallelPass(bases * permuted, 256, std::min(std::max(c.threads, 1), 256),
                     [&](std::size_t first, std::size_t last, int) {
            for (std::size_t q = first; q < last; ++q) {
                const double* base = c.sources[q / permuted];
                const int* at = c.positions + (q % permuted) * n;
                double* out = &made[q * n];
                for (std::size_t t = 0; t < n; ++t) out[t] = base[at[t] - 1];
            }
        });
        result = estimateForSources(trialsOf(c), sources, settingsOf(c));
    });
}

struct BuiltSurrogates {
    const std::vector<SourceEstimate>* result;
    SEXP out = nullptr;
};

void buildSurrogateResult(void* data) {
    BuiltSurrogates* b = static_cast<BuiltSurrogates*>(data);
    const std::vector<SourceEstimate>& r = *b->result;
    const R_xlen_t n = static_cast<R_xlen_t>(r.size());
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
    SEXP te = Rf_allocVector(REALSXP, n);
    SET_VECTOR_ELT(out, 0, te);
    SEXP points = Rf_allocVector(INTSXP, n);
    SET_VECTOR_ELT(out, 1, points);
    for (R_xlen_t j = 0; j < n; ++j) {
        REAL(te)[j] = r[static_cast<std::size_t>(j)].estimate;
        INTEGER(points)[j] = r[static_cast<std::size_t>(j)].nPoints;
    }
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 2));
    SET_STRING_ELT(names, 0, Rf_mkChar("TE"));
    SET_STRING_ELT(names, 1, Rf_mkChar("n_points"));
    Rf_setAttrib(out, R_NamesSymbol, names);
    R_PreserveObject(out);
    UNPROTECT(2);
    b->out = out;  // only once preserved
}

// Phase 3's allocations, under R_ToplevelExec.
struct Built {
    const GeneralResult* result;
    bool local;
    SEXP out = nullptr;
};

void buildResult(void* data) {
    Built* b = static_cast<Built*>(data);
    const GeneralResult& r = *b->result;
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 6));
    SET_VECTOR_ELT(out, 0, Rf_ScalarReal(r.estimate));
    SET_VECTOR_ELT(out, 1, Rf_ScalarInteger(r.nPoints));
    if (b->local) {
        const R_xlen_t n = static_cast<R_xlen_t>(r.local.size());
        SEXP local = Rf_allocVector(REALSXP, n);
        SET_VECTOR_ELT(out, 2, local);
        SEXP trial = Rf_allocVector(INTSXP, n);
        SET_VECTOR_ELT(out, 3, trial);
        SEXP time = Rf_allocVector(INTSXP, n);
        SET_VECTOR_ELT(out, 4, time);
        for (R_xlen_t i = 0; i < n; ++i) {
            REAL(local)[i] = r.local[i];
            INTEGER(trial)[i] = r.trial[i] + 1;
            INTEGER(time)[i] = r.time[i] + 1;
        }
    }
    if (!r.states.empty()) {
        SEXP states = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(r.states.size()));
        SET_VECTOR_ELT(out, 5, states);
        for (std::size_t i = 0; i < r.states.size(); ++i) INTEGER(states)[i] = r.states[i];
    }
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 6));
    const char* const labels[] = {"TE", "n_points", "local", "trial", "time", "states"};
    for (int i = 0; i < 6; ++i) SET_STRING_ELT(names, i, Rf_mkChar(labels[i]));
    Rf_setAttrib(out, R_NamesSymbol, names);
    R_PreserveObject(out);
    UNPROTECT(2);
    b->out = out;  // only once preserved
}

}  // namespace

extern "C" SEXP Rcpp_EstimateTE(SEXP target, SEXP source, SEXP conditions, SEXP settings) {
    Converted c;
    convert(target, source, conditions, settings, c);
    return entry_r::finish<GeneralResult>(
        c.nProtected,
        [&](GeneralResult& r, Failure& f, Stop& stop) { return estimate(c, r, f, stop); },
        [&](const GeneralResult& r) {
            Built b{&r, c.local};
            buildResult(&b);
            return b.out;
        });
}

namespace {

// The estimates of several sources: made from the sources as given, or (with
// index) from the copies of the sources at the positions of index.
SEXP estimateSources(SEXP target, SEXP sources, SEXP conditions, SEXP settings, SEXP index,
                     SEXP observed) {
    Converted c;
    if (TYPEOF(sources) != VECSXP || XLENGTH(sources) < 1) {
        fail(c, "sources must be a list of one source or more");
    } else {
        convert(target, VECTOR_ELT(sources, 0), conditions, settings, c);
        convertSources(sources, c);
        if (index != nullptr) convertPositions(index, observed, c);
    }
    const bool permuted = index != nullptr;
    return entry_r::finish<std::vector<SourceEstimate>>(
        c.nProtected,
        [&](std::vector<SourceEstimate>& r, Failure& f, Stop& stop) {
            return permuted ? estimatePermuted(c, r, f, stop) : estimateSurrogates(c, r, f, stop);
        },
        [](const std::vector<SourceEstimate>& r) {
            BuiltSurrogates b{&r};
            buildSurrogateResult(&b);
            return b.out;
        });
}

}  // namespace

extern "C" SEXP Rcpp_EstimateTESurrogates(SEXP target, SEXP sources, SEXP conditions,
                                          SEXP settings) {
    return estimateSources(target, sources, conditions, settings, nullptr, nullptr);
}

extern "C" SEXP Rcpp_EstimateTEPermuted(SEXP target, SEXP sources, SEXP conditions,
                                        SEXP settings, SEXP index, SEXP observed) {
    return estimateSources(target, sources, conditions, settings, index, observed);
}
