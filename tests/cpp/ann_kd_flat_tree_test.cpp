// The compact copy of a kd-tree against the tree's own searches: the very
// same entries in the same order, and the same counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "ann/ann.h"
#include "ann/kd_flat_tree.h"
#include "fast_query_cases.h"
#include "point_set.h"

namespace {

// Distances compared bit for bit, NaN included.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Clears the visit limit however the test ends, so later tests search freely.
struct VisitLimit {
    explicit VisitLimit(int limit) { annMaxPtsVisit(limit); }
    ~VisitLimit() { annMaxPtsVisit(0); }
};

}  // namespace

TEST(FastQueries, CompactCopyAnswersAsTheTree) {
    std::mt19937 rng(5);
    for (const RandomShape& shape : kFastQueryShapes) {
        PointSet ps = randomPointSet(shape, rng);
        if (shape.dim == 3) ps.coords[5] = kNaN;  // a NaN point, followed as the tree does
        ANNkd_tree tree(ps.pa(), ps.n(), ps.dim, 1, ANN_SPLIT_DEFAULT);
        ANNkdFlatTree flat(tree);
        for (int limit : {0, 7}) {  // with a visit limit the copy hands over to the tree
            const VisitLimit set(limit);
            for (int i = 0; i < ps.n(); i += 3) {
                for (int k : {1, 4, 9}) {
                    std::vector<int> ti(k), fi(k);
                    std::vector<double> td(k), fd(k);
                    tree.annkSearch(ps.pa()[i], k, ti.data(), td.data(), 0.0);
                    flat.annkSearch(ps.pa()[i], k, fi.data(), fd.data());
                    ASSERT_EQ(fi, ti) << "dim " << shape.dim << ", point " << i << ", k " << k;
                    ASSERT_TRUE(sameBits(fd, td));
                }
                for (double r : radiiFor(tree, i)) {
                    ASSERT_EQ(flat.countWithin(ps.pa()[i], r),
                              tree.annkFRSearch(ps.pa()[i], r, 0, nullptr, nullptr, 0.0))
                        << "dim " << shape.dim << ", point " << i << ", radius " << r;
                }
            }
        }
    }
}
