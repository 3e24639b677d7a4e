// The general estimation: any embedding of the target, the source and
// conditioning series, several trials pooled, points that touch a missing
// value left out, a Theiler window, local values, and the methods
// "MI_diff", "Correlation", "KSG", "discrete" (discrete.h) and "Gaussian"
// (gaussian.h). Plain C++, beside compute_TE (te.h),
// which it matches bit for bit where their settings meet: every history,
// delay and lag 1, one trial, no condition, no window.
#ifndef ORVANE_GENERAL_H
#define ORVANE_GENERAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The past values of one series in a point: `history` values, `delay` steps
// apart, the most recent `lag` steps before the predicted value. The target's
// own past always starts one step before it (its lag is 1).
struct PastValues {
    int history = 1;
    int delay = 1;
    int lag = 1;
};

// One trial: the target, the source and the conditions, all of `length`
// values. The pointers are borrowed for the length of the call.
struct Trial {
    const double* target = nullptr;
    const double* source = nullptr;
    std::vector<const double*> conditions;  // one per condition
    std::size_t length = 0;
};

struct GeneralSettings {
    std::string method = "MI_diff";  // "MI_diff", "Correlation", "KSG", "Gaussian" (or
                                     // lower case), "discrete"
    int k = 4;
    double epsDistance = -1.0;  // "Correlation": the radius; -1 for the default
    bool safetyCheck = false;   // "MI_diff" and "Correlation": as compute_TE's
    PastValues target;          // lag ignored: always 1
    PastValues source;
    std::vector<PastValues> conditions;  // one per condition of every trial
    int theiler = 0;            // "KSG": points s with |s - t| <= theiler are not neighbours of t
    bool local = false;         // keep the value of every point ("KSG", "MI_diff", "Gaussian")
    bool omitMissing = false;   // leave out points that touch a NaN
    double renyi = 1.0;         // "discrete": the Renyi order q > 0; 1: Shannon
    bool millerMadow = false;   // "discrete": the Miller-Madow correction (Shannon only)
    int threads = 1;            // at least 1 (more than 256 count as 256); the
                                // estimate is the same on any number
};

struct GeneralResult {
    double estimate = 0.0;
    int nPoints = 0;
    // With settings.local: one value per point, in point order, and for every
    // point its trial (0-based) and the index in that trial of the value it
    // predicts (0-based: t + 1).
    std::vector<double> local;
    std::vector<int> trial;
    std::vector<int> time;
    // "discrete": the numbers of observed states of the future value, the
    // source past and the target past with the conditions; empty otherwise.
    std::vector<int> states;
};

// Throws std::invalid_argument with a message naming the setting on bad
// settings or data, and Interrupted (interrupts.h) when asked to stop.
GeneralResult estimateGeneral(const std::vector<Trial>& trials, const GeneralSettings& settings);

// The estimates of several sources, each with the target and the conditions
// of the trials: sources[j][r] is source j's series of trial r (as long as the
// trial; the trials' own sources are not read). Each estimate, and its number
// of points, is estimateGeneral's with that source, bit for bit; what does not
// depend on the source (the target's spaces, their structures, the future
// values) is made once, and the sources run side by side on the threads where
// they can. settings.local is ignored. If a source fails, throws what
// estimateGeneral throws for the first one that does, in the order of the
// sources.
struct SourceEstimate {
    double estimate = 0.0;
    int nPoints = 0;
};
std::vector<SourceEstimate> estimateForSources(
    const std::vector<Trial>& trials, const std::vector<std::vector<const double*>>& sources,
    const GeneralSettings& settings);

#endif
