#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "import/map_transform.h"

namespace kuvo3::import {

// One field plot: its number and centre.
struct PlotRow {
    std::int32_t number = 0;
    double x = 0;
    double y = 0;
};

// The columns to take from a plot table; an empty name takes the first column whose
// header is one of the usual names (id, plot, plot_id, number, nr; x, east, easting;
// y, north, northing), compared without regard to case.
struct PlotColumns {
    std::string id;
    std::string x;
    std::string y;
};

// Reads a CSV table with a header row (fields separated by commas, or by semicolons or
// tabs when the header holds no comma; fields may be quoted). Plot numbers must be whole
// numbers from 1 to 2147483647, each on one row only (two rows of one number would be one
// plot to Step 3). `name` is the file named in messages, with the line number of a bad row.
Result<std::vector<PlotRow>> ReadPlotTable(const std::string& text, const PlotColumns& columns,
                                           const std::string& name);

// Applies `transform` to every centre.
void TransformPlots(std::vector<PlotRow>& plots, const MapTransform& transform);

// The plot location file's text: "number,X,Y" per plot, CR LF after every line.
std::string PlotLocationText(const std::vector<PlotRow>& plots);

}  // namespace kuvo3::import
