/*
 * Builds the circle jobs from the plan, then walks the same jobs again to gather each plot and
 * submit its statistics. CirclePlanOf and Prepare must agree on which lines have a job and how
 * many tiles each job uses, because Prepare finds its place with two running counters, not by
 * lookup. Tile loads are waited for here, while the estimate is returned as a future.
 */
#include "app/plot_preparer.h"

#include <utility>

#include "common/message_text.h"
#include "pulses/plot_record.h"

namespace kuvo3 {

std::vector<TileKey> OtherTilesOf(const PlannedPlot& plot) {
    std::vector<TileKey> tiles = TilesReachedByCircle(plot.x, plot.y, kPlotRadius);
    // The centre's tile comes first in the list; erasing from an empty one would be undefined
    // behaviour.
    if (!tiles.empty()) tiles.erase(tiles.begin());
    return tiles;
}

CirclePlan CirclePlanOf(const PlotPlan& plan, bool whole_plots, const std::filesystem::path& root) {
    CirclePlan circles;
    // Registering the plan's tiles first, in order, makes plot.tile valid as an index into the
    // circle plan too.
    for (const std::filesystem::path& tile : plan.tiles) circles.TileIndex(tile);
    for (std::size_t line = 0; line < plan.plots.size(); ++line) {
        const PlannedPlot& plot = plan.plots[line];
        if (plot.tile == kNoTile) continue;
        CircleJob job{{plot.x, plot.y}, {plot.tile}, line, plot.next_same_number != kNoLaterLine};
        if (whole_plots) {
            for (const TileKey& key : OtherTilesOf(plot)) job.tiles.push_back(circles.TileIndex(key, root));
        }
        circles.Add(std::move(job));
    }
    return circles;
}

PreparedPlot PlotPreparer::Prepare(std::size_t line) {
    const PlannedPlot& plot = plan_.plots[line];
    PreparedPlot prepared;
    const std::string plot_in_message = MessageNumber(plot.plot_number);
    if (plot.tile == kNoTile) {
        prepared.problem = "Plot " + plot_in_message + ": its centre (" + MessageNumber(plot.x) + ", " +
                           MessageNumber(plot.y) + ") lies outside the pulse tile grid; its estimates are left empty.";
        return prepared;
    }
    const CircleJob& job = circles_.jobs()[next_job_++];
    TileUseLoad load = tiles_.Get(next_use_++);
    // Whole plots: the further tiles, read in their scheduled turn even when the centre's
    // tile failed.
    std::vector<TileUseLoad> other_loads;
    // Each tile of the job uses up one number even if this plot fails; otherwise next_use_ would
    // fall behind and later lines would get the wrong tiles.
    for (std::size_t k = 1; k < job.tiles.size(); ++k) other_loads.push_back(tiles_.Get(next_use_++));
    if (!load.ok()) {
        prepared.problem = load.error() + " Plot " + plot_in_message + " is left without estimates.";
        return prepared;
    }
    prepared.tile = load->tile;

    // The centre's tile first, then the further tiles in gathering order.
    PlotHeights& record = plots_[plot.record_number];
    // A repeated number builds on its earlier lines: 100 heights from the first and 50 from the
    // second give the second line a sample of 150.
    AppendHeights(record, std::move(load->heights));
    for (TileUseLoad& other : other_loads) {
        if (other.ok()) {
            prepared.other_tiles.push_back({std::nullopt, other->tile});
            AppendHeights(record, std::move(other->heights));
        } else {
            prepared.other_tiles.push_back(
                {other.error() + " Plot " + plot_in_message + " is estimated from the tiles that could be read.", {}});
        }
    }
    // The statistics read a copy while a later line still gathers into the record; at the
    // number's last line they take the heights and the record keeps its counts.
    PlotHeights sample;
    if (!job.record_used_later) {
        sample.pulse_count = record.pulse_count;
        sample.first_count = record.first_count;
        sample.last_count = record.last_count;
        sample.entries = std::exchange(record.entries, {});
    } else {
        sample = record;
    }
    // The task owns its sample but only refers to the levels and models, which must outlive it.
    prepared.estimate = pool_.Submit([sample = std::move(sample), &levels = levels_, &models = models_] {
        return EstimatePlot(sample, levels, models);
    });
    return prepared;
}

}  // namespace kuvo3
