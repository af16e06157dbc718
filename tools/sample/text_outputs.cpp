/*
 * Builds the contents of the terrain, plot and tree files in memory and leaves writing them to the
 * caller. The text functions join formatted numbers and names line by line, and the last line gets
 * its line end too. The raster is a plain copy of the cells' memory, which is why the host's byte
 * order is checked at compile time.
 */
#include "tools/sample/text_outputs.h"

#include <bit>
#include <cstring>

#include "common/number_format.h"

namespace kuvo3::sample {

static_assert(std::endian::native == std::endian::little, "the raster writer stores floats in host order");

namespace {
constexpr const char* kLineEnd = "\r\n";
}

std::string TerrainHeaderText(const TerrainGrid& grid, const std::string& raster_name) {
    std::string text;
    // The two counts pass through double so that one loop serves all six numbers; a double holds
    // any 32-bit integer exactly.
    for (double value : {static_cast<double>(grid.ncols), static_cast<double>(grid.nrows), grid.x_origin,
                         grid.y_origin, grid.cell_size, -9999.0}) {
        text += ShortestDecimal(value);
        text += kLineEnd;
    }
    text += raster_name;
    text += kLineEnd;
    return text;
}

std::string TerrainRasterBytes(const TerrainGrid& grid) {
    // The size is in bytes: a 3 x 2 grid gives 24. The bytes carry no dimensions, so a reader
    // needs the column and row counts from the header text.
    std::string bytes(grid.cells.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), grid.cells.data(), bytes.size());
    return bytes;
}

// Unlike the other two tables, this one has no line of column names. Plots are written in the
// order given, and a repeated number is written again.
std::string PlotLocationText(const std::vector<PlotCentre>& plots) {
    std::string text;
    for (const PlotCentre& p : plots) {
        text += FormatNumber(p.number, "0") + "," + FormatNumber(p.x, "0.00") + "," + FormatNumber(p.y, "0.00");
        text += kLineEnd;
    }
    return text;
}

std::string PlotTruthText(const std::vector<PlotTruth>& truths) {
    std::string text = "plot,x,y,stand_type,trees,hgm_m,g_m2ha,n_ha,dgm_cm,vol_m3ha";
    text += kLineEnd;
    for (const PlotTruth& t : truths) {
        text += FormatNumber(t.centre.number, "0") + "," + FormatNumber(t.centre.x, "0.00") + "," +
                FormatNumber(t.centre.y, "0.00") + "," + std::string(StandTypeName(t.stand)) + "," +
                FormatNumber(t.trees, "0") + "," + FormatNumber(t.hgm_m, "0.00") + "," +
                FormatNumber(t.basal_area, "0.00") + "," + FormatNumber(t.stems_per_ha, "0.0") + "," +
                FormatNumber(t.dgm_cm, "0.00") + "," + FormatNumber(t.volume, "0.0");
        text += kLineEnd;
    }
    return text;
}

std::string TreesText(const std::vector<Tree>& trees) {
    // Names and values are tied by position alone, so a new column must go in the same place in
    // both.
    std::string text = "x,y,species,stand_type,height_m,crown_base_m,crown_radius_m,dbh_cm";
    text += kLineEnd;
    for (const Tree& t : trees) {
        text += FormatNumber(t.x, "0.00") + "," + FormatNumber(t.y, "0.00") + "," + std::string(SpeciesName(t.species)) +
                "," + std::string(StandTypeName(t.stand)) + "," + FormatNumber(t.height, "0.00") + "," +
                FormatNumber(t.crown_base, "0.00") + "," + FormatNumber(t.crown_radius, "0.00") + "," +
                FormatNumber(t.diameter_cm, "0.0");
        text += kLineEnd;
    }
    return text;
}

}  // namespace kuvo3::sample
