// The bucket tree on several threads: the tree and every answer of its
// all-points queries the same bit for bit on any number of threads, a poll
// that throws stopping a query run over threads and leaving the tree as it
// was, and distinct trees used from threads of their own at once. (That the
// answers are right is shown on one thread by the fast-query and window
// tests.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ann/ann.h"
#include "ann/bucket_tree.h"
#include "point_set.h"

namespace {

const int kThreadCounts[] = {1, 2, 7, 15};

// Tiny sets (fewer points than threads, or than one range), then sets of
// two to four ranges (of kPollInterval points): continuous, grids, copies
// (few values: collapsed), clusters, and dimensions past the unrolled ones.
const RandomShape kShapes[] = {
    {1, 5, 0, false, 0},     {3, 13, 2, false, 0},    {2, 9000, 4, false, 0},
    {1, 16000, 0, false, 0}, {1, 12000, 40, true, 0}, {3, 16000, 0, true, 0},
    {3, 12000, 3, false, 0}, {5, 12000, 2, true, 0},  {4, 10000, 6, true, 0},
    {6, 10000, 0, false, 3}, {8, 9000, 4, false, 2},  {11, 6000, 0, true, 0},
};

double distanceOf(const double* a, const double* b, int dim) {
    double m = 0;
    for (int j = 0; j < dim; ++j) m = std::max(m, std::fabs(a[j] - b[j]));
    return m;
}

std::vector<std::uint64_t> bitsOf(const std::vector<double>& v) {
    std::vector<std::uint64_t> bits(v.size());
    if (!v.empty()) std::memcpy(bits.data(), v.data(), v.size() * sizeof(double));
    return bits;
}

// Keys and windows of the window queries: none, in order with a window, in no
// order, and with wide, a few points whose window holds every point, which
// lack k. The others' windows then hold half the points, which costs the
// window counts (and the descents over copies) time quadratic in n, so those
// keys serve the k-th distances alone.
struct Keys {
    const char* name;
    std::vector<std::int64_t> key;  // empty: null
    std::int64_t window;
    bool wide = false;
};

std::vector<Keys> keysFor(int n, std::mt19937& rng, bool wide) {
    std::vector<std::int64_t> shuffled(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) shuffled[i] = 3 * i + static_cast<std::int64_t>(rng() % 3);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    const std::int64_t w = 1000;
    std::vector<std::int64_t> centred(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        centred[i] = i % 500 == 0 ? 0 : static_cast<std::int64_t>(rng() % (2 * w + 1)) - w;
    }
    std::vector<Keys> all = {{"no keys", {}, 0},
                             {"no keys, window 2", {}, 2},
                             {"shuffled, window 4", shuffled, 4}};
    if (wide) all.push_back({"centred, wide window", centred, w, true});
    return all;
}

// Everything the all-points queries answer on one tree with threads threads.
struct Answers {
    std::vector<int> countOne, countEach;
    std::vector<int> index[3];
    std::vector<std::uint64_t> distance[3];
    std::vector<std::uint64_t> outside[2];
    std::vector<int> lacking;
    std::vector<int> closer;
};

const int kNeighbours[] = {1, 4, 20};
const int kOutside[] = {1, 5};

Answers answersOf(PointSet& ps, int threads, const std::vector<Keys>& keys) {
    const int n = ps.n();
    Answers a;
    const ANNbucketTree counts(ps.pa(), n, ps.dim, true, ANNbucketTree::kCountBucketSize,
                               nullptr, threads);
    const ANNbucketTree neighbours(ps.pa(), n, ps.dim, false,
                                   ANNbucketTree::kNeighbourBucketSize, nullptr, threads);
    EXPECT_TRUE(counts.usable() && neighbours.usable());

    for (int q = 0; q < 3; ++q) {
        std::vector<double> distance(n);
        a.index[q].resize(n);
        neighbours.kthNeighbourAll(kNeighbours[q], a.index[q].data(), distance.data(), nullptr,
                                   threads);
        a.distance[q] = bitsOf(distance);
    }
    // One radius (each pair judged once), then one for each point: the 4th
    // distance, a step either side of it, 0, and NaN (whose counts are left
    // meaningless, and so not compared).
    std::vector<double> kth(n);
    std::vector<int> unused(n);
    neighbours.kthNeighbourAll(4, unused.data(), kth.data(), nullptr, threads);
    std::vector<double> radius(n);
    for (int i = 0; i < n; ++i) {
        const double d = kth[i] == ANN_DIST_INF ? 1.0 : kth[i];
        const double choice[] = {d, std::nextafter(d, HUGE_VAL), std::nextafter(d, 0.0), 0.0,
                                 kNaN};
        radius[i] = choice[i % 5];
    }
    const double one = radius[0];
    a.countOne.resize(n);
    counts.countAll(&one, 0, a.countOne.data(), nullptr, threads);
    a.countEach.resize(n);
    counts.countAll(radius.data(), 1, a.countEach.data(), nullptr, threads);
    for (int i = 4; i < n; i += 5) a.countEach[i] = 0;

    for (const Keys& k : keys) {
        const std::int64_t* key = k.key.empty() ? nullptr : k.key.data();
        for (int q = 0; q < 2; ++q) {
            std::vector<double> distance(n);
            a.lacking.push_back(neighbours.kthDistanceOutsideAll(kOutside[q], key, k.window,
                                                                 distance.data(), nullptr,
                                                                 threads));
            const std::vector<std::uint64_t> bits = bitsOf(distance);
            a.outside[q].insert(a.outside[q].end(), bits.begin(), bits.end());
            if (q == 0 || k.wide) continue;
            // Radii at the k-th distance, just beside it, and the edge cases.
            std::vector<double> r(n);
            for (int i = 0; i < n; ++i) {
                const double d = distance[i];
                const double choice[] = {d, std::nextafter(d, HUGE_VAL), std::nextafter(d, 0.0),
                                         0.0, -1.0, kNaN, 1e300};
                r[i] = choice[i % 7];
            }
            std::vector<int> count(n);
            counts.countCloserOutsideAll(r.data(), key, k.window, count.data(), nullptr,
                                         threads);
            a.closer.insert(a.closer.end(), count.begin(), count.end());
        }
    }
    return a;
}

void expectSame(const Answers& a, const Answers& b) {
    EXPECT_EQ(a.countOne, b.countOne) << "counts at one radius";
    EXPECT_EQ(a.countEach, b.countEach) << "counts at a radius for each point";
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(a.index[q], b.index[q]) << "k-th neighbours, k " << kNeighbours[q];
        EXPECT_EQ(a.distance[q], b.distance[q]) << "k-th distances, k " << kNeighbours[q];
    }
    for (int q = 0; q < 2; ++q) {
        EXPECT_EQ(a.outside[q], b.outside[q]) << "k-th distances outside, k " << kOutside[q];
    }
    EXPECT_EQ(a.lacking, b.lacking) << "points lacking k";
    EXPECT_EQ(a.closer, b.closer) << "counts closer outside the windows";
}

}  // namespace

