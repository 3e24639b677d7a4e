// The arithmetic of the max-norm metric, kept in one place so that the distance
// functions, the box distance and every search step accumulate in exactly the same
// way (and treat NaN the same way).
#ifndef ORVANE_ANN_MAX_NORM_H
#define ORVANE_ANN_MAX_NORM_H

#include <cmath>

// The term of one coordinate difference: its absolute value, never squared.
inline double annNormTerm(double diff) { return std::fabs(diff); }

// Adds a term to a running distance. Written as "d > t ? d : t" rather than
// std::max or fmax on purpose: a NaN running value is replaced by the next term and
// a NaN term replaces the running value, and the searches rely on that order.
inline double annNormAdd(double running, double term) { return running > term ? running : term; }

// The distance of p from q, abandoned as soon as the running value exceeds the
// bound (strictly): returns false then, and dist holds the partial value. A point
// that is not abandoned has its full distance in dist, NaN included.
inline bool annDistWithin(const double* q, const double* p, int dim, double bound,
                          double& dist) {
    dist = 0;
    for (int j = 0; j < dim; ++j) {
        dist = annNormAdd(dist, annNormTerm(q[j] - p[j]));
        if (dist > bound) return false;
    }
    return true;
}

// The whole distance of p from q, in the same way.
inline double annMaxNormDistance(const double* q, const double* p, int dim) {
    double dist = 0;
    for (int j = 0; j < dim; ++j) dist = annNormAdd(dist, annNormTerm(q[j] - p[j]));
    return dist;
}

#endif
