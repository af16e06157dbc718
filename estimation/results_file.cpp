/*
 * Writes the results file as comma-separated lines: StartResultsFile replaces the file with its
 * header, and plot lines are then appended through a LineFile that the caller keeps open. The
 * formatting functions build whole lines and touch no file.
 */
#include "estimation/results_file.h"

#include <cmath>

#include "common/number_format.h"
#include "common/system_paths.h"

namespace kuvo3 {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kResultsFileDescription = "the results file";

// An estimate's field: empty when the estimate was not computed.
std::string EstimateField(double value, std::string_view pattern) {
    // Tested before formatting, so that NaN never reaches FormatNumber.
    if (std::isnan(value)) return std::string();
    return FormatNumber(value, pattern);
}

std::string PlotFields(double plot_number, double x, double y) {
    return FormatNumber(plot_number, "000") + "," + FormatNumber(x, "0.00") + "," + FormatNumber(y, "0.00");
}

}  // namespace

std::optional<Failure> StartResultsFile(const std::filesystem::path& path) {
    auto out = LineFile::Open(path, LineFileMode::Replace, kResultsFileDescription);
    if (!out) return Failure{out.error()};
    if (auto failure = out->AppendLine(std::string(kResultsHeaderLine) + kLineEnd)) return failure;
    // The outcome of closing is handed on, so a failure at that point is reported too.
    return out->Close();
}

std::string FormatResultsLine(double plot_number, double x, double y, const StandAttributes& attributes) {
    // A comma follows the last estimate as well, so a line ends in "," before its CR LF.
    return PlotFields(plot_number, x, y) + "," + EstimateField(attributes.Vol, "#.0") + "," +
           EstimateField(attributes.G, "#.0") + "," + EstimateField(attributes.N, "#") + "," +
           EstimateField(attributes.HGM, "#.0") + "," + EstimateField(attributes.DGM, "#.0") + "," + kLineEnd;
}

std::string FormatEmptyResultsLine(double plot_number, double x, double y) {
    // Six commas, one after Y and one after each of the five empty fields, the same line
    // FormatResultsLine gives when all estimates are NaN.
    return PlotFields(plot_number, x, y) + ",,,,,," + kLineEnd;
}

Result<LineFile> OpenResultsFileForAppend(const std::filesystem::path& path) {
    return LineFile::Open(path, LineFileMode::Append, kResultsFileDescription);
}

std::optional<Failure> AppendResultsLine(LineFile& results, double plot_number, double x, double y,
                                         const StandAttributes& attributes) {
    return results.AppendLine(FormatResultsLine(plot_number, x, y, attributes));
}

}  // namespace kuvo3
