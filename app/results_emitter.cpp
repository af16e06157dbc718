/*
 * Turns one prepared line into messages, status texts and output lines, on one of two paths: a
 * plot with a problem gets an empty results line, the others get their estimates. The results file
 * is opened and closed for each plot, while the features file stays open between calls. A failed
 * write is shown to the user and returned as Failed.
 */
#include "app/results_emitter.h"

#include <optional>
#include <string>

#include "common/message_text.h"
#include "estimation/features_file.h"
#include "estimation/results_file.h"

namespace kuvo3 {
namespace {

// Appends `line` to the results file on its own; a failure names the file.
std::optional<Failure> AppendLine(const std::filesystem::path& results, const std::string& line) {
    auto out = OpenResultsFileForAppend(results);
    if (!out) return Failure{out.error()};
    if (auto failure = out->AppendLine(line)) return failure;
    // The result of closing is passed on, so a write error that surfaces only then still counts as
    // a failure.
    return out->Close();
}

}  // namespace

Spoken EmitPlot(const PlannedPlot& plot, const PreparedPlot& prepared, const std::filesystem::path& results,
                FeaturesOutput* features, UserInterface& ui) {
    const std::string plot_text = PlainDecimal(plot.plot_number);          // status texts
    const std::string plot_in_message = MessageNumber(plot.plot_number);  // messages
    if (prepared.problem) {
        ui.ShowMessage(*prepared.problem);
        std::optional<Failure> failure = AppendLine(results, FormatEmptyResultsLine(plot.plot_number, plot.x, plot.y));
        if (!failure && features != nullptr) {
            // The null estimate keeps a line for this plot in the features file, matching the
            // empty one in the results file.
            failure = features->AppendLine(FormatFeaturesLine(plot.plot_number, plot.x, plot.y, nullptr));
        }
        if (failure) {
            ui.ShowMessage(failure->message);
            return Spoken::Failed;
        }
        return Spoken::Done;
    }

    ui.SetStatus("Read " + std::to_string(prepared.tile->loaded_count) + " laser pulses to global memory");
    ui.SetStatus(plot_text + " Normalizing lidar heights to DTM...");
    // Stopping is possible only here, before the plot has written anything, so an interrupted plot
    // leaves no line in either file.
    if (!ui.YieldToWindow()) return Spoken::Interrupted;
    prepared.tile->messages.Replay(ui);
    for (const OtherTile& other : prepared.other_tiles) {
        if (other.problem) {
            ui.ShowMessage(*other.problem);
        } else {
            other.tile->messages.Replay(ui);
        }
    }

    auto out = OpenResultsFileForAppend(results);
    if (!out) {
        ui.ShowMessage(out.error());
        return Spoken::Failed;
    }
    // Blocks until the worker has finished. The reference points into the future's shared state,
    // which prepared keeps alive.
    const PlotEstimate& estimate = prepared.estimate.get();
    for (const std::string& message : estimate.messages) ui.ShowMessage(message);
    // A failure is held back until the estimate's remaining texts have been shown, and is reported
    // further down.
    std::optional<Failure> failure = AppendResultsLine(*out, plot.plot_number, plot.x, plot.y, estimate.attributes);
    if (const std::string empty = EmptyEstimatesMessage(plot_in_message, estimate.attributes); !empty.empty()) {
        ui.ShowMessage(empty);
    }
    ui.SetStatus("Normalized heights sorted and percentiles computed");
    if (!failure) failure = out->Close();
    // The features line waits until the results file has closed without error, so it is not
    // written for a plot whose results line failed.
    if (!failure && features != nullptr) {
        failure = features->AppendLine(FormatFeaturesLine(plot.plot_number, plot.x, plot.y, &estimate));
    }
    if (failure) {
        ui.ShowMessage(failure->message);
        return Spoken::Failed;
    }
    ui.SetStatus(plot_text + " Ground normalized heights computed!; DONE ESTIMATION!");
    return Spoken::Done;
}


}  // namespace kuvo3
