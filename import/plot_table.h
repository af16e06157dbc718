#pragma once

#include <cstdint>
#include <array>
#include <string_view>
#include <string>
#include <vector>

#include "common/result.h"
#include "import/map_transform.h"

namespace kuvo3::import {

// One field plot: its number, centre and id as the table gives it.
struct PlotRow {
    std::int32_t number = 0;
    double x = 0;
    double y = 0;
    std::string id;
};

// A plot as read, before it has a number: its id, centre, and where it stands (for
// messages, such as "plots.csv line 4").
struct RawPlot {
    std::string id;
    double x = 0;
    double y = 0;
    std::string where;
};

// Numbers the plots. Ids that are all numbers are the plot numbers: whole numbers from 1 to
// 2147483647. Text ids (any id not a number) get the numbers their digits make when those
// are plot numbers and tell every plot apart, else their order from 1. Two rows of one id
// (or one number) are refused, naming both: Step 3 would pool their pulses as one plot.
Result<std::vector<PlotRow>> NumberPlots(const std::vector<RawPlot>& rows);

// The plot numbers and the ids they stand for: "plot,id" then "number,id" per plot (CR
// LF; an id holding a comma or quote quoted).
std::string PlotIdsText(const std::vector<PlotRow>& plots);

// The names a plot id column usually goes by (compared without regard to case).
inline constexpr std::array<std::string_view, 5> kUsualPlotIdColumns = {"id", "plot", "plot_id", "number", "nr"};

// The columns to take from a plot table; an empty name takes the first column whose
// header is one of the usual names (id, plot, plot_id, number, nr; x, east, easting;
// y, north, northing), compared without regard to case.
struct PlotColumns {
    std::string id;
    std::string x;
    std::string y;
};

// Reads a CSV table with a header row (fields separated by commas, or by semicolons or
// tabs when the header holds no comma; fields may be quoted), its plots numbered by
// NumberPlots. `name` is the file named in messages, with the line number of a bad row.
Result<std::vector<PlotRow>> ReadPlotTable(const std::string& text, const PlotColumns& columns,
                                           const std::string& name);

// Applies `transform` to every centre.
void TransformPlots(std::vector<PlotRow>& plots, const MapTransform& transform);

// The plot location file's text: "number,X,Y" per plot, CR LF after every line.
std::string PlotLocationText(const std::vector<PlotRow>& plots);

}  // namespace kuvo3::import
