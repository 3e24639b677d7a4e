// The limits of the general estimation's settings (general.h) against its
// data, checked before anything is sized by a setting. Plain C++.
//
// What the estimation allocates, and what bounds it:
// - the layout of the points' coordinates (one entry per history value):
//   checked here, every series' past within the longest trial;
// - the point arrays of the spaces, points times coordinates: checked here,
//   against the memory this process can have;
// - the times of the points, the keys of the Theiler window, the copies of
//   the trials and the outcome of each source: bounded by the data's size
//   (the points, the trials, the sources given);
// - buffers of k entries (neighbour lists, k smallest distances): made only
//   where k is at most the number of points (checked at each);
// - per-thread buffers and threads: at most 256 threads, however many are
//   asked for; sources estimated side by side: kept to 2^22 points and 2^26
//   coordinates (512 MB) at once (splitThreads, source_batches.h);
// - the sorted neighbour lists of "KSG": only for sets that fit a fixed size;
// - the scatter rows of "Gaussian": at most 2^24 values (or one row), of at
//   most 1024 coordinates (gaussian.h).
// The Theiler window and the radius size nothing.
#ifndef ORVANE_GENERAL_LIMITS_H
#define ORVANE_GENERAL_LIMITS_H

#include <cstdint>
#include <vector>

#include "general.h"

// Throws std::invalid_argument with a message that names the setting, its
// value and its limit if the histories, delays and lags reach so far back that
// no trial gives a point (or the trials are too short for any point), or if
// the points of one estimation's spaces would need more memory than this
// process can have. Histories, delays and lags below 1 are left to the
// estimation's own checks, which refuse them with their own messages.
void checkGeneralLimits(const std::vector<Trial>& trials, const GeneralSettings& settings);

// The memory this process can have, in bytes: the machine's physical memory,
// or the address-space limit where that is lower; 0 if neither is known.
std::uint64_t memoryThisProcessCanHave();

#endif