TEST(ThreadsBucketTree, AnswersAreTheSameOnAnyNumberOfThreads) {
    std::mt19937 rng(17);
    for (const RandomShape& shape : kShapes) {
        PointSet ps = randomPointSet(shape, rng);
        // Continuous data (no copies collapsed) of up to 10^4 points in a few
        // dimensions: the wide windows' cost stays small there.
        const bool wide = shape.n <= 10000 && shape.gridSteps == 0 && shape.dim <= 6;
        const std::vector<Keys> keys = keysFor(ps.n(), rng, wide);
        SCOPED_TRACE("dim " + std::to_string(shape.dim) + ", n " + std::to_string(shape.n) +
                     ", grid " + std::to_string(shape.gridSteps));
        const Answers one = answersOf(ps, 1, keys);
        // The keys whose window holds every point show it.
        if (wide) {
            EXPECT_GT(one.lacking.back(), 0);
        }
        for (int threads : kThreadCounts) {
            if (threads == 1) continue;
            SCOPED_TRACE(std::to_string(threads) + " threads");
            expectSame(answersOf(ps, threads, keys), one);
        }
    }
}

// The ranges are the same on any number of threads, so a fault where a range
// starts (inside a bucket, or among the copies that one slot stands for) would
// be the same on one thread: more points than one range, against all pairs,
// on several threads.
TEST(ThreadsBucketTree, RangesThatStartInsideABucketOrASlotAnswerAsAllPairs) {
    std::mt19937 rng(11);
    // Continuous, and nine values (each slot standing for many copies).
    for (const RandomShape& shape : {RandomShape{3, 6000, 0, true, 0},
                                     RandomShape{2, 6000, 3, false, 0}}) {
        PointSet ps = randomPointSet(shape, rng);
        const int n = ps.n();
        SCOPED_TRACE("grid " + std::to_string(shape.gridSteps));
        const ANNbucketTree counts(ps.pa(), n, ps.dim, true, ANNbucketTree::kCountBucketSize,
                                   nullptr, 7);
        const ANNbucketTree neighbours(ps.pa(), n, ps.dim, false,
                                       ANNbucketTree::kNeighbourBucketSize, nullptr, 7);
        const int k = 4;
        std::vector<int> index(n), countOne(n), countEach(n), closer(n);
        std::vector<double> kth(n), outside(n), radius(n);
        neighbours.kthNeighbourAll(k, index.data(), kth.data(), nullptr, 7);
        EXPECT_EQ(neighbours.kthDistanceOutsideAll(k, nullptr, 0, outside.data(), nullptr, 7), 0);
        for (int i = 0; i < n; ++i) radius[i] = i % 2 == 0 ? outside[i] : kth[i];
        const double one = radius[0];
        counts.countAll(&one, 0, countOne.data(), nullptr, 7);
        counts.countAll(radius.data(), 1, countEach.data(), nullptr, 7);
        counts.countCloserOutsideAll(radius.data(), nullptr, 0, closer.data(), nullptr, 7);

        std::vector<double> others, positive;
        for (int i = 0; i < n; ++i) {
            others.clear();
            positive.clear();
            int near = 0, within = 0, below = 0;
            for (int j = 0; j < n; ++j) {
                if (j == i) continue;
                const double m = distanceOf(ps.pa()[i], ps.pa()[j], ps.dim);
                others.push_back(m);
                if (m > 0) positive.push_back(m);
                near += m > 0 && m <= one;
                within += m > 0 && m <= radius[i];
                below += m < radius[i];
            }
            std::nth_element(others.begin(), others.begin() + (k - 1), others.end());
            ASSERT_EQ(outside[i], others[k - 1]) << "point " << i;
            ASSERT_GE(positive.size(), static_cast<std::size_t>(k));
            std::nth_element(positive.begin(), positive.begin() + (k - 1), positive.end());
            const double dk = positive[k - 1];
            ASSERT_EQ(kth[i], dk) << "point " << i;
            const bool tied = std::count(positive.begin(), positive.end(), dk) > 1;
            ASSERT_EQ(index[i] == ANNbucketTree::kTied, tied) << "point " << i;
            if (!tied) {
                ASSERT_GE(index[i], 0) << "point " << i;
                ASSERT_EQ(distanceOf(ps.pa()[i], ps.pa()[index[i]], ps.dim), dk) << "point " << i;
            }
            ASSERT_EQ(countOne[i], near) << "point " << i;
            ASSERT_EQ(countEach[i], within) << "point " << i;
            ASSERT_EQ(closer[i], below) << "point " << i;
        }
    }
}

