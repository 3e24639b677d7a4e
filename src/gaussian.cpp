// "Gaussian" (gaussian.h): the scatter matrix of all the coordinates, its
// Cholesky factor, and from it the two least-squares fits.
#include "fp_contract.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "gaussian.h"
#include "parallel_pass.h"

namespace {

using namespace general_points;

// The coordinates in the order of the fits: the target past, the conditions,
// the source past, and last the future value; where each comes from.
struct Columns {
    Layout layout;
    std::size_t z = 0;       // target past and conditions: [0, z)
    std::size_t target = 0;  // of which the target past: [0, target)
    std::size_t p = 0;       // with the source past: [0, p); the future at p
    std::size_t d() const { return p + 1; }
};

Columns columnsOf(const Layouts& l) {
    Columns c;
    c.layout = Layouts::join({&l.target, &l.condition, &l.source, &l.future});
    c.target = l.target.size();
    c.z = l.target.size() + l.condition.size();
    c.p = c.z + l.source.size();
    return c;
}

const char* partOf(const Columns& c, std::size_t j) {
    if (j < c.target) return "target past";
    if (j < c.z) return "condition past";
    if (j < c.p) return "source past";
    return "target's next value";
}

// Reads the coordinates of point i into x.
struct Reader {
    const std::vector<Trial>& trials;
    const PointTimes& times;
    const Layout& layout;
    void operator()(std::size_t i, double* x) const {
        const Trial& trial = trials[static_cast<std::size_t>(times.trial[i])];
        const std::int64_t t = times.t[i];
        for (std::size_t c = 0; c < layout.size(); ++c) {
            x[c] = seriesOf(trial, layout[c].series)[t - layout[c].back];
        }
    }
};

// The points of a pass are cut into blocks of consecutive points, as many
// as there are ranges of kPollInterval points but at most 128, and fewer
// where the blocks' rows would pass 2^24 values: fixed by the points and the
// coordinates, whatever the number of threads.
struct Blocks {
    std::size_t count = 1, size = 1;
};
Blocks blocksOf(std::size_t n, std::size_t width) {
    Blocks b;
    const std::size_t byMemory = std::max<std::size_t>(1, (std::size_t{1} << 24) / width);
    b.count = std::max<std::size_t>(
        1, std::min({(n + kPollInterval - 1) / kPollInterval, std::size_t{128}, byMemory}));
    b.size = (n + b.count - 1) / b.count;
    b.count = (n + b.size - 1) / b.size;
    return b;
}

// Sums each block's terms (term(x, acc) adds the point x to acc) into a row
// of its own that starts as `start`, the points of a block in their order,
// and then the rows in block order into a total that starts as `start` too
// (combine(total, row)).
template <class Term, class Combine>
std::vector<double> blockSums(std::size_t n, std::size_t d, const std::vector<double>& start,
                              int threads, const Reader& read, Term term, Combine combine) {
    const std::size_t width = start.size();
    const Blocks b = blocksOf(n, width);
    std::vector<double> rows(b.count * width);  // at most 2^24 values, or one row
    for (std::size_t r = 0; r < b.count; ++r) {
        std::copy(start.begin(), start.end(), rows.begin() + static_cast<std::ptrdiff_t>(r * width));
    }
    parallelPass(b.count, 1, threads, [&](std::size_t from, std::size_t to, int) {
        std::vector<double> x(d);
        for (std::size_t r = from; r < to; ++r) {
            double* acc = rows.data() + r * width;
            const std::size_t last = std::min(n, (r + 1) * b.size);
            for (std::size_t i = r * b.size; i < last; ++i) {
                pollAt(i);
                read(i, x.data());
                term(x.data(), acc);
            }
        }
    });
    std::vector<double> total = start;
    for (std::size_t r = 0; r < b.count; ++r) combine(total.data(), rows.data() + r * width);
    return total;
}

[[noreturn]] void refuse(const std::string& why) {
    throw std::invalid_argument("\"Gaussian\": " + why);
}

}  // namespace

