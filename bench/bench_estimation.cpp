// The whole estimation of one plot from its gathered pulses: both samples' statistics,
// both percentile tables, the features, the five models and the results line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/user_interface.h"
#include "estimation/cumulative_percentiles.h"
#include "estimation/height_statistics.h"
#include "estimation/heapsort.h"
#include "estimation/height_sort.h"
#include "estimation/results_file.h"
#include "estimation/stand_attributes.h"
#include "estimation/stand_models.h"
#include "pulses/plot_record.h"

namespace kuvo3 {
namespace {

// A user interface that answers every call and shows nothing.
class SilentUi : public UserInterface {
public:
    void SetStatus(std::string_view) override {}
    void SetPointer(PointerKind) override {}
    std::optional<std::string> ChooseOpenFile(std::string_view, std::string_view) override { return std::nullopt; }
    void ShowMessage(std::string_view) override { ++messages; }
    bool YieldToWindow() override { return true; }
    int messages = 0;
};

// A forest plot: a quarter of the echoes from the ground and low vegetation, the rest
// from crowns 4..28 m high; last echoes reach lower into the crowns. Most pulses fall in
// both samples, a few in one only, as near the circle's edge.
PlotRecord ForestPlot(std::int32_t pulses) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ground(-0.2F, 1.8F);
    std::normal_distribution<float> crown(17.0F, 5.0F);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    PlotRecord record;
    for (std::int32_t k = 0; k < pulses; ++k) {
        Pulse p;
        const bool hits_ground = unit(rng) < 0.25F;
        p.first_h = hits_ground ? ground(rng) : std::max(crown(rng), 2.5F);
        p.last_h = hits_ground || unit(rng) < 0.4F ? ground(rng) : p.first_h - 4.0F * unit(rng);
        const float edge = unit(rng);
        p.first_in_sample = edge > 0.03F;
        p.last_in_sample = edge < 0.97F;
        record.pulse_list.push_back(p);
        ++record.pulse_count;
        if (p.first_in_sample) ++record.first_count;
        if (p.last_in_sample) ++record.last_count;
    }
    return record;
}

void BM_EstimatePlot(benchmark::State& state) {
    const PlotRecord record = ForestPlot(static_cast<std::int32_t>(state.range(0)));
    const PercentileLevels levels = FillPercentileLevels();
    SilentUi ui;
    for (auto _ : state) {
        const HeightStatistics stats = ComputeHeightStatistics(record, ui);
        const PercentileTable first = ComputeCumulativePercentiles(stats.first, levels);
        const PercentileTable last = ComputeCumulativePercentiles(stats.last, levels);
        const PlotFeatures features = CollectPlotFeatures(stats, first, last);
        const StandAttributes attributes = EstimateStandAttributes(features);
        std::string line = FormatResultsLine(17, 2514123.456, 6855432.1, attributes);
        benchmark::DoNotOptimize(line);
    }
    if (ui.messages != 0) state.SkipWithError("the plot showed a message");
    state.SetLabel("per plot of " + std::to_string(state.range(0)) + " pulses");
}
BENCHMARK(BM_EstimatePlot)->Arg(1000)->Arg(1150)->Unit(benchmark::kMicrosecond);

// The five models from their forms and coefficients (the fixed ones), against the floor of
// the transforms they cannot avoid: the logarithms, square roots, squares and inverses of
// their terms, with nothing added or checked.
std::vector<PlotFeatures> ModelInputs() {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> u(0.1, 1.0);
    std::vector<PlotFeatures> inputs(1024);
    for (PlotFeatures& f : inputs) {
        f.hf_mean = 20 * u(random);
        f.hl_mean = 20 * u(random);
        f.hl_cv = u(random);
        f.f_cover = u(random);
        f.l_cover = u(random);
        for (std::size_t k = 0; k < 11; ++k) {
            f.hf[k] = 25 * u(random);
            f.pf[k] = u(random);
            f.hl[k] = 25 * u(random);
            f.pl[k] = u(random);
        }
    }
    return inputs;
}

void BM_StandModels(benchmark::State& state) {
    const std::vector<PlotFeatures> inputs = ModelInputs();
    for (auto _ : state) {
        for (const PlotFeatures& f : inputs) {
            StandAttributes a = EstimateStandAttributes(f, FixedStandModels());
            benchmark::DoNotOptimize(a);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
    state.SetLabel("per plot: items/s");
}
BENCHMARK(BM_StandModels)->Unit(benchmark::kMicrosecond);

void BM_StandModelsFloorTransforms(benchmark::State& state) {
    const std::vector<PlotFeatures> inputs = ModelInputs();
    for (auto _ : state) {
        for (const PlotFeatures& f : inputs) {
            for (ModelAttribute attribute : kModelAttributes) {
                const ModelForm& form = FormOf(attribute);
                for (const ModelTerm& term : form.terms) {
                    double t = ApplyTransform(term.transform, FeatureValue(f, term.feature));
                    benchmark::DoNotOptimize(t);
                }
            }
            double backs = std::exp(f.hf_mean) + std::exp(f.hl_mean);
            benchmark::DoNotOptimize(backs);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
    state.SetLabel("floor: the terms' transforms and two exponentials");
}
BENCHMARK(BM_StandModelsFloorTransforms)->Unit(benchmark::kMicrosecond);

// The share of the two samples' building and sorting alone.
void BM_HeightStatistics(benchmark::State& state) {
    const PlotRecord record = ForestPlot(static_cast<std::int32_t>(state.range(0)));
    SilentUi ui;
    for (auto _ : state) {
        HeightStatistics stats = ComputeHeightStatistics(record, ui);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_HeightStatistics)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Heights of a plot to the centimetre (ties abound), as the sort meets them.
std::vector<float> PlotHeightsToTheCentimetre(std::size_t count) {
    std::mt19937 rng(11);
    std::normal_distribution<float> crown(17.0F, 5.0F);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    std::vector<float> heights(count);
    for (float& h : heights) h = std::round(100.0F * (unit(rng) < 0.25F ? 2.0F * unit(rng) : crown(rng))) / 100.0F;
    return heights;
}

// The indirect heapsort of one sample.
void BM_Heapsort(benchmark::State& state) {
    const std::vector<float> heights = PlotHeightsToTheCentimetre(static_cast<std::size_t>(state.range(0)));
    std::vector<std::int32_t> order(heights.size());
    SilentUi ui;
    for (auto _ : state) {
        Heapsort(static_cast<std::int32_t>(heights.size()), heights, order, ui);
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_Heapsort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The sort Step 3 and the map use: the radix sort of the heights' bit patterns (no NaN
// among them), giving the heapsort's values.
void BM_SortHeights(benchmark::State& state) {
    const std::vector<float> heights = PlotHeightsToTheCentimetre(static_cast<std::size_t>(state.range(0)));
    std::vector<std::int32_t> order(heights.size());
    SilentUi ui;
    for (auto _ : state) {
        SortHeights(static_cast<std::int32_t>(heights.size()), heights, order, ui);
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_SortHeights)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Crown heights as normalising gives them (every bit of the fraction used), as the sort
// of a map's circle meets them: the heights above 2 m alone.
std::vector<float> CrownHeights(std::size_t count) {
    std::mt19937 rng(13);
    std::normal_distribution<float> crown(17.0F, 5.0F);
    std::vector<float> heights;
    while (heights.size() < count) {
        const float h = crown(rng);
        if (h > 2.0F) heights.push_back(h);
    }
    return heights;
}

std::vector<std::uint32_t> KeysOf(const std::vector<float>& heights) {
    std::vector<std::uint32_t> keys;
    for (const float h : heights) keys.push_back(HeightKey(h));
    return keys;
}

// The radix sort of a sample's keys (the heights above 2 m), back to heights: what the
// statistics of a map's circle sort.
void BM_SortHeightKeys(benchmark::State& state) {
    const std::vector<std::uint32_t> made = KeysOf(CrownHeights(static_cast<std::size_t>(state.range(0))));
    std::vector<std::uint32_t> keys;
    std::vector<float> above;
    HeightSortScratch scratch;
    for (auto _ : state) {
        keys = made;
        SortHeightKeys(keys, above, scratch);
        benchmark::DoNotOptimize(above.data());
    }
}
BENCHMARK(BM_SortHeightKeys)->Arg(600)->Arg(6000)->Unit(benchmark::kMicrosecond);

// Floor: copying the same keys in and the heights out, once each.
void BM_FloorCopyKeys(benchmark::State& state) {
    const std::vector<float> heights = CrownHeights(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::uint32_t> made = KeysOf(heights);
    std::vector<std::uint32_t> keys;
    std::vector<float> above;
    for (auto _ : state) {
        keys = made;
        above.assign(heights.begin(), heights.end());
        benchmark::DoNotOptimize(keys.data());
        benchmark::DoNotOptimize(above.data());
    }
}
BENCHMARK(BM_FloorCopyKeys)->Arg(600)->Arg(6000)->Unit(benchmark::kMicrosecond);

// Floor: the library's sort of a copy of the same heights.
void BM_FloorSortACopy(benchmark::State& state) {
    const std::vector<float> heights = PlotHeightsToTheCentimetre(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<float> copy = heights;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_FloorSortACopy)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kuvo3
