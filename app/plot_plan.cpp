/*
 * Turns the plot location file into a plan in one forward pass, giving each distinct tile name one
 * index and chaining lines with equal record numbers. A malformed record ends the pass without
 * failing it.
 */
#include "app/plot_plan.h"

#include <map>

#include "common/system_paths.h"
#include "pulses/plot_record.h"
#include "pulses/tile_file.h"
#include "terrain/plot_location_file.h"

namespace kuvo3 {

Result<PlotPlan> ScanPlotLocations(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto reader = PlotLocationReader::Open(path);
    if (!reader) return Failure{reader.error()};

    PlotPlan plan;
    std::map<std::string, std::size_t> tile_of_name;
    std::map<double, std::size_t> last_line_of_number;
    while (!reader->AtEnd()) {
        auto location = reader->Next();
        if (!location) {
            plan.stop_message = location.error();
            break;
        }
        PlannedPlot plot;
        plot.plot_number = location->plot_number;
        plot.x = location->x;
        plot.y = location->y;
        plot.record_number = PlotRecordNumber(plot.plot_number);
        if (auto name = TileName(plot.x, plot.y)) {
            // The index offered is the one push_back is about to fill, so names A, B, A get 0, 1,
            // 0 and two paths are stored.
            const auto [at, added] = tile_of_name.try_emplace(*name, plan.tiles.size());
            if (added) plan.tiles.push_back(MapSystemPath(*name, root, root));
            plot.tile = at->second;
        }
        const std::size_t line = plan.plots.size();
        if (const auto [at, added] = last_line_of_number.try_emplace(plot.record_number, line); !added) {
            plan.plots[at->second].next_same_number = line;
            at->second = line;
        }
        plan.plots.push_back(plot);
    }
    return plan;
}

}  // namespace kuvo3
