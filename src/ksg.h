// The "KSG" estimate by all pairs of points: correct, quadratic in the number of
// points; the all-points queries of the bucket trees are to replace it.
#ifndef ORVANE_KSG_H
#define ORVANE_KSG_H
#include <cstdint>
#include <vector>
struct KsgInput {
    double** joint; int jointDim;
    double** fz; int fzDim;
    double** sz; int szDim;
    double** z; int zDim;
    int nPts;
    const std::int64_t* key;
    int theiler;
};
double ksgEstimate(const KsgInput& in, int k, std::vector<double>* local);
#endif
