#include "terrain/write_plot_heights.h"

#include <cstdint>
#include <optional>
#include <string>

#include "common/line_file.h"
#include "common/message_text.h"
#include "common/number_format.h"
#include "common/output_lock.h"
#include "common/rounding.h"
#include "common/system_paths.h"
#include "terrain/plot_location_file.h"
#include "terrain/zmodel_height.h"

namespace kuvo3 {
namespace {

// One line of the plot heights file: Plot_ID,X,Y,height ended by CR LF.
std::string HeightLine(std::int32_t plot_id, double x, double y, double height) {
    std::string line = FormatNumber(static_cast<double>(plot_id), "0");
    line += ',';
    line += FormatNumber(x, "0.0");
    line += ',';
    line += FormatNumber(y, "0.0");
    line += ',';
    line += FormatNumber(height, "0.00");
    line += "\r\n";
    return line;
}

}  // namespace

StepOutcome WritePlotHeights(const TerrainModel& model, const std::filesystem::path& root, UserInterface& ui) {
    if (!model.loaded()) {
        ui.ShowMessage(kNoTerrainModelMessage);
        return StepOutcome::Failed;
    }

    // The location file is opened first, so that a missing one leaves the heights file as it was.
    const std::filesystem::path location_path = MapSystemPath(kPlotLocationFile, root, root);
    auto reader = PlotLocationReader::Open(location_path);
    if (!reader) {
        ui.ShowMessage(reader.error());
        return StepOutcome::Failed;
    }

    const std::filesystem::path heights_path = MapSystemPath(kPlotHeightsFile, root, root);
    // One run at a time writes the heights file; the lock is held until the step ends.
    auto lock = OutputLock::TakeFile(heights_path, "the plot heights file");
    if (!lock) {
        ui.ShowMessage(lock.error());
        return StepOutcome::Failed;
    }
    auto heights = LineFile::Open(heights_path, LineFileMode::Replace, "the plot heights file");
    if (!heights) {
        ui.ShowMessage(heights.error());
        return StepOutcome::Failed;
    }
    // The lines written so far stay on disk whatever ends the step, and only complete ones.
    const auto fail = [&](const std::string& message) {
        heights->Close();
        ui.ShowMessage(message);
        return StepOutcome::Failed;
    };

    while (!reader->AtEnd()) {
        auto location = reader->Next();
        if (!location) return fail(location.error());
        const std::optional<std::int32_t> plot_id = ToInt32HalfEven(location->plot_number);
        if (!plot_id) {
            return fail("Plot location file " + DisplayPath(location_path) + ", record " +
                        std::to_string(reader->record_number()) + ": the plot number " +
                        MessageNumber(location->plot_number) + " is outside the range of a plot number.");
        }
        const double height = ZmodelHeight(model, location->x, location->y, ui);
        if (auto failure = heights->AppendLine(HeightLine(*plot_id, location->x, location->y, height))) {
            return fail(failure->message);
        }
    }

    if (auto failure = heights->Close()) {
        ui.ShowMessage(failure->message);
        return StepOutcome::Failed;
    }
    return StepOutcome::Completed;
}

}  // namespace kuvo3
