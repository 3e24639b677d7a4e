// Google Benchmark cases of the nearest-neighbour library: tree construction,
// k-nearest-neighbour search (k = 4, exact) and fixed-radius counting (k = 0, a
// radius that holds about 10 neighbours) on the kd-tree the engine builds
// (default split rule, bucket size 1), on its flat copy, on ANNbruteForce and
// on the bucket tree that the estimators query (its window queries too), for
// uniform points in the unit cube.
//
// The query of each iteration is the next point of the set itself, cycling
// through the set in index order, as the estimators query their own spaces.
// The times are per query, per tree for the construction cases, and per call
// for the bucket tree, which answers all points at once (its counter
// per_point is the time per point).
//
// Options besides Google Benchmark's own (--benchmark_filter, ...):
//   --sizes=1e3,1e4,1e5,1e6   point counts
//   --dims=1,2,3,4,5,6        dimensions
//   --brute-max=1e5           largest point count searched by brute force
//   --threads=1               threads of the bucket tree's build and queries
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ann/ann.h"
#include "ann/bucket_tree.h"
#include "ann/kd_flat_tree.h"

namespace {

constexpr int kNeighbours = 4;
constexpr double kWantedCount = 10.0;
// The bucket tree's threads (--threads); every other case runs on one.
int threads = 1;

// Uniform points in [0, 1)^dim; the seed depends on n and dim only.
struct PointSet {
    int n;
    int dim;
    std::vector<double> coords;
    std::vector<double*> rows;

    PointSet(int n_, int dim_) : n(n_), dim(dim_), coords(static_cast<size_t>(n_) * dim_), rows(n_) {
        std::mt19937_64 rng(1000003ULL * static_cast<unsigned long long>(n_) + dim_);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (double& c : coords) c = unit(rng);
        for (int i = 0; i < n; ++i) rows[i] = coords.data() + static_cast<size_t>(i) * dim;
    }
    double** pa() { return rows.data(); }
};

// One point set per (n, dim), with its kd-tree, flat copy and radius, built on
// first use and kept for the other cases of the same size.
struct Fixture {
    PointSet points;
    std::unique_ptr<ANNkd_tree> tree;
    std::unique_ptr<ANNkdFlatTree> flat;
    double radius = 0;
    double meanCount = 0;

    Fixture(int n, int dim) : points(n, dim) {
        tree.reset(new ANNkd_tree(points.pa(), n, dim, 1, ANN_SPLIT_DEFAULT));
        flat.reset(new ANNkdFlatTree(*tree));
        calibrateRadius();
    }

    double meanCountAt(double r, int samples) {
        const int step = points.n / samples > 0 ? points.n / samples : 1;
        long total = 0;
        int used = 0;
        for (int i = 0; i < points.n && used < samples; i += step, ++used) {
            total += flat->countWithin(points.rows[i], r);
        }
        return static_cast<double>(total) / used;
    }

