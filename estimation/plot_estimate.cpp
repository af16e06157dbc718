#include "estimation/plot_estimate.h"

#include "estimation/height_statistics.h"

namespace kuvo3 {
namespace {

// Stands for the user interface while a plot is computed away from it: keeps the
// messages, in order, for the thread that owns the interface to show.
class MessageCollector final : public UserInterface {
public:
    // Keeps a reference, so the vector must outlive the collector.
    explicit MessageCollector(std::vector<std::string>& messages) : messages_(messages) {}
    void SetStatus(std::string_view) override {}
    void SetPointer(PointerKind) override {}
    std::optional<std::string> ChooseOpenFile(std::string_view, std::string_view) override { return std::nullopt; }
    void ShowMessage(std::string_view text) override { messages_.emplace_back(text); }
    bool YieldToWindow() override { return true; }

private:
    std::vector<std::string>& messages_;
};

// The estimate of `filed`: a record, or the samples of the parts that make one.
template <class Filed>
PlotEstimate EstimateFiled(const Filed& filed, const PercentileLevels& levels, const StandModels& models,
                           PlotEstimateScratch& scratch) {
    PlotEstimate estimate;
    MessageCollector ui(estimate.messages);
    HeightStatistics& statistics = scratch.statistics;
    ComputeHeightStatistics(filed, ui, statistics, scratch.sort);
    const PercentileTable first_table = ComputeCumulativePercentiles(statistics.first, levels);
    const PercentileTable last_table = ComputeCumulativePercentiles(statistics.last, levels);
    estimate.features = CollectPlotFeatures(statistics, first_table, last_table);
    estimate.first_n = statistics.first.n;
    estimate.last_n = statistics.last.n;
    estimate.attributes = EstimateStandAttributes(estimate.features, models);
    return estimate;
}

}  // namespace

PlotEstimate EstimatePlot(const PlotHeights& record, const PercentileLevels& levels, const StandModels& models) {
    PlotEstimateScratch scratch;
    return EstimatePlot(record, levels, models, scratch);
}

PlotEstimate EstimatePlot(const PlotHeights& record, const PercentileLevels& levels, const StandModels& models,
                          PlotEstimateScratch& scratch) {
    return EstimateFiled(record, levels, models, scratch);
}

PlotEstimate EstimatePlot(std::span<const CircleSamples* const> parts, const PercentileLevels& levels,
                          const StandModels& models, PlotEstimateScratch& scratch) {
    return EstimateFiled(parts, levels, models, scratch);
}

}  // namespace kuvo3
