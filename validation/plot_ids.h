#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

namespace kuvo3::validation {

// The field plot ids of the plot numbers, from the plot ids file kuvo3-import writes beside
// the plot location file ("plot,id", an id quoted when it holds a comma or quote); empty
// when there is none.
using PlotIds = std::unordered_map<long long, std::string>;
PlotIds ReadPlotIds(const std::filesystem::path& path);

// How a plot is named in a report: its id where `ids` gives one, else its number as the
// results file writes it ("007").
std::string PlotName(long long plot, const PlotIds& ids);

}  // namespace kuvo3::validation
