// Duplicate-point check, run on request before the trees are built: coinciding
// points within a space, then repeated future values of the target series.
// Doubles are compared with ==, so 0.0 equals -0.0 and a NaN equals nothing.
#include "fp_contract.h"
#include <cstddef>
#include <stdexcept>

#include "te.h"

namespace {

bool samePoint(const double* p, const double* q, int dim) {
    for (int c = 0; c < dim; ++c) {
        if (!(p[c] == q[c])) return false;
    }
    return true;
}

}  // namespace

int safetyCheck(const std::vector<double>& X, const std::vector<double>& /*Y*/,
                int embedding, double**& XKYpts, double**& KYpts, double**& XKpts,
                double**& Kpts, int nPts) {
    // In the order that decides the message when a pair coincides in several.
    const struct {
        double** pts;
        int dim;
        const char* message;
    } spaces[] = {
        {XKYpts, dimxky, "Points with same coordinates in the XKY tree (add noise)."},
        {KYpts, dimky, "Points with same coordinates in the KY tree (add noise)."},
        {XKpts, dimxk, "Points with same coordinates in the XK tree (add noise)."},
        {Kpts, dimk, "Points with same coordinates in the K tree (add noise)."},
    };
    for (int i = 0; i < nPts; ++i) {
        for (int j = i + 1; j < nPts; ++j) {
            for (const auto& space : spaces) {
                if (samePoint(space.pts[i], space.pts[j], space.dim)) {
                    throw std::invalid_argument(space.message);
                }
            }
        }
    }
    const std::size_t n = X.size();
    for (std::size_t a = static_cast<std::size_t>(embedding); a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            if (X[a] == X[b]) {
                throw std::invalid_argument(
                    "Points with same coordinates in the X tree (add noise).");
            }
        }
    }
    return 1;
}