// Sets large enough that their top range is cut on all threads at once (at
// least 65,536 points), where many points share the value at a cut, and
// where an even sample of the rows misleads the search for the median: the
// same answers on any number of threads, and those of all pairs for a sample
// of the points.
TEST(ThreadsBucketTree, TheTopCutsOfLargeSetsAnswerAsAllPairs) {
    std::mt19937 rng(23);
    const auto uniform = [&rng]() { return static_cast<double>(rng()) / 4294967296.0; };
    const int n = 70000;
    struct Case {
        const char* name;
        int dim;
        double (*first)(int i, double u);  // coordinate 0 of point i, u uniform in [0, 1)
    };
    const Case cases[] = {
        // Three values along the widest side: a third of the points at the cut.
        {"three values", 3, [](int, double u) { return std::floor(u * 3) * 2; }},
        // Every 8th point from the 4th (the sample at this size) at 0, the
        // others spread: the sample's median is nowhere near the median.
        {"misleading sample", 2,
         [](int i, double u) { return i % 8 == 4 ? 0.0 : 1 + u * 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> coords(static_cast<std::size_t>(n) * c.dim);
        for (int i = 0; i < n; ++i) {
            coords[static_cast<std::size_t>(i) * c.dim] = c.first(i, uniform());
            for (int j = 1; j < c.dim; ++j) coords[static_cast<std::size_t>(i) * c.dim + j] = uniform();
        }
        PointSet ps(c.dim, std::move(coords));
        const std::vector<Keys> keys = {{"no keys, window 2", {}, 2}};
        const Answers one = answersOf(ps, 1, keys);
        for (int threads : {2, 15}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            expectSame(answersOf(ps, threads, keys), one);
        }
        // kNeighbours[1] is 4: the k-th distances and neighbours, and the
        // counts at one radius, of every 350th point against all pairs.
        const double r = 0.05;
        const ANNbucketTree counts(ps.pa(), n, c.dim, true, ANNbucketTree::kCountBucketSize,
                                   nullptr, 15);
        std::vector<int> count(n);
        counts.countAll(&r, 0, count.data(), nullptr, 15);
        std::vector<double> positive;
        for (int i = 0; i < n; i += 350) {
            positive.clear();
            int near = 0;
            for (int j = 0; j < n; ++j) {
                const double m = distanceOf(ps.pa()[i], ps.pa()[j], c.dim);
                if (m > 0) positive.push_back(m);
                near += m > 0 && m <= r;
            }
            std::nth_element(positive.begin(), positive.begin() + 3, positive.end());
            const double d4 = positive[3];
            ASSERT_EQ(bitsOf({d4})[0], one.distance[1][i]) << "point " << i;
            const bool tied = std::count(positive.begin(), positive.end(), d4) > 1;
            ASSERT_EQ(one.index[1][i] == ANNbucketTree::kTied, tied) << "point " << i;
            if (!tied) {
                ASSERT_EQ(distanceOf(ps.pa()[i], ps.pa()[one.index[1][i]], c.dim), d4)
                    << "point " << i;
            }
            ASSERT_EQ(count[i], near) << "point " << i;
        }
    }
}

namespace {

// A poll that throws on its stopAt-th call and notes whether it was ever
// called off the thread that asked for the query.
struct Stopper {
    int calls = 0;
    int stopAt = 0;
    bool offThread = false;
    std::thread::id caller;
};
Stopper stopper;

void stopAtCall() {
    if (std::this_thread::get_id() != stopper.caller) stopper.offThread = true;
    if (++stopper.calls == stopper.stopAt) throw std::runtime_error("stopped");
}

void arm(int stopAt) { stopper = {0, stopAt, false, std::this_thread::get_id()}; }

}  // namespace

// Each all-points query on several threads, stopped at the third poll (the
// calling thread polls before every range it takes and while it waits, so a
// query of many ranges on two threads reaches it), or at the first with every
// thread busy; then the same query again, answered as on one thread.
TEST(ThreadsBucketTree, APollThatThrowsStopsTheQueryAndLeavesTheTreeAsItWas) {
    std::mt19937 rng(5);
    PointSet ps = randomPointSet({3, 60000, 0, true, 0}, rng);
    const int n = ps.n();
    const ANNbucketTree counts(ps.pa(), n, 3, true, ANNbucketTree::kCountBucketSize);
    const ANNbucketTree neighbours(ps.pa(), n, 3, false, ANNbucketTree::kNeighbourBucketSize);
    std::vector<double> radius(n, 0.02);
    radius[7] = kNaN;

    struct Query {
        const char* name;
        void (*run)(const ANNbucketTree& counts, const ANNbucketTree& neighbours,
                    const double* radius, void (*poll)(), int threads, std::vector<double>& out);
    };
    const Query queries[] = {
        {"countAll, one radius",
         [](const ANNbucketTree& c, const ANNbucketTree&, const double* r, void (*poll)(), int t,
            std::vector<double>& out) {
             std::vector<int> count(out.size());
             c.countAll(r, 0, count.data(), poll, t);
             std::copy(count.begin(), count.end(), out.begin());
         }},
        {"countAll, radius each",
         [](const ANNbucketTree& c, const ANNbucketTree&, const double* r, void (*poll)(), int t,
            std::vector<double>& out) {
             std::vector<int> count(out.size());
             c.countAll(r, 1, count.data(), poll, t);
             std::copy(count.begin(), count.end(), out.begin());
             out[7] = 0;
         }},
        {"kthNeighbourAll",
         [](const ANNbucketTree&, const ANNbucketTree& k, const double*, void (*poll)(), int t,
            std::vector<double>& out) {
             std::vector<int> index(out.size());
             k.kthNeighbourAll(3, index.data(), out.data(), poll, t);
         }},
        {"kthDistanceOutsideAll",
         [](const ANNbucketTree&, const ANNbucketTree& k, const double*, void (*poll)(), int t,
            std::vector<double>& out) {
             out[0] = k.kthDistanceOutsideAll(3, nullptr, 2, out.data() + 1, poll, t);
         }},
        {"countCloserOutsideAll",
         [](const ANNbucketTree& c, const ANNbucketTree&, const double* r, void (*poll)(), int t,
            std::vector<double>& out) {
             std::vector<int> count(out.size());
             c.countCloserOutsideAll(r, nullptr, 3, count.data(), poll, t);
             std::copy(count.begin(), count.end(), out.begin());
         }},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.name);
        // One more than n: the lacking count beside the distances.
        std::vector<double> expected(static_cast<std::size_t>(n) + 1, -1.0);
        q.run(counts, neighbours, radius.data(), nullptr, 1, expected);
        // Only the first poll of a pass on threads is certain: with helpers
        // ready, they may take every range before the caller polls again. A
        // stop in the middle is therefore asked of one thread, which polls
        // before each range in order.
        for (const auto& [threads, stopAt] :
             {std::pair{1, 3}, std::pair{2, 1}, std::pair{15, 1}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, stopped at poll " +
                         std::to_string(stopAt));
            std::vector<double> out(expected.size());
            arm(stopAt);
            EXPECT_THROW(q.run(counts, neighbours, radius.data(), stopAtCall, threads, out),
                         std::runtime_error);
            EXPECT_FALSE(stopper.offThread);
            std::fill(out.begin(), out.end(), -1.0);
            q.run(counts, neighbours, radius.data(), nullptr, threads, out);
            EXPECT_EQ(bitsOf(out), bitsOf(expected));
        }
    }
    // The build, too, polls only on the calling thread and leaves nothing
    // behind when stopped (the sanitizer build finds a leak).
    for (int stopAt : {1, 3, 6}) {
        arm(stopAt);
        EXPECT_THROW(ANNbucketTree(ps.pa(), n, 3, true, ANNbucketTree::kCountBucketSize,
                                   stopAtCall, 15),
                     std::runtime_error)
            << "stopped at poll " << stopAt;
        EXPECT_FALSE(stopper.offThread);
    }
}

// Distinct trees on threads of their own at once, each query on one thread
// (as estimates run side by side): no state is shared between trees.
TEST(ThreadsBucketTree, DistinctTreesAnswerSideBySide) {
    std::mt19937 rng(9);
    std::vector<PointSet> sets;
    for (const RandomShape& shape : {RandomShape{3, 6000, 0, true, 0},
                                     RandomShape{2, 5000, 3, false, 0},
                                     RandomShape{5, 4000, 0, false, 2},
                                     RandomShape{1, 7000, 20, true, 0}}) {
        sets.push_back(randomPointSet(shape, rng));
    }
    std::vector<std::vector<Keys>> keys;
    for (PointSet& ps : sets) keys.push_back(keysFor(ps.n(), rng, false));
    std::vector<Answers> alone;
    for (std::size_t t = 0; t < sets.size(); ++t) alone.push_back(answersOf(sets[t], 1, keys[t]));

    std::vector<Answers> together(sets.size());
    std::vector<std::thread> runs;
    for (std::size_t t = 0; t < sets.size(); ++t) {
        runs.emplace_back([&, t] { together[t] = answersOf(sets[t], 1, keys[t]); });
    }
    for (std::thread& r : runs) r.join();
    for (std::size_t t = 0; t < sets.size(); ++t) {
        SCOPED_TRACE("set " + std::to_string(t));
        expectSame(together[t], alone[t]);
    }
}
