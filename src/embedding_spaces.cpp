// The four delay-embedding spaces XKY, KY, XK and K of one estimation, and their
// kd-trees. Point i of every space belongs to the same time step j = embedding - 1 + i.
#include "fp_contract.h"
#include <climits>
#include <cstddef>
#include <new>
#include <stdexcept>

#include "te.h"
#include "estimators.h"
#include "general_limits.h"
#include "interrupts.h"

int fillSpaces(const std::vector<double>& X, const std::vector<double>& Y, int embedding,
               bool doSafetyCheck, double**& XKYpts, double**& KYpts, double**& XKpts,
               double**& Kpts) {
    // Checked before anything is allocated. Point counts and the capacity
    // len(X) + 1 are ints, hence the length limit.
    if (embedding < 1) throw std::invalid_argument("embedding must be at least 1");
    if (embedding > INT_MAX - 2) throw std::invalid_argument("embedding too large");
    if (X.size() > static_cast<std::size_t>(INT_MAX) - 1) {
        throw std::invalid_argument("series too long: at most 2147483646 values");
    }

    const int capacity = static_cast<int>(X.size()) + 1;
    // The arrays' pages are written as the points are filled: arrays beyond the
    // memory this process can have would meet the system's out-of-memory killer
    // there rather than fail here, so they fail as a failed allocation does.
    const double coordinates = static_cast<double>(capacity) *
                               (static_cast<double>(dimxky) + dimky + dimxk + dimk);
    const std::uint64_t memory = memoryThisProcessCanHave();
    if (memory > 0 && coordinates * sizeof(double) > static_cast<double>(memory)) {
        throw std::bad_alloc();
    }
    XKYpts = annAllocPts(capacity, dimxky);
    KYpts = annAllocPts(capacity, dimky);
    XKpts = annAllocPts(capacity, dimxk);
    Kpts = annAllocPts(capacity, dimk);

    const std::size_t e = static_cast<std::size_t>(embedding);
    const std::size_t lenX = X.size();
    const std::size_t lenY = Y.size();
    int nPts = 0;
    if (e < lenX && e <= lenY) {
        for (std::size_t i = 0, j = e - 1;; ++i, ++j) {
            pollAt(i);
            double* xky = XKYpts[i];
            double* ky = KYpts[i];
            double* xk = XKpts[i];
            double* kk = Kpts[i];
            xky[0] = X[j + 1];
            xk[0] = X[j + 1];
            for (std::size_t m = 0; m < e; ++m) {
                const double v = X[j - m];
                xky[m + 1] = v;
                xk[m + 1] = v;
                ky[m] = v;
                kk[m] = v;
            }
            xky[e + 1] = Y[j];
            ky[e] = Y[j];
            nPts = static_cast<int>(i) + 1;
            if (j + 2 >= lenX || j + 2 > lenY) break;
        }
    }

    if (doSafetyCheck) safetyCheck(X, Y, embedding, XKYpts, KYpts, XKpts, Kpts, nPts);
    return nPts;
}

int MakeSpaces(const std::vector<double>& X, const std::vector<double>& Y, int embedding,
               bool doSafetyCheck, double**& XKYpts, double**& KYpts, double**& XKpts,
               double**& Kpts, ANNkd_tree*& XKYtree, ANNkd_tree*& KYtree,
               ANNkd_tree*& XKtree, ANNkd_tree*& Ktree) {
    const int nPts = fillSpaces(X, Y, embedding, doSafetyCheck, XKYpts, KYpts, XKpts, Kpts);
    XKYtree = new ANNkd_tree(XKYpts, nPts, dimxky, 1, ANN_SPLIT_DEFAULT);
    KYtree = new ANNkd_tree(KYpts, nPts, dimky, 1, ANN_SPLIT_DEFAULT);
    XKtree = new ANNkd_tree(XKpts, nPts, dimxk, 1, ANN_SPLIT_DEFAULT);
    Ktree = new ANNkd_tree(Kpts, nPts, dimk, 1, ANN_SPLIT_DEFAULT);
    return nPts;
}
