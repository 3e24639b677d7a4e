// The estimates of a table of cases, bit for bit, against a committed file that
// the R tests check the installed package against as well (test-rounding.R):
// the library R builds and the one built here must round every operation
// alike, whatever flags each build was given.
//
// The series come from std::minstd_rand (x <- x * 48271 mod 2^31 - 1, the
// generator the standard fixes), scaled by powers of two only, so that R makes
// the very same doubles with a few lines of its own. The file lists each case
// with its estimate as the 16 hex digits of its bits and as %.17g.
//
// ORVANE_WRITE_ROUNDING_CASES=1 writes the file from this build instead of
// comparing: after a change of the table, or of an estimator on purpose.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "te.h"

#ifndef ORVANE_ROUNDING_CASES
#error "ORVANE_ROUNDING_CASES: the path of the file of rounding cases"
#endif

namespace {

using Series = std::vector<double>;

// One estimate and the data it is made on. Data: "coupled" (x driven by the
// previous y), "uniform" (independent), "grid" (whole numbers below `levels`:
// coarse values, many ties) or "ranks" (x a shuffle of 0, ..., n - 1, y whole
// numbers below `levels`: distances tie all the time, yet no two points share
// a coordinate of x, which "MI_diff" needs). A lag of L pairs
// x[t + L] with y[t], as a caller trims the series for a lag.
struct Case {
    std::string method;
    int embedding;
    int k;
    double radius;  // -1: the default radius (Correlation)
    std::string data;
    int levels;
    int n;
    unsigned seed;
    int lag;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    const char* const methods[] = {"MI_diff", "Correlation"};
    for (const char* m : methods) {
        // Every k from 1 to 8 on short and long histories.
        for (int e : {1, 2, 3, 4, 5, 8, 11})
            for (int k = 1; k <= 8; ++k) out.push_back({m, e, k, -1, "coupled", 0, 400, 7, 0});
        // Lags, longer and independent series.
        for (int lag : {1, 2, 5}) out.push_back({m, 2, 4, -1, "coupled", 0, 400, 11, lag});
        for (int e : {1, 3, 6}) out.push_back({m, e, 4, -1, "uniform", 0, 3000, 5, 0});
    }
    // Ties: at the k-th distance on whole numbers, and at the radius on a coarse grid.
    for (int e : {1, 2, 3})
        for (int k : {1, 3, 8}) out.push_back({"MI_diff", e, k, -1, "ranks", 600, 600, 13, 0});
    for (int e : {1, 2, 4}) {
        out.push_back({"Correlation", e, 4, -1, "grid", 8, 600, 17, 0});
        for (double r : {1.0, 2.0, 5.0})
            out.push_back({"Correlation", e, 4, r, "grid", 8, 600, 17, 0});
    }
    // Explicit radii on values in [0, 1), wider where points are far apart.
    for (int e : {1, 3, 5, 8})
        for (double r : {0.125, 0.25, 0.5})
            out.push_back({"Correlation", e, 4, e < 8 ? r : r + 0.125, "coupled", 0, 400, 19, 0});
    return out;
}

// The series of a case, as test-rounding.R makes them.
void makeSeries(const Case& c, Series& X, Series& Y) {
    std::minstd_rand lcg(c.seed);
    std::vector<std::uint32_t> d(2 * c.n);
    for (auto& v : d) v = static_cast<std::uint32_t>(lcg());
    const double two31 = 2147483648.0, two33 = 8589934592.0;
    Series x(c.n), y(c.n);
    for (int i = 0; i < c.n; ++i) {
        const std::uint32_t a = d[i], b = d[c.n + i];
        if (c.data == "ranks") {
            x[i] = i;
            y[i] = b % static_cast<std::uint32_t>(c.levels);
        } else if (c.data == "grid") {
            x[i] = a % static_cast<std::uint32_t>(c.levels);
            y[i] = b % static_cast<std::uint32_t>(c.levels);
        } else if (c.data == "uniform" || i == 0) {
            x[i] = a / two31;
            y[i] = b / two31;
        } else {
            // Below 2^33: exact as a double, and exactly scaled.
            x[i] = (3.0 * d[c.n + i - 1] + a) / two33;
            y[i] = b / two31;
        }
    }
    if (c.data == "ranks") {
        // Fisher-Yates, from the last place down.
        for (int i = c.n - 1; i > 0; --i) std::swap(x[i], x[d[i] % (i + 1)]);
    }
    X.assign(x.begin() + c.lag, x.end());
    Y.assign(y.begin(), y.end() - c.lag);
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[64];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

const char* const kHeader = "method,embedding,k,radius,data,levels,n,seed,lag,bits,value";

// The case's line of the file, with the estimate this build makes.
std::string line(const Case& c) {
    Series X, Y;
    makeSeries(c, X, Y);
    double te = 0;
    std::string failure;
    try {
        compute_TE(te, X, Y, c.embedding, c.k, c.method, c.radius, false);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::uint64_t bits;
    std::memcpy(&bits, &te, sizeof bits);
    std::ostringstream out;
    out << c.method << ',' << c.embedding << ',' << c.k << ',' << format("%.17g", c.radius)
        << ',' << c.data << ',' << c.levels << ',' << c.n << ',' << c.seed << ',' << c.lag
        << ',';
    // A case that fails has no estimate to compare: its line says so, and
    // no comparison with it can pass.
    if (!failure.empty()) return out.str() + "failed," + failure;
    return out.str() + format("%016" PRIx64, bits) + ',' + format("%.17g", te);
}

}  // namespace

TEST(Rounding, EstimatesMatchTheCommittedFileBitForBit) {
    const std::vector<Case> table = cases();
    std::vector<std::string> want;
    for (const Case& c : table) want.push_back(line(c));
    int failed = 0;
    for (const std::string& l : want) {
        if (l.find(",failed,") == std::string::npos) continue;
        ADD_FAILURE() << "a case without an estimate: " << l;
        ++failed;
    }
    ASSERT_EQ(failed, 0);

    const char* write = std::getenv("ORVANE_WRITE_ROUNDING_CASES");
    if (write && std::strcmp(write, "1") == 0) {
        std::ofstream out(ORVANE_ROUNDING_CASES);
        out << kHeader << '\n';
        for (const std::string& l : want) out << l << '\n';
        ASSERT_TRUE(out.good()) << "cannot write " << ORVANE_ROUNDING_CASES;
        GTEST_SKIP() << "wrote " << want.size() << " cases to " << ORVANE_ROUNDING_CASES;
    }

    std::ifstream in(ORVANE_ROUNDING_CASES);
    ASSERT_TRUE(in.good()) << "cannot read " << ORVANE_ROUNDING_CASES;
    std::vector<std::string> got;
    for (std::string l; std::getline(in, l);) got.push_back(l);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], kHeader);
    got.erase(got.begin());
    ASSERT_EQ(got.size(), want.size())
        << "the file lists other cases than this test: ORVANE_WRITE_ROUNDING_CASES=1 rewrites it";
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << "line " << i + 2;
    }
}
