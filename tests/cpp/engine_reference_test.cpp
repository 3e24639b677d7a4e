// Both estimators against a direct all-pairs computation on random data. Delay
// embedding makes exact ties common (consecutive points share coordinates, so
// point i is often exactly as far from i - 1 as from i + 1). Where several
// points tie at the k-th distance, the all-pairs side takes the tree's choice,
// after checking that it is one of the tied points; everything else is computed
// independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/special_functions/digamma.hpp>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "te.h"
#include "space.h"

namespace {

using Series = std::vector<double>;
using Space = std::vector<std::vector<double>>;

double maxNorm(const std::vector<double>& a, const std::vector<double>& b, int from = 0) {
    double d = 0;
    for (std::size_t c = from; c < a.size(); ++c) d = std::max(d, std::fabs(a[c] - b[c]));
    return d;
}

struct Reference {
    Space xky, ky, xk, kk;
    Series X;
    int e;

    Reference(const Series& x, const Series& y, int emb) : X(x), e(emb) {
        for (std::size_t j = e - 1; j + 1 < x.size() && j < y.size(); ++j) {
            std::vector<double> hist;
            for (int m = 0; m < e; ++m) hist.push_back(x[j - m]);
            std::vector<double> p = {x[j + 1]};
            p.insert(p.end(), hist.begin(), hist.end());
            xk.push_back(p);
            p.push_back(y[j]);
            xky.push_back(p);
            kk.push_back(hist);
            hist.push_back(y[j]);
            ky.push_back(hist);
        }
    }
    int n() const { return static_cast<int>(xky.size()); }

    // The k-th nearest point at a positive distance; among points tied at that
    // distance, the one the tree names.
    static int kth(const Space& s, int i, int k, ANNkd_tree* tree, double** pts, int* ties) {
        std::vector<std::pair<double, int>> d;
        for (int j = 0; j < static_cast<int>(s.size()); ++j) {
            const double t = maxNorm(s[i], s[j]);
            if (t > 0) d.push_back({t, j});
        }
        std::sort(d.begin(), d.end());
        const double dk = d[k - 1].first;
        std::vector<int> tied;
        for (const auto& p : d)
            if (p.first == dk) tied.push_back(p.second);
        if (tied.size() == 1) return tied[0];
        ++*ties;
        const int chosen = kthNeighbor(tree, k, pts[i]);
        EXPECT_NE(std::find(tied.begin(), tied.end(), chosen), tied.end()) << "point " << i;
        return chosen;
    }
    static int count(const Space& s, int i, double r) {
        int c = 0;
        for (const auto& p : s) {
            const double t = maxNorm(s[i], p);
            if (t > 0 && t <= r) ++c;
        }
        return c;
    }

    double miDiff(int k, SpaceOwner& t, int* ties) const {
        auto psi = [](int c) { return boost::math::digamma(static_cast<double>(std::max(c, 1))); };
        double SA = 0, SB = 0, SC = 0, SD = 0;
        for (int i = 0; i < n(); ++i) {
            const auto& v = xky[kth(xky, i, k, t.XKYtree, t.XKYpts, ties)];
            const auto& w = xk[kth(xk, i, k, t.XKtree, t.XKpts, ties)];
            const double dx = std::fabs(xky[i][0] - v[0]), dr = maxNorm(xky[i], v, 1);
            const double ex = std::fabs(xk[i][0] - w[0]), er = maxNorm(xk[i], w, 1);
            int A = 0, C = 0;
            for (std::size_t j = e; j < X.size(); ++j) {
                if (X[j] != xky[i][0] && std::fabs(xky[i][0] - X[j]) <= dx) ++A;
                if (X[j] != xk[i][0] && std::fabs(xk[i][0] - X[j]) <= ex) ++C;
            }
            SA += psi(A);
            SB += psi(count(ky, i, dr));
            SC += psi(C);
            SD += psi(count(kk, i, er));
        }
        return (SC + SD) / n() - (SA + SB) / n();
    }

    double correlation(int k, SpaceOwner& t, int* ties) const {
        double r = 0;
        for (int i = 0; i < n(); ++i)
            r += maxNorm(xky[i], xky[kth(xky, i, k, t.XKYtree, t.XKYpts, ties)]);
        r /= n();
        double sum = 0;
        for (int i = 0; i < n(); ++i) {
            const double a = count(xky, i, r), b = count(ky, i, r);
            const double c = count(xk, i, r), d = count(kk, i, r);
            if (a != 0) sum += std::log2((d * a) / (c * b));
        }
        return sum / n();
    }
};

}  // namespace

TEST(Estimators, AgreeWithAllPairsComputation) {
    std::mt19937 gen(20261222);
    std::normal_distribution<double> noise(0.0, 1.0);
    struct Case {
        int lenX, lenY, e, k;
    } cases[] = {{300, 300, 1, 4}, {250, 250, 3, 2}, {200, 180, 2, 5}, {150, 400, 5, 1},
                 // Spaces of dimension 6 to 8, then 9 to 11: the queries' kernels for a
                 // fixed dimension, and past them the loops for any dimension.
                 {200, 200, 6, 3}, {160, 160, 9, 2}};
    int ties = 0;
    for (const Case& c : cases) {
        Series X(c.lenX), Y(c.lenY);
        for (double& v : Y) v = noise(gen);
        X[0] = noise(gen);
        for (int t = 1; t < c.lenX; ++t) X[t] = 0.5 * X[t - 1] + 0.7 * Y[(t - 1) % c.lenY] + noise(gen);
        const Reference ref(X, Y, c.e);
        for (const std::string m : {"MI_diff", "Correlation"}) {
            double want;
            {
                SpaceOwner t;
                setDimensions(c.e);
                MakeSpaces(X, Y, c.e, false, t.XKYpts, t.KYpts, t.XKpts, t.Kpts, t.XKYtree,
                           t.KYtree, t.XKtree, t.Ktree);
                want = m == "MI_diff" ? ref.miDiff(c.k, t, &ties) : ref.correlation(c.k, t, &ties);
            }
            double got = 0;
            compute_TE(got, X, Y, c.e, c.k, m, -1, false);
            EXPECT_EQ(got, want) << m << " lenX " << c.lenX << " e " << c.e << " k " << c.k;
        }
    }
    EXPECT_GT(ties, 0) << "the data should exercise tied neighbours";
}
