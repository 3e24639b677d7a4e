// Test support: a point set that owns its coordinates and the pointer array a
// tree borrows.
#ifndef ORVANE_TESTS_POINT_SET_H
#define ORVANE_TESTS_POINT_SET_H

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PointSet {
    int dim;
    std::vector<double> coords;
    std::vector<double*> rows;

    PointSet(int d, std::vector<double> c) : dim(d), coords(std::move(c)) {
        for (std::size_t i = 0; i < coords.size() / dim; ++i) rows.push_back(&coords[i * dim]);
    }
    int n() const { return static_cast<int>(rows.size()); }
    double** pa() { return rows.data(); }
};

#endif
