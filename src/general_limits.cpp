// The limits of the general estimation's settings against its data
// (general_limits.h): how far back the past of each series reaches, and what
// the points of the spaces would take.
#include "fp_contract.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "general_limits.h"

namespace {

// The past of one series with the names of its settings; lag is null for the
// target, whose past always starts one step back.
struct NamedPast {
    PastValues past;
    const char* history;
    const char* delay;
    const char* lag;
    std::size_t condition;  // 1-based; 0 for the target and the source
};

std::vector<NamedPast> pastsOf(const GeneralSettings& s) {
    std::vector<NamedPast> out;
    PastValues target = s.target;
    target.lag = 1;
    out.push_back({target, "embedding", "target_delay", nullptr, 0});
    out.push_back({s.source, "source_embedding", "source_delay", "lag", 0});
    for (std::size_t c = 0; c < s.conditions.size(); ++c) {
        out.push_back(
            {s.conditions[c], "condition_embedding", "condition_delay", "condition_lag", c + 1});
    }
    return out;
}

bool checkable(const PastValues& p) { return p.history >= 1 && p.delay >= 1 && p.lag >= 1; }

// The farthest step back of the series' past before the value predicted
// minus one: a trial of L values gives points only if it is at most L - 2.
std::int64_t reachOf(const PastValues& p) {
    return static_cast<std::int64_t>(p.lag) - 1 +
           (static_cast<std::int64_t>(p.history) - 1) * p.delay;
}

std::string values(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " value" : " values");
}

std::string subject(const NamedPast& n, const char* name) {
    std::string s = name;
    if (n.condition > 0) s += " of condition " + std::to_string(n.condition);
    return s;
}

std::string withOthers(const NamedPast& n, const char* a, int av) {
    std::string s = std::string("with ") + a + " " + std::to_string(av);
    if (n.lag != nullptr && n.past.lag != 1) {
        s += std::string(" and ") + n.lag + " " + std::to_string(n.past.lag);
    }
    return s;
}

// The setting of n that leaves no point in a trial of `longest` values
// (longest - 2 < the reach of n), with its limit given the others; `where`
// says what has the longest values.
[[noreturn]] void refuseReach(const NamedPast& n, std::int64_t longest, const char* where) {
    const PastValues& p = n.past;
    const std::int64_t budget = longest - 2;
    const char* name;
    int value;
    std::string limit;
    if (n.lag != nullptr && static_cast<std::int64_t>(p.lag) - 1 > budget) {
        name = n.lag;
        value = p.lag;
        limit = std::string(n.lag) + " can be at most " + std::to_string(budget + 1);
    } else {
        const std::int64_t left = budget - (static_cast<std::int64_t>(p.lag) - 1);
        if (static_cast<std::int64_t>(p.history) - 1 > left) {
            name = n.history;
            value = p.history;
            limit = withOthers(n, n.delay, p.delay) + ", " + n.history + " can be at most " +
                    std::to_string(left / p.delay + 1);
        } else {
            name = n.delay;
            value = p.delay;
            limit = withOthers(n, n.history, p.history) + ", " + n.delay + " can be at most " +
                    std::to_string(left / (p.history - 1));
        }
    }
    throw std::invalid_argument(subject(n, name) + " is " + std::to_string(value) +
                                ", which leaves no point: " + where + " " + values(longest) +
                                ", and " + limit + ".");
}

std::string gigabytes(double bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f GB", bytes / (1024.0 * 1024.0 * 1024.0));
    return text;
}

}  // namespace

std::uint64_t memoryThisProcessCanHave() {
    std::uint64_t bytes = 0;
#if defined(_WIN32)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) bytes = status.ullTotalPhys;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t as = static_cast<std::uint64_t>(limit.rlim_cur);
        bytes = bytes == 0 ? as : std::min(bytes, as);
    }
#endif
    return bytes;
}

void checkGeneralLimits(const std::vector<Trial>& trials, const GeneralSettings& s) {
    const std::vector<NamedPast> pasts = pastsOf(s);
    for (const NamedPast& n : pasts) {
        if (!checkable(n.past)) return;  // refused by the estimation's own checks
    }
    if (trials.empty()) throw std::invalid_argument("There are no trials to estimate from.");
    std::int64_t longest = 0;
    for (const Trial& t : trials) {
        longest = std::max(longest, static_cast<std::int64_t>(
                                        std::min<std::size_t>(t.length, INT64_MAX / 4)));
    }
    const char* where = trials.size() > 1 ? "the longest trial has" : "the series have";
    if (longest < 2) {
        throw std::invalid_argument(std::string("The series are too short for one point: ") +
                                    where + " " + values(longest) +
                                    ", and a point needs at least 2.");
    }
    std::int64_t reach = 0;
    for (const NamedPast& n : pasts) {
        if (reachOf(n.past) > longest - 2) refuseReach(n, longest, where);
        reach = std::max(reach, reachOf(n.past));
    }

    // Every history is now below the longest trial's length. What the points
    // take: their coordinates in the four spaces and a row pointer in each,
    // twice over for the copies that the searches make of a space.
    double points = 0;
    for (const Trial& t : trials) {
        points += static_cast<double>(std::max<std::int64_t>(
            0, static_cast<std::int64_t>(std::min<std::size_t>(t.length, INT64_MAX / 4)) - 1 -
                   reach));
    }
    const bool ksg = s.method == "KSG" || s.method == "ksg";
    // The coordinates each history adds to a point of all four spaces together.
    const double perTarget = 4, perSource = 2, perCondition = ksg ? 4 : 0;
    double coordinates = 2 + perTarget * s.target.history + perSource * s.source.history;
    const NamedPast* largest = &pasts[0];
    double largestShare = perTarget * s.target.history;
    if (perSource * s.source.history > largestShare) {
        largest = &pasts[1];
        largestShare = perSource * s.source.history;
    }
    for (std::size_t c = 0; c < s.conditions.size(); ++c) {
        const double share = perCondition * s.conditions[c].history;
        coordinates += share;
        if (share > largestShare) {
            largest = &pasts[2 + c];
            largestShare = share;
        }
    }
    const double bytes = 2.0 * points * (coordinates + 4) * 8;
    const std::uint64_t memory = memoryThisProcessCanHave();
    if (memory > 0 && bytes > static_cast<double>(memory)) {
        throw std::invalid_argument(
            subject(*largest, largest->history) + " is " + std::to_string(largest->past.history) +
            ": with it the points of the spaces would need " + gigabytes(bytes) +
            ", more than the " + gigabytes(static_cast<double>(memory)) +
            " of memory this process can have.");
    }
}
