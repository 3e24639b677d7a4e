// Test support: a point set that owns its coordinates and the pointer array a
// tree borrows, and random point sets of a given shape.
#ifndef ORVANE_TESTS_POINT_SET_H
#define ORVANE_TESTS_POINT_SET_H

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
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

struct RandomShape {
    int dim;
    int n;
    int gridSteps;    // 0: continuous coordinates; else grid values, so cuts pass through points
    bool duplicates;  // every tenth point or so an exact copy of an earlier one
    int clusters;     // 0: spread over the whole range; else tight groups in empty space
};

inline PointSet randomPointSet(const RandomShape& shape, std::mt19937& rng) {
    auto uniform = [&rng]() { return static_cast<double>(rng()) / 4294967296.0; };
    // Cluster centres on multiples of 1/64 and grid offsets of 1/64, so that grid
    // clusters still put points exactly on midpoints.
    std::vector<double> centres(static_cast<std::size_t>(shape.clusters) * shape.dim);
    for (double& c : centres) c = std::floor((uniform() * 10 - 5) * 64) / 64;
    std::vector<double> coords(static_cast<std::size_t>(shape.n) * shape.dim);
    for (int i = 0; i < shape.n; ++i) {
        double* p = &coords[static_cast<std::size_t>(i) * shape.dim];
        if (shape.duplicates && i > 0 && rng() % 10 == 0) {
            const std::size_t j = rng() % i;
            for (int d = 0; d < shape.dim; ++d) p[d] = coords[j * shape.dim + d];
            continue;
        }
        const double* centre =
            shape.clusters > 0 ? &centres[(rng() % shape.clusters) * shape.dim] : nullptr;
        for (int d = 0; d < shape.dim; ++d) {
            const double u = uniform();
            if (centre != nullptr) {
                p[d] = centre[d] + (shape.gridSteps > 0 ? std::floor(u * shape.gridSteps) / 64
                                                        : u * 0.05);
            } else {
                p[d] = shape.gridSteps > 0 ? std::floor(u * shape.gridSteps) : u * 10 - 5;
            }
        }
    }
    return PointSet(shape.dim, std::move(coords));
}

#endif
