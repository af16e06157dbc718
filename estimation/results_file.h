#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/line_file.h"
#include "common/result.h"
#include "estimation/stand_attributes.h"

namespace kuvo3 {

inline constexpr const char* kResultsHeaderLine = "Plot_ID, X, Y, Vol, G, N, HGM, DGM";

// Creates or empties the results file and writes its header line; a failure names the file.
std::optional<Failure> StartResultsFile(const std::filesystem::path& path);

// The plot's results line, CR LF included. An estimate that is NaN leaves its field empty.
std::string FormatResultsLine(double plot_number, double x, double y, const StandAttributes& attributes);

// A plot's line with all five estimate fields empty (a plot whose tile could not be read).
std::string FormatEmptyResultsLine(double plot_number, double x, double y);

// Opens the results file to append plot lines to it; a failure names the file.
Result<LineFile> OpenResultsFileForAppend(const std::filesystem::path& path);

// Appends the plot's line to the results file in one write. When the write fails the
// file keeps only its complete lines and the failure names the file.
std::optional<Failure> AppendResultsLine(LineFile& results, double plot_number, double x, double y,
                                         const StandAttributes& attributes);

}  // namespace kuvo3
