// The estimation driver: sets the dimension globals, checks the method name, has
// the four embedding spaces built, runs the chosen estimator and releases every
// point array and tree it owns, on failures too.
#include "fp_contract.h"
#include <stdexcept>

#include "te.h"
#include "estimators.h"

int embedding = 0;
int dimk = 0;
int dimxk = 0;
int dimky = 0;
int dimxky = 0;

void setDimensions(int embedding) {
    // Wrapping arithmetic: an embedding near the int limit is rejected by
    // MakeSpaces, and forming its dimensions must not overflow before that.
    ::embedding = embedding;
    dimk = embedding;
    dimxky = static_cast<int>(static_cast<unsigned>(embedding) + 2u);
    dimky = static_cast<int>(static_cast<unsigned>(embedding) + 1u);
    dimxk = dimky;
}

int compute_TE(double& TE, std::vector<double>& X, std::vector<double>& Y, int embedding,
               int k, std::string method, double epsDistance, bool doSafetyCheck) {
    setDimensions(embedding);

    const bool miDiff = method == "MI_diff" || method == "mi_diff";
    const bool correlation = method == "Correlation" || method == "correlation";
    if (!miDiff && !correlation) {
        throw std::invalid_argument(
            "Method not specified correctly. Please choose one of the following. "
            "(\"MI_diff\", \"Correlation\")");
    }

    // The spaces' trees are built only if a query needs them (see Space): the
    // all-points queries answer from the points, identically.
    SpaceOwner s;
    const int nPts =
        fillSpaces(X, Y, embedding, doSafetyCheck, s.XKYpts, s.KYpts, s.XKpts, s.Kpts);
    // Declared after s, so that a tree built here goes before the arrays and annClose.
    Space XKY(s.XKYpts, nPts, dimxky), KY(s.KYpts, nPts, dimky);
    Space XK(s.XKpts, nPts, dimxk), K(s.Kpts, nPts, dimk);
    if (miDiff) {
        TE = miDifference(nPts, k, embedding, XKY, KY, XK, K, X);
    } else {
        if (epsDistance == -1.0) epsDistance = averageKthDistance(nPts, k, XKY);
        TE = correlationSum(nPts, XKY, KY, XK, K, epsDistance);
    }
    return 0;
}
