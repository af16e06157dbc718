#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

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

// Writes the plot's line to the results file opened for appending; false when the
// write fails.
bool AppendResultsLine(std::ostream& results, double plot_number, double x, double y,
                       const StandAttributes& attributes);

}  // namespace kuvo3
