#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "stands/stand_layer.h"
#include "stands/stand_totals.h"

namespace kuvo3 {

// A stand with its figures: one row of the outputs.
struct StandRow {
    Stand stand;
    StandFigures figures;
};

// A figure's column: its name (in the CSV header and the GeoPackage) and its number
// pattern in the CSV.
struct StandColumn {
    std::string_view name;
    std::string_view pattern;
};

// The columns after "stand", in the order of the outputs: areas in hectares with four
// decimals, means per hectare with three, totals (m3, stems) with one.
inline constexpr std::array<StandColumn, 11> kStandColumns = {{{"area_ha", "0.0000"},
                                                               {"mapped_ha", "0.0000"},
                                                               {"open_land_ha", "0.0000"},
                                                               {"flagged_ha", "0.0000"},
                                                               {"Vol", "0.000"},
                                                               {"G", "0.000"},
                                                               {"N", "0.000"},
                                                               {"HGM", "0.000"},
                                                               {"DGM", "0.000"},
                                                               {"total_Vol_m3", "0.0"},
                                                               {"total_N", "0.0"}}};

// The figures of a stand in the order of kStandColumns.
std::array<std::optional<double>, 11> FigureValues(const StandFigures& figures);

// The CSV text: a header of "stand" and the column names, then one line per stand (lines
// end in CR LF); an empty figure is an empty field, an id with a comma, quote or line end
// is quoted.
std::string StandsCsvText(const std::vector<StandRow>& rows);

// Writes the stands as the layer "stands" of a new GeoPackage at `path`: their polygons in
// the system `crs` (WKT; none when empty) with the id and the figures unrounded (an empty
// figure is a null field). A failure names the file.
std::optional<Failure> WriteStandsGeoPackage(const std::filesystem::path& path, const std::vector<StandRow>& rows,
                                             const std::string& crs);

}  // namespace kuvo3
