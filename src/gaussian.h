// "Gaussian": the linear transfer entropy. The points' coordinates are
// treated as jointly Gaussian, so that the transfer entropy is
//   1/2 log( RSS of the target's next value regressed on Z /
//            RSS of it regressed on Z and the source past ),
// each regression with an intercept, Z the target past with the conditions;
// in nats. It equals the determinant form
//   1/2 log( det S(f, Z) det S(Z, sp) / (det S(Z) det S(f, Z, sp)) ).
#ifndef ORVANE_GAUSSIAN_H
#define ORVANE_GAUSSIAN_H

#include <cstddef>
#include <vector>

#include "general.h"
#include "general_points.h"

// A coordinate whose residual scatter, after the least-squares fit on the
// coordinates before it (the target past, then the conditions, then the
// source past, then the future value), is at most this share of its own
// scatter counts as a linear function of them, and the estimate is refused:
// the fit is then not defined (or the transfer entropy infinite).
constexpr double kGaussianCollinear = 1e-10;

// The most coordinates an estimate takes: its scatter matrix has some half a
// million entries then, and a fit on more would want far more points than
// any series here has.
constexpr std::size_t kGaussianMostCoordinates = 1024;

// The estimate over the points `times` of the trials, laid out as l says
// (general_points.h), on `threads` threads; with local (unless null) the log
// ratio of the two fitted Gaussian conditional densities of the future value
// at every point, in point order, whose mean is the estimate (the fits'
// variances are RSS / N). The scatter matrix comes from two passes over the
// points in fixed ranges, summed in range order, so that the estimate is the
// same bits on any number of threads. Throws std::invalid_argument for a
// value that is not finite, too few points, a constant or collinear
// coordinate and a future value that the pasts give exactly.
double gaussianEstimate(const std::vector<Trial>& trials,
                        const general_points::PointTimes& times,
                        const general_points::Layouts& l, int threads,
                        std::vector<double>* local);

#endif
