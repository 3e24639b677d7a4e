// Writes the seed inputs of the two fuzz targets: the estimation fuzzer's from
// the series the engine and R tests use (tied neighbours, rounded coupled pairs,
// signed zeros and non-finite values, the argument limits), and the dump reader's
// from dumps of trees like those of the library's tests (every kind of node, the
// shared empty leaf, no points, non-finite coordinates). Run by hand after a
// change of either input format:
//   orvane_fuzz_seeds fuzz/corpus
#include "fp_contract.h"
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ann/ann.h"
#include "te_input.h"

namespace {

using Series = std::vector<double>;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) std::fprintf(stderr, "orvane_fuzz_seeds: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

// y drives x one step ahead, values rounded to multiples of step (ties when
// step is coarse), unless step is 0.
void coupledPair(int n, double step, unsigned seed, Series& X, Series& Y) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const auto rounded = [step](double v) { return step > 0 ? std::round(v / step) * step : v; };
    X.assign(1, 0.0);
    Y.clear();
    for (int t = 0; t < n; ++t) Y.push_back(rounded(noise(gen)));
    for (int t = 1; t < n; ++t) X.push_back(rounded(0.8 * Y[t - 1] + 0.4 * noise(gen)));
}

bool writeEstimationSeeds(const std::string& dir) {
    std::filesystem::create_directories(dir);
    using te_input::Call;
    std::vector<std::pair<std::string, Call>> seeds;
    const auto add = [&seeds](const std::string& name, const Call& c) {
        seeds.emplace_back(name, c);
    };
    // Neighbours tied at the k-th distance, which the tree's walk decides.
    const Series tieX = {0, 0, 1, 0.5, 2}, tieY = {0, 0.5, 0, 5, 99};
    add("ties_mi_diff", {"MI_diff", 1, 1, -1.0, false, tieX, tieY});
    add("ties_correlation_default_radius", {"Correlation", 1, 1, -1.0, false, tieX, tieY});
    add("ties_correlation_radius_1", {"correlation", 1, 2, 1.0, false, tieX, tieY});

    Series X, Y;
    coupledPair(200, 0.0, 1, X, Y);
    add("coupled_mi_diff_e1_k4", {"MI_diff", 1, 4, -1.0, false, X, Y});
    add("coupled_mi_diff_e3_k4_check", {"MI_diff", 3, 4, -1.0, true, X, Y});
    add("coupled_correlation_e3_k4", {"Correlation", 3, 4, -1.0, true, X, Y});
    coupledPair(200, 1e-2, 5, X, Y);
    add("rounded_mi_diff_e2_k2", {"MI_diff", 2, 2, -1.0, false, X, Y});
    coupledPair(160, 0.5, 2, X, Y);
    add("coarse_mi_diff_e2_k3_check", {"mi_diff", 2, 3, -1.0, true, X, Y});
    add("coarse_mi_diff_e4_k7", {"MI_diff", 4, 7, -1.0, false, X, Y});
    add("coarse_correlation_e2_radius_0.5", {"Correlation", 2, 3, 0.5, false, X, Y});
    Y.resize(120);
    add("coarse_y_shorter", {"MI_diff", 2, 2, -1.0, false, X, Y});
    Y.resize(200, 7.0);
    add("coarse_y_longer", {"Correlation", 1, 2, -1.0, false, X, Y});

    coupledPair(180, 1.0, 3, X, Y);
    for (std::size_t t = 0; t < X.size(); t += 17) X[t] = (t % 2) ? 0.0 : -0.0;
    X[100] = kInf;
    X[140] = -kInf;
    Y[60] = kNaN;
    Y[61] = DBL_MAX;
    Y[62] = std::numeric_limits<double>::denorm_min();
    add("non_finite_mi_diff", {"MI_diff", 1, 2, -1.0, false, X, Y});
    add("non_finite_correlation", {"Correlation", 2, 2, -1.0, false, X, Y});
    add("non_finite_correlation_radius_nan", {"Correlation", 1, 2, kNaN, false, X, Y});

    coupledPair(40, 0.25, 4, X, Y);
    add("embedding_0", {"MI_diff", 0, 1, -1.0, false, X, Y});
    add("embedding_beyond_series", {"Correlation", 40, 1, -1.0, false, X, Y});
    add("k_0", {"Correlation", 1, 0, -1.0, false, X, Y});
    add("k_beyond_points", {"MI_diff", 1, 100, -1.0, false, X, Y});
    add("unknown_method", {"MI_Diff", 1, 1, -1.0, false, X, Y});
    add("empty_series", {"MI_diff", 1, 1, -1.0, false, {}, {}});

    for (const auto& [name, call] : seeds) {
        const std::size_t longest = static_cast<std::size_t>(te_input::kMaxSeriesLength);
        if (call.X.size() > longest || call.Y.size() > longest) {
            std::fprintf(stderr, "orvane_fuzz_seeds: %s: series longer than %zu\n", name.c_str(),
                         longest);
            return false;
        }
        if (!write(dir + "/" + name, te_input::encode(call))) return false;
    }

    // The general estimation's settings after the series (see te_input::General):
    // histories, delays, the lag, the flags (bit 0 "KSG", 1 local values, 2 missing
    // points left out, 3-4 conditions, 5-6 trials), a condition's settings, the
    // window, the threads (byte % 4 + 1).
    const struct {
        const char* name;
        const char* base;
        std::string settings;
    } general[] = {
        {"general_ksg_conditions_trials_window", "coupled_mi_diff_e1_k4",
         {1, 0, 1, 1, 1, 1 | 2 | 2 << 3 | 1 << 5, 1, 0, 0, 2}},
        {"general_mi_diff_delays_lag", "coupled_mi_diff_e3_k4_check", {1, 1, 2, 2, 2, 2, 0, 0, 0, 0}},
        {"general_missing_left_out", "non_finite_correlation", {0, 0, 0, 0, 0, 4 | 2 << 5, 0, 0, 0, 0}},
        {"general_ksg_ties", "coarse_mi_diff_e4_k7", {0, 0, 2, 0, 0, 1 | 2 | 1 << 3, 3, 1, 0, 0}},
        {"general_threads_mi_diff", "coupled_mi_diff_e3_k4_check", {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3}},
        {"general_threads_ksg_trials", "coarse_mi_diff_e2_k3_check",
         {1, 0, 1, 0, 1, 1 | 2 << 5, 0, 0, 0, 1, 2}},
        // Settings far beyond the series (te_input::farSettings(), from 0xF0):
        // refused before anything is sized by them, or at their limits.
        {"general_ksg_embedding_1e9", "coupled_mi_diff_e1_k4",
         {'\xF7', 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"general_mi_diff_target_delay_int_max", "coupled_mi_diff_e1_k4",
         {1, '\xFA', 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"general_ksg_lag_int_max_trials", "coupled_mi_diff_e1_k4",
         {0, 0, 0, 0, '\xFA', 1 | 3 << 5, 0, 0, 0, 0, 0}},
        {"general_ksg_condition_embedding_1e6", "coupled_mi_diff_e1_k4",
         {0, 0, 0, 0, 0, 1 | 1 << 3, '\xF6', 0, 0, 0, 0}},
        {"general_ksg_condition_delay_199", "coupled_mi_diff_e1_k4",
         {0, 0, 0, 0, 0, 1 | 2 << 3, 1, '\xF2', 0, 0, 0}},
        {"general_ksg_source_embedding_at_the_limit", "coupled_mi_diff_e1_k4",
         {0, 0, '\xF1', 0, 0, 1, 0, 0, 0, 0, 0}},
        {"general_ksg_theiler_int_max", "coupled_mi_diff_e1_k4",
         {0, 0, 0, 0, 0, 1, 0, 0, 0, '\xFA', 0}},
        {"general_mi_diff_threads_int_max", "coupled_mi_diff_e3_k4_check",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\xFA'}},
        {"general_ksg_threads_refused", "coarse_mi_diff_e2_k3_check",
         {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, '\xFF'}},
    };
    for (const auto& g : general) {
        for (const auto& [name, call] : seeds) {
            if (name != g.base) continue;
            if (!write(dir + "/" + g.name, te_input::encode(call) + g.settings)) return false;
        }
    }
    return true;
}

// A tree over a point array of its own, dumped.
struct Points {
    int dim;
    Series coords;
    std::vector<double*> rows;

    Points(int d, Series c) : dim(d), coords(std::move(c)) {
        for (std::size_t i = 0; i + dim <= coords.size(); i += dim) rows.push_back(&coords[i]);
    }
    int n() const { return static_cast<int>(rows.size()); }
};

std::string dumpOf(ANNkd_tree& tree, ANNbool withPoints) {
    std::ostringstream out;
    tree.Dump(withPoints, out);
    return out.str();
}

Points randomPoints(int dim, int n, unsigned seed, double step) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 8.0);
    Series c;
    for (int i = 0; i < n * dim; ++i) c.push_back(std::round(u(gen) / step) * step);
    return Points(dim, c);
}

bool writeDumpSeeds(const std::string& dir) {
    std::filesystem::create_directories(dir);
    std::vector<std::pair<std::string, std::string>> seeds;
    Points line(2, {0, 0, 1, 0, 2, 0, 3, 0});
    {
        ANNkd_tree tree(line.rows.data(), line.n(), 2, 1, ANN_SPLIT_DEFAULT);
        seeds.emplace_back("four_points", dumpOf(tree, ANNtrue));
        seeds.emplace_back("four_points_without_points", dumpOf(tree, ANNfalse));
    }
    {
        // midpt_split cuts [0, 10] at 5, then [0, 5] at 2.5 with nothing above.
        Points p(1, {0, 0.1, 0.2, 10});
        ANNkd_tree tree(p.rows.data(), p.n(), 1, 1, ANN_SPLIT_MIDPT);
        seeds.emplace_back("shared_empty_leaf", dumpOf(tree, ANNtrue));
    }
    {
        ANNkd_tree tree(line.rows.data(), 0, 3, 2, ANN_SPLIT_DEFAULT);
        seeds.emplace_back("no_points", dumpOf(tree, ANNtrue));
    }
    {
        Points p(2, {0, kNaN, 1, kInf, -kInf, 2, DBL_MAX,
                     std::numeric_limits<double>::denorm_min()});
        ANNkd_tree tree(p.rows.data(), p.n(), 2, 1, ANN_SPLIT_DEFAULT);
        seeds.emplace_back("non_finite_coordinates", dumpOf(tree, ANNtrue));
    }
    {
        // A cluster in a corner of a wide box, which the shrinking rules cut out.
        Points p = randomPoints(2, 30, 7, 1.0 / 64);
        for (int i = 0; i < 24; ++i) {
            for (int c = 0; c < 2; ++c) p.rows[i][c] = p.rows[i][c] / 64 + 1;
        }
        ANNbd_tree simple(p.rows.data(), p.n(), 2, 1, ANN_SPLIT_DEFAULT, ANN_SHRINK_SIMPLE);
        seeds.emplace_back("bd_simple_shrink", dumpOf(simple, ANNtrue));
        ANNbd_tree centroid(p.rows.data(), p.n(), 2, 2, ANN_SPLIT_KD, ANN_SHRINK_CENTROID);
        seeds.emplace_back("bd_centroid_rule", dumpOf(centroid, ANNtrue));
    }
    {
        Points p = randomPoints(3, 40, 8, 0.5);
        ANNkd_tree tree(p.rows.data(), p.n(), 3, 3, ANN_SPLIT_FAIR);
        seeds.emplace_back("kd_fair_buckets_of_3", dumpOf(tree, ANNtrue));
    }
    for (const auto& [name, text] : seeds) {
        if (!write(dir + "/" + name, text)) return false;
    }
    annClose();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane_fuzz_seeds CORPUS_ROOT (the folder fuzz/corpus)\n");
        return 2;
    }
    const std::string root = argv[1];
    const bool ok =
        writeEstimationSeeds(root + "/compute_te") && writeDumpSeeds(root + "/dump_reader");
    return ok ? 0 : 1;
}
