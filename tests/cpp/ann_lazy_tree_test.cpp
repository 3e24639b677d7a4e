// The lazily built kd-tree against the kd-tree built in full over the same
// points: every search must give the very same entries, distances compared bit
// for bit, in the same order and with the same filler, whatever the split rule,
// bucket size and data (ties of every kind), for queries among the points and
// away from them; and a search must build only the part of the tree it enters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ann/ann.h"
#include "ann/kd_lazy_tree.h"
#include "point_set.h"

namespace {

enum class Layout {
    kRandom,      // randomPointSet with the case's shape
    kIdentical,   // every point the same
    kLine,        // on a line through the origin, integer steps with repeats
    kFlatAxis,    // a grid with coordinate 0 the same for all points
    kNaNPoint,    // a grid with one coordinate NaN
};

struct Case {
    const char* name;
    Layout layout;
    RandomShape shape;  // dimension and count for every layout
};

const Case kCases[] = {
    {"no points", Layout::kRandom, {2, 0, 0, false, 0}},
    {"one point", Layout::kRandom, {3, 1, 0, false, 0}},
    {"two points", Layout::kRandom, {1, 2, 0, false, 0}},
    {"continuous 1-d", Layout::kRandom, {1, 900, 0, false, 0}},
    {"integer grid 1-d, duplicates", Layout::kRandom, {1, 700, 30, true, 0}},
    {"integer grid 2-d, duplicates", Layout::kRandom, {2, 2500, 12, true, 0}},
    {"coarse grid 3-d, clusters", Layout::kRandom, {3, 1500, 20, true, 3}},
    {"coarse grid 4-d", Layout::kRandom, {4, 1200, 3, true, 0}},
    {"continuous 5-d, clusters", Layout::kRandom, {5, 2000, 0, true, 4}},
    {"grid 6-d", Layout::kRandom, {6, 1000, 4, false, 0}},
    {"all identical", Layout::kIdentical, {3, 300, 0, false, 0}},
    {"on a line", Layout::kLine, {4, 800, 0, false, 0}},
    {"one value along an axis", Layout::kFlatAxis, {3, 1000, 5, true, 0}},
    {"a NaN coordinate", Layout::kNaNPoint, {2, 500, 8, true, 0}},
};

PointSet pointsOf(const Case& c, std::mt19937& rng) {
    PointSet ps = randomPointSet(c.shape, rng);
    const int dim = c.shape.dim;
    for (int i = 0; i < ps.n(); ++i) {
        for (int d = 0; d < dim; ++d) {
            double& x = ps.rows[i][d];
            switch (c.layout) {
                case Layout::kIdentical: x = 1.5; break;
                case Layout::kLine: x = (d + 1) * static_cast<double>(i % 97 - 40); break;
                case Layout::kFlatAxis: if (d == 0) x = 3; break;
                case Layout::kNaNPoint: if (i == ps.n() / 2 && d == dim - 1) x = kNaN; break;
                case Layout::kRandom: break;
            }
        }
    }
    return ps;
}

// Some of the points themselves, and points around and beyond them, on the grid
// and off it, so that queries lie on cuts, between points and far outside.
std::vector<std::vector<double>> queriesFor(PointSet& ps, std::mt19937& rng) {
    std::vector<std::vector<double>> qs;
    for (int i = 0; i < ps.n(); i += ps.n() / 25 + 1) {
        qs.emplace_back(ps.rows[i], ps.rows[i] + ps.dim);
    }
    std::uniform_real_distribution<double> spread(-12, 12);
    for (int j = 0; j < 12; ++j) {
        std::vector<double> q(ps.dim);
        for (double& x : q) x = j % 2 == 0 ? std::round(spread(rng) * 2) / 2 : spread(rng);
        qs.push_back(q);
    }
    qs.push_back(std::vector<double>(ps.dim, 1e6));
    return qs;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

TEST(LazyTree, AnswersAsTheTreeBuiltInFull) {
    // 7 is no rule: both trees then have no root and answer with the filler.
    const int rules[] = {ANN_SPLIT_KD,       ANN_SPLIT_MIDPT,   ANN_SPLIT_FAIR,
                         ANN_SPLIT_SL_MIDPT, ANN_SPLIT_SL_FAIR, ANN_SPLIT_DEFAULT, 7};
    std::mt19937 rng(11);
    for (const Case& c : kCases) {
        PointSet ps = pointsOf(c, rng);
        const int n = ps.n();
        const std::vector<std::vector<double>> queries = queriesFor(ps, rng);
        for (int rule : rules) {
            const auto split = static_cast<ANNsplitRule>(rule);
            for (int bs : {1, 3, 8}) {
                ANNkd_tree tree(ps.pa(), n, ps.dim, bs, split);
                // One lazy tree for all queries: each finds the nodes earlier
                // ones built, in an order of building of its own.
                ANNkdLazyTree lazy(ps.pa(), n, ps.dim, bs, split);
                for (std::size_t qi = 0; qi < queries.size(); ++qi) {
                    std::vector<double> q = queries[qi];
                    for (int k : {0, 1, 2, 5, n, n + 2}) {
                        // A search for every point costs n^2 in the result list.
                        if (k > 5 && qi % 6 != 0) continue;
                        std::vector<int> ti(k, -7), li(k, -7);
                        std::vector<double> td(k, -7.0), ld(k, -7.0);
                        tree.annkSearch(q.data(), k, ti.data(), td.data(), 0.0);
                        lazy.annkSearch(q.data(), k, li.data(), ld.data());
                        ASSERT_EQ(li, ti) << c.name << ", rule " << rule << ", bucket " << bs
                                          << ", query " << qi << ", k " << k;
                        ASSERT_TRUE(sameBits(ld, td)) << c.name << ", rule " << rule
                                                      << ", bucket " << bs << ", query " << qi
                                                      << ", k " << k;
                    }
                }
            }
        }
    }
}

// Under a visit limit the search stops early in a way that depends on the
// tree's own count of visited points; the lazy tree hands the query over.
TEST(LazyTree, UnderAVisitLimitAnswersAsTheTree) {
    std::mt19937 rng(3);
    PointSet ps = randomPointSet({3, 600, 6, true, 0}, rng);
    ANNkd_tree tree(ps.pa(), ps.n(), ps.dim);
    ANNkdLazyTree lazy(ps.pa(), ps.n(), ps.dim);
    annMaxPtsVisit(5);
    bool cutShort = false;
    for (int i = 0; i < ps.n(); i += 37) {
        std::vector<int> ti(8), li(8), full(8);
        std::vector<double> td(8), ld(8), fd(8);
        tree.annkSearch(ps.rows[i], 8, ti.data(), td.data(), 0.0);
        lazy.annkSearch(ps.rows[i], 8, li.data(), ld.data());
        EXPECT_EQ(li, ti) << "point " << i;
        EXPECT_TRUE(sameBits(ld, td)) << "point " << i;
        annMaxPtsVisit(0);
        tree.annkSearch(ps.rows[i], 8, full.data(), fd.data(), 0.0);
        annMaxPtsVisit(5);
        cutShort = cutShort || full != ti;
    }
    annMaxPtsVisit(0);
    EXPECT_TRUE(cutShort);  // the limit did change answers
}

TEST(LazyTree, OneSearchBuildsASmallPartOfTheTree) {
    std::mt19937 rng(7);
    PointSet ps = randomPointSet({3, 10000, 0, false, 0}, rng);
    ANNkdLazyTree lazy(ps.pa(), ps.n(), ps.dim);
    EXPECT_EQ(lazy.builtNodes(), 0);
    std::vector<int> idx(4);
    std::vector<double> dist(4);
    lazy.annkSearch(ps.rows[123], 4, idx.data(), dist.data());
    const int afterOne = lazy.builtNodes();
    EXPECT_GT(afterOne, 10);
    EXPECT_LT(afterOne, 300);  // the full tree has about 2 * 10^4 nodes

    // The same query again builds nothing more; a query outside the points with
    // k beyond n visits, and so builds, everything: 2n - 1 nodes at bucket size 1.
    lazy.annkSearch(ps.rows[123], 4, idx.data(), dist.data());
    EXPECT_EQ(lazy.builtNodes(), afterOne);
    std::vector<int> all(ps.n() + 1);
    std::vector<double> allDist(ps.n() + 1);
    std::vector<double> far(3, 100.0);
    lazy.annkSearch(far.data(), ps.n() + 1, all.data(), allDist.data());
    EXPECT_EQ(lazy.builtNodes(), 2 * ps.n() - 1);
}
