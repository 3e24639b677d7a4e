// Points and point arrays, the max-norm metric, coinciding points, boxes, the
// error hook and the visit limit of the tree searches.
#include "fp_contract.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "ann.h"
#include "max_norm.h"

int ANNmaxPtsVisited = 0;

double annDist(int dim, double* p, double* q) {
    double d = 0;
    for (int i = 0; i < dim; ++i) d = annNormAdd(d, annNormTerm(p[i] - q[i]));
    return d;
}

double annBoxDistance(const double* q, const double* lo, const double* hi, int dim) {
    double d = 0;
    for (int i = 0; i < dim; ++i) {
        if (lo[i] > q[i]) {
            d = annNormAdd(d, annNormTerm(lo[i] - q[i]));
        } else if (q[i] > hi[i]) {
            d = annNormAdd(d, annNormTerm(q[i] - hi[i]));
        }
    }
    return d;
}

bool annSamePoint(const double* p, const double* q, int dim) {
    for (int c = 0; c < dim; ++c) {
        if (!(p[c] == q[c])) return false;
    }
    return true;
}

// -0.0 is hashed as 0.0, which it equals.
std::uint64_t annHashPoint(const double* p, int dim) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int c = 0; c < dim; ++c) {
        const double v = p[c] == 0.0 ? 0.0 : p[c];
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        h ^= bits;
        h ^= h >> 30;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        h ^= h >> 31;
    }
    return h;
}

double* annAllocPt(int dim, double c) {
    double* p = new double[dim];
    for (int i = 0; i < dim; ++i) p[i] = c;
    return p;
}

// An array of 0 points still gets one pointer slot and room for one point, with
// slot 0 aimed at the coordinate block: annDeallocPts finds the block through
// entry 0 and must be able to do so for every array this function made.
double** annAllocPts(int n, int dim) {
    const int rows = n == 0 ? 1 : n;  // a negative n fails in new[] as bad_alloc
    double** pa = new double*[rows];
    // 64-bit product: n * dim overflowing int would allocate a short block and let
    // the rows below run past it.
    const long long cells = static_cast<long long>(rows) * static_cast<long long>(dim);
    double* block;
    try {
        block = new double[cells];
    } catch (...) {
        delete[] pa;
        throw;
    }
    for (int i = 0; i < rows; ++i) pa[i] = block + static_cast<std::ptrdiff_t>(i) * dim;
    return pa;
}

void annDeallocPt(double*& p) {
    delete[] p;
    p = nullptr;
}

void annDeallocPts(double**& pa) {
    if (pa == nullptr) return;
    delete[] pa[0];
    delete[] pa;
    pa = nullptr;
}

double* annCopyPt(int dim, double* source) {
    double* p = new double[dim];
    for (int i = 0; i < dim; ++i) p[i] = source[i];
    return p;
}

void annPrintPt(double* p, int dim, std::ostream& out) {
    for (int i = 0; i < dim; ++i) {
        out << p[i];
        if (i < dim - 1) out << " ";
    }
}

void annError(const char* message, ANNerr severity) {
    // Deliberately silent: every caller continues along a defined path.
    (void)message;
    (void)severity;
}

void annMaxPtsVisit(int limit) { ANNmaxPtsVisited = limit; }

ANNorthRect::ANNorthRect(int dim, double l, double h)
    : low(annAllocPt(dim, l)), high(nullptr) {
    try {
        high = annAllocPt(dim, h);
    } catch (...) {
        annDeallocPt(low);
        throw;
    }
}

ANNorthRect::ANNorthRect(int dim, double* l, double* h) : low(annCopyPt(dim, l)), high(nullptr) {
    try {
        high = annCopyPt(dim, h);
    } catch (...) {
        annDeallocPt(low);
        throw;
    }
}

ANNorthRect::~ANNorthRect() {
    annDeallocPt(low);
    annDeallocPt(high);
}

// A NaN coordinate fails both comparisons and so counts as inside.
ANNbool ANNorthRect::inside(int dim, double* q) {
    for (int i = 0; i < dim; ++i) {
        if (low[i] > q[i] || q[i] > high[i]) return ANNfalse;
    }
    return ANNtrue;
}

void annAssignRect(int dim, ANNorthRect& dest, const ANNorthRect& source) {
    for (int i = 0; i < dim; ++i) {
        dest.low[i] = source.low[i];
        dest.high[i] = source.high[i];
    }
}
