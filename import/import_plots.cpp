#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/file_io.h"
#include "common/message_text.h"
#include "common/output_lock.h"
#include "common/system_paths.h"
#include "common/text_items.h"
#include "import/coordinate_system.h"
#include "import/import_record.h"
#include "import/plot_layer.h"
#include "import/import_steps.h"
#include "import/tile_grid_extent.h"
#include "import/staged_files.h"

namespace kuvo3::import {

namespace {

// The plots of a CSV table (.csv, .txt, .tsv), or of any vector layer GDAL opens; the
// layer's coordinate system becomes the survey's, or must agree with it.
Result<std::vector<PlotRow>> ReadPlots(const PlotsRequest& request, MapTransform& transform) {
    const std::string name = DisplayPath(request.table);
    const std::string extension = AsciiLower(request.table.extension().string());
    if (extension == ".csv" || extension == ".txt" || extension == ".tsv") {
        const auto text = ReadWholeFile(request.table);
        if (!text) return Failure{name + ": cannot be read"};
        return ReadPlotTable(*text, request.columns, name);
    }
    auto layer = ReadPlotLayer(request.table, request.columns);
    if (!layer) return Failure{layer.error()};
    if (layer->crs && transform.is_shift()) {
        if (const auto given = transform.survey_system()) {
            const auto same = SameCoordinateSystem(*given, *layer->crs);
            if (!same) return Failure{same.error()};
            if (!*same) {
                return Failure{name + " records another coordinate system than the survey's " +
                               QuotedMessageItem(*given) + " (--crs or import.txt); the data of one root must share "
                               "one system"};
            }
        } else {
            transform.SetSurveySystem(*layer->crs);
        }
    }
    return NumberPlots(layer->rows);
}

}  // namespace

Result<PlotsSummary> ImportPlots(const PlotsRequest& request) {
    const std::string name = DisplayPath(request.table);
    // The import is alone with the root: a journal left by an import cut off while it moved
    // its files into place is finished first.
    auto root_lock = OutputLock::TakeTiles(request.root, OutputLock::TileUse::Import);
    if (!root_lock) return Failure{root_lock.error()};
    MapTransform transform = request.transform;
    auto plots = ReadPlots(request, transform);
    if (!plots) return Failure{plots.error()};
    PlotsSummary summary;
    if (request.choose_shift && !plots->empty()) {
        // The shift that brings every plot in, when the plots lie wholly outside the grid.
        Extent all{plots->front().x, plots->front().y, plots->front().x, plots->front().y};
        for (const auto& p : *plots) {
            all = Extent{std::min(all.min_x, p.x), std::min(all.min_y, p.y), std::max(all.max_x, p.x),
                         std::max(all.max_y, p.y)};
        }
        if (auto shifted = ShiftedIntoGrid(all, transform)) {
            transform = *shifted;
            summary.chosen_shift = transform;
        }
    }
    TransformPlots(*plots, transform);
    for (const auto& p : *plots) {
        if (!InsideTileGrid(p.x, p.y)) {
            return Failure{OutsideGridMessage(name + " plot " + std::to_string(p.number), Extent{p.x, p.y, p.x, p.y},
                                              transform)};
        }
    }
    const auto compatible = CheckRecordedTransform(request.root, transform);
    if (!compatible) return Failure{compatible.error()};
    summary.written = MapSystemPath(kPlotLocationFile, request.root, request.root);
    // A shift chosen here keeps the system --crs or import.txt gives.
    KeepSurveySystem(transform, request.transform);
    StagedFiles staged;
    staged.UseJournal(request.root);
    const auto written = staged.Stage(summary.written, PlotLocationText(*plots));
    if (!written) return Failure{written.error()};
    // The ids the numbers stand for, for the outputs that name the field plots.
    const auto ids = staged.Stage(summary.written.parent_path() / kPlotIdsName, PlotIdsText(*plots));
    if (!ids) return Failure{ids.error()};
    const auto recorded = StageTransformRecord(request.root, transform, staged);
    if (!recorded) return Failure{recorded.error()};
    const auto moved = staged.Commit();
    if (!moved) return Failure{moved.error()};
    summary.plots = plots->size();
    return summary;
}

}  // namespace kuvo3::import