double gaussianEstimate(const std::vector<Trial>& trials, const PointTimes& times,
                        const Layouts& l, int threads, std::vector<double>* local) {
    const Columns c = columnsOf(l);
    const std::size_t d = c.d(), p = c.p, n = static_cast<std::size_t>(times.count());
    if (d > kGaussianMostCoordinates) {
        throw std::invalid_argument("\"Gaussian\" takes at most " + std::to_string(kGaussianMostCoordinates) +
               " coordinates (histories of target, source and conditions, and the next " +
               "value), not " + std::to_string(d) + ".");
    }
    if (n < d + 1) {
        throw std::invalid_argument("\"Gaussian\" needs more points than coordinates and intercept: " + std::to_string(n) +
               " points for " + std::to_string(d) + " coordinates; use longer series or " +
               "shorter histories.");
    }
    const Reader read{trials, times, c.layout};

    // Pass 1: the sums, least and greatest values of the coordinates (and the
    // check that every value is finite).
    const double inf = HUGE_VAL;
    std::vector<double> start(3 * d, 0.0);
    std::fill(start.begin() + static_cast<std::ptrdiff_t>(d),
              start.begin() + static_cast<std::ptrdiff_t>(2 * d), inf);
    std::fill(start.begin() + static_cast<std::ptrdiff_t>(2 * d), start.end(), -inf);
    const std::vector<double> first = blockSums(
        n, d, start, threads, read,
        [&](const double* x, double* acc) {
            for (std::size_t j = 0; j < d; ++j) {
                if (!std::isfinite(x[j])) {
                    throw std::invalid_argument("\"Gaussian\" needs finite values: a point has "
                                                "a missing or infinite coordinate.");
                }
                acc[j] += x[j];
                acc[d + j] = std::min(acc[d + j], x[j]);
                acc[2 * d + j] = std::max(acc[2 * d + j], x[j]);
            }
        },
        [&](double* total, const double* row) {
            for (std::size_t j = 0; j < d; ++j) {
                total[j] += row[j];
                total[d + j] = std::min(total[d + j], row[d + j]);
                total[2 * d + j] = std::max(total[2 * d + j], row[2 * d + j]);
            }
        });
    std::vector<double> mean(d);
    for (std::size_t j = 0; j < d; ++j) {
        if (first[d + j] == first[2 * d + j]) {
            refuse(std::string("the ") + partOf(c, j) +
                   " is constant over the points used; transfer entropy is not defined.");
        }
        mean[j] = first[j] / static_cast<double>(n);
    }

    // Pass 2: the scatter of the centred coordinates, the lower triangle row
    // by row (row j at j(j + 1) / 2).
    const std::size_t width = d * (d + 1) / 2;
    const std::vector<double> S = blockSums(
        n, d, std::vector<double>(width, 0.0), threads, read,
        [&](double* x, double* acc) {
            for (std::size_t j = 0; j < d; ++j) x[j] -= mean[j];
            double* row = acc;
            for (std::size_t j = 0; j < d; ++j) {
                for (std::size_t k = 0; k <= j; ++k) row[k] += x[j] * x[k];
                row += j + 1;
            }
        },
        [&](double* total, const double* row) {
            for (std::size_t w = 0; w < width; ++w) total[w] += row[w];
        });
    const auto at = [&](std::size_t j, std::size_t k) { return S[j * (j + 1) / 2 + k]; };

    // The Cholesky factor L (lower, row j at j(j + 1) / 2) of the scatter of
    // the pasts, coordinate by coordinate: its squared diagonal is each
    // coordinate's residual scatter given those before it.
    std::vector<double> L(width, 0.0);
    const auto Lat = [&](std::size_t j, std::size_t k) -> double& {
        return L[j * (j + 1) / 2 + k];
    };
    for (std::size_t j = 0; j < d; ++j) {
        for (std::size_t k = 0; k < j; ++k) {
            double v = at(j, k);
            for (std::size_t m = 0; m < k; ++m) v -= Lat(j, m) * Lat(k, m);
            Lat(j, k) = v / Lat(k, k);
        }
        if (j == p) break;  // the future's row: no pivot of its own
        const double own = at(j, j);
        double pivot = own;
        for (std::size_t m = 0; m < j; ++m) pivot -= Lat(j, m) * Lat(j, m);
        if (!(pivot > kGaussianCollinear * own)) {
            refuse(std::string("the ") + partOf(c, j) +
                   " is a linear function of the coordinates before it (the target past, "
                   "the conditions and the source past, in this order) at every point used; "
                   "the least-squares fit is not defined. Leave out the repeated series or "
                   "values.");
        }
        Lat(j, j) = std::sqrt(pivot);
    }
    // Row p of L is the future's: w = L_pasts^-1 S(pasts, f). Its first z
    // entries fit f on Z, all p on Z and the source past; the residual
    // scatters are S_ff less their squares.
    double onZ = 0.0, ofSource = 0.0;
    for (std::size_t k = 0; k < c.z; ++k) onZ += Lat(p, k) * Lat(p, k);
    for (std::size_t k = c.z; k < p; ++k) ofSource += Lat(p, k) * Lat(p, k);
    const double rssZ = at(p, p) - onZ;
    if (!(rssZ > kGaussianCollinear * at(p, p))) {
        refuse("the target's next value is a linear function of the target past and the "
               "conditions at every point used; the transfer entropy is not defined.");
    }
    if (!(rssZ - ofSource > kGaussianCollinear * at(p, p))) {
        refuse("the target's next value is a linear function of the target past, the "
               "conditions and the source past at every point used; the transfer entropy is "
               "infinite.");
    }
    const double share = ofSource / rssZ;  // (RSS_Z - RSS_all) / RSS_Z, without the difference
    const double estimate = -0.5 * std::log1p(-share);

    if (local != nullptr) {
        // The coefficients of both fits: L_Z^T b = w_Z and L^T b = w.
        const auto solve = [&](std::size_t m) {
            std::vector<double> b(m);
            for (std::size_t j = m; j-- > 0;) {
                double v = Lat(p, j);
                for (std::size_t k = j + 1; k < m; ++k) v -= Lat(k, j) * b[k];
                b[j] = v / Lat(j, j);
            }
            return b;
        };
        const std::vector<double> bZ = solve(c.z), bAll = solve(p);
        const double varZ = rssZ / static_cast<double>(n);
        const double varAll = (rssZ - ofSource) / static_cast<double>(n);
        const double half = 0.5 * std::log(varZ / varAll);
        local->assign(n, 0.0);
        double* out = local->data();
        parallelPass(n, kPollInterval, threads, [&](std::size_t first, std::size_t last, int) {
            std::vector<double> x(d);
            for (std::size_t i = first; i < last; ++i) {
                read(i, x.data());
                for (std::size_t j = 0; j < d; ++j) x[j] -= mean[j];
                double eZ = x[p], eAll = x[p];
                for (std::size_t j = 0; j < c.z; ++j) eZ -= bZ[j] * x[j];
                for (std::size_t j = 0; j < p; ++j) eAll -= bAll[j] * x[j];
                out[i] = half + eZ * eZ / (2.0 * varZ) - eAll * eAll / (2.0 * varAll);
            }
        });
    }
    return estimate;
}
