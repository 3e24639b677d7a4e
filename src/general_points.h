// The points of the general estimation: the layout of their coordinates in
// each space, the times of the points of all trials, and the filling of a
// space's array from the series.
#ifndef ORVANE_GENERAL_POINTS_H
#define ORVANE_GENERAL_POINTS_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ann/ann.h"
#include "general.h"

namespace general_points {

// One coordinate of a point at time t: series[t - back] of the target (0), the
// source (1) or condition c (2 + c). The future value is the target's at back -1.
struct Coordinate {
    int series;
    std::int64_t back;
};
using Layout = std::vector<Coordinate>;

// Throws std::invalid_argument "<name> must be at least <least>" below least.
void checkAtLeast(int value, int least, const char* name);

// The coordinates of each space of an estimation.
struct Layouts {
    Layout future{{0, -1}};
    Layout target;     // the target past
    Layout source;     // the source past
    Layout condition;  // every condition's past, in the order of the conditions
    std::int64_t reach = 0;  // the farthest step back of any coordinate

    static Layout join(std::initializer_list<const Layout*> parts) {
        Layout all;
        for (const Layout* p : parts) all.insert(all.end(), p->begin(), p->end());
        return all;
    }
};

// The layouts of the settings; throws std::invalid_argument naming a setting
// below its least value.
Layouts layoutsOf(const GeneralSettings& s);

// The points of all trials: the trial and the time t of each, in trial order,
// then time order.
struct PointTimes {
    std::vector<int> trial;
    std::vector<int> t;
    int count() const { return static_cast<int>(t.size()); }
};

// The series of a coordinate in a trial (0 the target, 1 the source, 2 + c condition c).
const double* seriesOf(const Trial& trial, int series);

// The times of the points of all trials: every t whose coordinates lie in
// its trial, without those that touch a NaN when omitMissing.
PointTimes pointTimes(const std::vector<Trial>& trials, const Layout& all, std::int64_t reach,
                      bool omitMissing);

// Fills pts (allocated here) with the points of the layout.
void fill(double**& pts, const Layout& layout, const std::vector<Trial>& trials,
          const PointTimes& times, int threads);

// One array of points, released however the estimation ends.
struct PointArray {
    double** pts = nullptr;
    PointArray() = default;
    PointArray(const PointArray&) = delete;
    PointArray& operator=(const PointArray&) = delete;
    ~PointArray() { annDeallocPts(pts); }
};

// The trials with source[r] as the source of trial r.
std::vector<Trial> withSource(const std::vector<Trial>& trials,
                              const std::vector<const double*>& source);

// Whether v[0..n) are all finite.
bool allFinite(const double* v, std::size_t n);

// Whether two sets of points are the same points.
bool sameTimes(const PointTimes& a, const PointTimes& b);

}  // namespace general_points

#endif
