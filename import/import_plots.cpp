#include <cmath>

#include "common/file_io.h"
#include "common/system_paths.h"
#include "import/import_record.h"
#include "import/import_steps.h"
#include "import/tile_grid_extent.h"
#include "import/tile_store.h"

namespace kuvo3::import {

Result<PlotsSummary> ImportPlots(const PlotsRequest& request) {
    const std::string name = DisplayPath(request.table);
    const auto text = ReadWholeFile(request.table);
    if (!text) return Failure{name + ": cannot be read"};
    auto plots = ReadPlotTable(*text, request.columns, name);
    if (!plots) return Failure{plots.error()};
    TransformPlots(*plots, request.transform);
    for (const auto& p : *plots) {
        if (!InsideTileGrid(p.x, p.y)) {
            return Failure{OutsideGridMessage(name + " plot " + std::to_string(p.number), Extent{p.x, p.y, p.x, p.y},
                                              request.transform)};
        }
    }
    const auto recorded = RecordTransform(request.root, request.transform);
    if (!recorded) return Failure{recorded.error()};
    PlotsSummary summary;
    summary.written = MapSystemPath(kPlotLocationFile, request.root, request.root);
    const auto written = WriteFileAtomically(summary.written, PlotLocationText(*plots));
    if (!written) return Failure{written.error()};
    summary.plots = plots->size();
    return summary;
}

}  // namespace kuvo3::import
