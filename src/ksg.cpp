// The "KSG" estimate by all pairs of points: correct, quadratic in the number of
// points; the all-points queries of the bucket trees are to replace it.
#include "fp_contract.h"
#include <algorithm>
#include <boost/math/special_functions/digamma.hpp>
#include <cmath>
#include <stdexcept>
#include "ksg.h"
static double dist(const double* a, const double* b, int d) { double m = 0; for (int c = 0; c < d; ++c) m = std::max(m, std::fabs(a[c]-b[c])); return m; }
double ksgEstimate(const KsgInput& in, int k, std::vector<double>* local) {
    if (k < 1) throw std::invalid_argument("k must be at least 1");
    const int n = in.nPts; double sum = 0; if (local) local->assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        std::vector<double> d;
        for (int j = 0; j < n; ++j) { if (j == i) continue; if (in.key && std::llabs(in.key[j]-in.key[i]) <= in.theiler) continue; d.push_back(dist(in.joint[i], in.joint[j], in.jointDim)); }
        if ((int)d.size() < k) throw std::invalid_argument("Fewer than k neighbours outside the Theiler window. Please use a smaller k or a smaller theiler.");
        std::nth_element(d.begin(), d.begin() + (k-1), d.end()); const double e = d[k-1];
        int a = 0, b = 0, c = 0;
        for (int j = 0; j < n; ++j) { if (j == i) continue; if (in.key && std::llabs(in.key[j]-in.key[i]) <= in.theiler) continue;
            a += dist(in.fz[i], in.fz[j], in.fzDim) < e; b += dist(in.sz[i], in.sz[j], in.szDim) < e; c += dist(in.z[i], in.z[j], in.zDim) < e; }
        using boost::math::digamma;
        const double v = digamma((double)k) - digamma(a + 1.0) - digamma(b + 1.0) + digamma(c + 1.0);
        if (local) (*local)[i] = v;
        sum += v;
    }
    return sum / n;
}