    // Bisection on the radius for a mean count of about kWantedCount over a
    // sample of the points (edge effects make the uniform guess too small).
    void calibrateRadius() {
        const int samples = 512;
        double lo = 0, hi = 1;
        for (int it = 0; it < 40; ++it) {
            const double mid = 0.5 * (lo + hi);
            if (meanCountAt(mid, samples) < kWantedCount) lo = mid; else hi = mid;
        }
        radius = hi;
        meanCount = meanCountAt(radius, samples);
    }
};

Fixture& fixture(int n, int dim) {
    static std::map<std::pair<int, int>, std::unique_ptr<Fixture>> all;
    auto& slot = all[{n, dim}];
    if (!slot) slot.reset(new Fixture(n, dim));
    return *slot;
}

void BM_Build(benchmark::State& state, int n, int dim) {
    PointSet& pts = fixture(n, dim).points;
    for (auto _ : state) {
        ANNkd_tree tree(pts.pa(), n, dim, 1, ANN_SPLIT_DEFAULT);
        benchmark::DoNotOptimize(tree.root);
    }
}

void BM_BuildFlat(benchmark::State& state, int n, int dim) {
    Fixture& f = fixture(n, dim);
    for (auto _ : state) {
        ANNkdFlatTree flat(*f.tree);
        benchmark::ClobberMemory();
    }
}

// The bucket tree as the estimators build it: with boxes and large buckets for
// the counts, without boxes and smaller buckets for the k-th neighbours.
void BM_BuildBucket(benchmark::State& state, int n, int dim) {
    PointSet& pts = fixture(n, dim).points;
    for (auto _ : state) {
        ANNbucketTree all(pts.pa(), n, dim, true, ANNbucketTree::kCountBucketSize, nullptr,
                          threads);
        benchmark::DoNotOptimize(all.usable());
    }
}

// One all-points query of a bucket tree (built once per case) per iteration;
// the counter per_point is the time of a call divided by the number of
// points, comparable with the other structures' time per query.
template <class Query>
void runAllPoints(benchmark::State& state, int n, int dim, bool forCounts, Query query) {
    Fixture& f = fixture(n, dim);
    const ANNbucketTree all(f.points.pa(), n, dim, forCounts,
                            forCounts ? ANNbucketTree::kCountBucketSize
                                      : ANNbucketTree::kNeighbourBucketSize,
                            nullptr, threads);
    for (auto _ : state) query(f, all);
    state.counters["per_point"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                        benchmark::Counter::kInvert);
}

void BM_KnnBucket(benchmark::State& state, int n, int dim) {
    std::vector<int> index(n);
    std::vector<double> distance(n);
    runAllPoints(state, n, dim, false, [&](Fixture&, const ANNbucketTree& all) {
        all.kthNeighbourAll(kNeighbours, index.data(), distance.data(), nullptr, threads);
        benchmark::DoNotOptimize(distance.data());
    });
}

// One radius for all points, as "Correlation" counts.
void BM_CountBucketOne(benchmark::State& state, int n, int dim) {
    std::vector<int> count(n);
    runAllPoints(state, n, dim, true, [&](Fixture& f, const ANNbucketTree& all) {
        all.countAll(&f.radius, 0, count.data(), nullptr, threads);
        benchmark::DoNotOptimize(count.data());
    });
}

// A radius for each point (all equal here), as "MI_diff" counts.
void BM_CountBucketEach(benchmark::State& state, int n, int dim) {
    std::vector<int> count(n);
    std::vector<double> radius;
    runAllPoints(state, n, dim, true, [&](Fixture& f, const ANNbucketTree& all) {
        radius.assign(static_cast<std::size_t>(n), f.radius);
        all.countAll(radius.data(), 1, count.data(), nullptr, threads);
        benchmark::DoNotOptimize(count.data());
    });
}

// The k-th distance with copies counted and a window of keys left out, as
// the conditional-MI estimator asks it (keys: the indices, window 0).
void BM_KthDistanceWindow(benchmark::State& state, int n, int dim) {
    std::vector<double> distance(n);
    runAllPoints(state, n, dim, false, [&](Fixture&, const ANNbucketTree& all) {
        all.kthDistanceOutsideAll(kNeighbours, nullptr, 0, distance.data(), nullptr, threads);
        benchmark::DoNotOptimize(distance.data());
    });
}

// The counts strictly within each point's radius, window left out.
void BM_CountCloserWindow(benchmark::State& state, int n, int dim) {
    std::vector<int> count(n);
    std::vector<double> radius;
    runAllPoints(state, n, dim, true, [&](Fixture& f, const ANNbucketTree& all) {
        radius.assign(static_cast<std::size_t>(n), f.radius);
        all.countCloserOutsideAll(radius.data(), nullptr, 0, count.data(), nullptr, threads);
        benchmark::DoNotOptimize(count.data());
    });
}

// k-NN search through any of the three structures.
template <class Search>
void runKnn(benchmark::State& state, int n, int dim, Search search) {
    Fixture& f = fixture(n, dim);
    std::vector<int> idx(kNeighbours);
    std::vector<double> dist(kNeighbours);
    int i = 0;
    for (auto _ : state) {
        search(f, f.points.rows[i], idx.data(), dist.data());
        benchmark::DoNotOptimize(dist.data());
        if (++i == n) i = 0;
    }
}

template <class Count>
void runCount(benchmark::State& state, int n, int dim, Count count) {
    Fixture& f = fixture(n, dim);
    long found = 0;
    int i = 0;
    for (auto _ : state) {
        found += count(f, f.points.rows[i]);
        if (++i == n) i = 0;
    }
    state.counters["radius"] = f.radius;
    state.counters["found"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

void BM_KnnTree(benchmark::State& state, int n, int dim) {
    runKnn(state, n, dim, [](Fixture& f, double* q, int* idx, double* dist) {
        f.tree->annkSearch(q, kNeighbours, idx, dist, 0.0);
    });
}

void BM_KnnFlat(benchmark::State& state, int n, int dim) {
    runKnn(state, n, dim, [](Fixture& f, double* q, int* idx, double* dist) {
        f.flat->annkSearch(q, kNeighbours, idx, dist);
    });
}

void BM_KnnBrute(benchmark::State& state, int n, int dim) {
    runKnn(state, n, dim, [n, dim](Fixture& f, double* q, int* idx, double* dist) {
        ANNbruteForce brute(f.points.pa(), n, dim);
        brute.annkSearch(q, kNeighbours, idx, dist, 0.0);
    });
}

void BM_CountTree(benchmark::State& state, int n, int dim) {
    runCount(state, n, dim, [](Fixture& f, double* q) {
        return f.tree->annkFRSearch(q, f.radius, 0, nullptr, nullptr, 0.0);
    });
}

void BM_CountFlat(benchmark::State& state, int n, int dim) {
    runCount(state, n, dim, [](Fixture& f, double* q) { return f.flat->countWithin(q, f.radius); });
}

void BM_CountBrute(benchmark::State& state, int n, int dim) {
    runCount(state, n, dim, [n, dim](Fixture& f, double* q) {
        ANNbruteForce brute(f.points.pa(), n, dim);
        return brute.annkFRSearch(q, f.radius, 0, nullptr, nullptr, 0.0);
    });
}

// "1e3,1e4" or "1000,10000" to a list of ints.
std::vector<int> parseList(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty()) continue;
        const double v = std::strtod(item.c_str(), nullptr);
        if (!(v >= 1 && v <= 2e9)) {
            std::fprintf(stderr, "ann_bench: bad list entry '%s'\n", item.c_str());
            std::exit(2);
        }
        out.push_back(static_cast<int>(std::lround(v)));
    }
    return out;
}

bool takeOption(const std::string& arg, const char* name, std::string& value) {
    const std::string prefix = std::string("--") + name + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<int> sizes = {1000, 10000, 100000, 1000000};
    std::vector<int> dims = {1, 2, 3, 4, 5, 6};
    int bruteMax = 100000;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        std::string value;
        if (takeOption(arg, "sizes", value)) {
            sizes = parseList(value);
        } else if (takeOption(arg, "dims", value)) {
            dims = parseList(value);
        } else if (takeOption(arg, "brute-max", value)) {
            bruteMax = parseList(value).at(0);
        } else if (takeOption(arg, "threads", value)) {
            threads = parseList(value).at(0);
        } else {
            std::fprintf(stderr, "ann_bench: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    std::printf("k-NN: k = %d, eps 0; counts: k = 0, radius for about %.0f neighbours; "
                "brute force only for N <= %d; times per query (per tree for Build); "
                "bucket tree on %d thread(s)\n",
                kNeighbours, kWantedCount, bruteMax, threads);
    std::fflush(stdout);

    using Case = void (*)(benchmark::State&, int, int);
    struct Named {
        const char* name;
        Case run;
        bool brute;
    };
    const Named cases[] = {
        {"Build/kd_tree", BM_Build, false},     {"Build/flat_copy", BM_BuildFlat, false},
        {"Knn/kd_tree", BM_KnnTree, false},     {"Knn/flat", BM_KnnFlat, false},
        {"Knn/brute", BM_KnnBrute, true},       {"Count/kd_tree", BM_CountTree, false},
        {"Count/flat", BM_CountFlat, false},    {"Count/brute", BM_CountBrute, true},
        {"Build/bucket_tree", BM_BuildBucket, false},
        {"Knn/bucket_all", BM_KnnBucket, false},
        {"Count/bucket_all_one_radius", BM_CountBucketOne, false},
        {"Count/bucket_all_radius_each", BM_CountBucketEach, false},
        {"Knn/bucket_all_kth_distance_window", BM_KthDistanceWindow, false},
        {"Count/bucket_all_closer_window", BM_CountCloserWindow, false},
    };
    for (const Named& c : cases) {
        for (int n : sizes) {
            if (c.brute && n > bruteMax) continue;
            for (int dim : dims) {
                const std::string name =
                    std::string(c.name) + "/N:" + std::to_string(n) + "/dim:" + std::to_string(dim);
                auto* b = benchmark::RegisterBenchmark(name.c_str(), c.run, n, dim);
                const bool perQuery = c.run != BM_Build && c.run != BM_BuildFlat &&
                                      c.run != BM_BuildBucket && c.run != BM_KnnBucket &&
                                      c.run != BM_CountBucketOne && c.run != BM_CountBucketEach &&
                                      c.run != BM_KthDistanceWindow && c.run != BM_CountCloserWindow;
                b->Unit(perQuery ? benchmark::kMicrosecond : benchmark::kMillisecond);
                // On several threads the calling thread's CPU time says little.
                if (!perQuery && threads > 1) b->UseRealTime();
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    annClose();
    return 0;
}
