// Transfer-entropy engine: the published entries (the driver, the embedding
// spaces, the duplicate-point check, the neighbour query helpers and the two
// estimators). Plain C++: no R or Rcpp header. Every failure is an exception
// with a fixed English message. The engine's own estimators on its spaces are
// in estimators.h, the queries of every point of a space in
// neighbour_queries.h, the spaces' owner and views in space.h, the interrupt
// check in interrupts.h; what is fixed here, and why, in README.md.
#ifndef ORVANE_TE_H
#define ORVANE_TE_H

#include <string>
#include <vector>

#include "ann/ann.h"

// Dimensions of the current estimation, set by compute_TE before anything else.
extern int embedding;
extern int dimk;    // embedding
extern int dimxk;   // embedding + 1
extern int dimky;   // embedding + 1
extern int dimxky;  // embedding + 2

// Stores embedding and the four space dimensions into the globals above.
void setDimensions(int embedding);

// Runs one estimation and writes it into TE; returns 0.
int compute_TE(double& TE, std::vector<double>& X, std::vector<double>& Y, int embedding,
               int k, std::string method, double epsDistance, bool doSafetyCheck);

// Fills the four spaces XKY, KY, XK, K and builds a kd-tree over each; returns nPts.
// Each array and tree is stored into its parameter as soon as it exists, so that
// the caller can release whatever exists when an exception leaves.
int MakeSpaces(const std::vector<double>& X, const std::vector<double>& Y, int embedding,
               bool doSafetyCheck, double**& XKYpts, double**& KYpts, double**& XKpts,
               double**& Kpts, ANNkd_tree*& XKYtree, ANNkd_tree*& KYtree,
               ANNkd_tree*& XKtree, ANNkd_tree*& Ktree);

// Throws std::invalid_argument naming the first space with coinciding points, or
// the X tree for a repeated future value; returns 1 when it finds nothing.
int safetyCheck(const std::vector<double>& X, const std::vector<double>& Y, int embedding,
                double**& XKYpts, double**& KYpts, double**& XKpts, double**& Kpts,
                int nPts);

// Neighbour queries (exact, error bound 0).
double findDistanceK(ANNkd_tree* tree, int k, double* q);
int kthNeighbor(ANNkd_tree* tree, int k, double* q);
// Name fixed (a published helper), misspelling and all: see src/README.md.
int kthNeighbor_graunteed(ANNkd_tree* tree, int k, double* q);
int countByDistanceView(ANNkd_tree* tree, double* q, double radius);
int countByDistance(ANNkd_tree* tree, double* q, double radius);

// "MI_diff": in nats.
double TE_mutual_information_difference(int nPts, int k, int embedding, ANNkd_tree* XKYtree,
                                        ANNkd_tree* KYtree, ANNkd_tree* XKtree,
                                        ANNkd_tree* Ktree, const std::vector<double>& X,
                                        double**& XKYpts, double**& KYpts, double**& XKpts,
                                        double**& Kpts);
// "Correlation": in bits, at the one radius epsDistance. Name fixed (a published
// entry of the engine), "generalize" and all: see src/README.md.
double TE_generalize_correlation_sum(int nPts, int k, int embedding, ANNkd_tree* XKYtree,
                                     ANNkd_tree* KYtree, ANNkd_tree* XKtree,
                                     ANNkd_tree* Ktree, double**& XKYpts, double**& KYpts,
                                     double**& XKpts, double**& Kpts, double epsDistance);
// Mean distance from a point to its k-th neighbour: the default radius. Name
// fixed (a published entry of the engine), though it serves "Correlation": see
// src/README.md.
double compute_avg_distance_MI_diff(int nPts, int k, ANNkd_tree* tree, double**& pts);

#endif
