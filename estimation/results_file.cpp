#include "estimation/results_file.h"

#include <cmath>
#include <fstream>

#include "common/number_format.h"
#include "common/system_paths.h"

namespace kuvo3 {
namespace {

constexpr const char* kLineEnd = "\r\n";

// An estimate's field: empty when the estimate was not computed.
std::string EstimateField(double value, std::string_view pattern) {
    if (std::isnan(value)) return std::string();
    return FormatNumber(value, pattern);
}

std::string PlotFields(double plot_number, double x, double y) {
    return FormatNumber(plot_number, "000") + "," + FormatNumber(x, "0.00") + "," + FormatNumber(y, "0.00");
}

}  // namespace

std::optional<Failure> StartResultsFile(const std::filesystem::path& path) {
    // Binary mode: the line ends are written as given, CR LF on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return Failure{"The results file " + DisplayPath(path) + " could not be created."};
    out << kResultsHeaderLine << kLineEnd;
    out.close();
    if (!out) return Failure{"The results file " + DisplayPath(path) + " could not be written."};
    return std::nullopt;
}

std::string FormatResultsLine(double plot_number, double x, double y, const StandAttributes& attributes) {
    return PlotFields(plot_number, x, y) + "," + EstimateField(attributes.Vol, "#.0") + "," +
           EstimateField(attributes.G, "#.0") + "," + EstimateField(attributes.N, "#") + "," +
           EstimateField(attributes.HGM, "#.0") + "," + EstimateField(attributes.DGM, "#.0") + "," + kLineEnd;
}

std::string FormatEmptyResultsLine(double plot_number, double x, double y) {
    return PlotFields(plot_number, x, y) + ",,,,,," + kLineEnd;
}

bool AppendResultsLine(std::ostream& results, double plot_number, double x, double y,
                       const StandAttributes& attributes) {
    const std::string line = FormatResultsLine(plot_number, x, y, attributes);
    results.write(line.data(), static_cast<std::streamsize>(line.size()));
    return results.good();
}

}  // namespace kuvo3
