#pragma once

#include <string>
#include <vector>

#include "tools/sample/forest_model.h"
#include "tools/sample/plot_layout.h"
#include "tools/sample/terrain_surface.h"

namespace kuvo3::sample {

// The contents of the files that go with the tiles. Every text line ends in CR LF.

// The terrain header: ncols, nrows, x_origin, y_origin, cell_size, -9999 and the raster
// path, one item a line.
std::string TerrainHeaderText(const TerrainGrid& grid, const std::string& raster_name);

// The raster: the cells as 32-bit little-endian floats, row 0 first.
std::string TerrainRasterBytes(const TerrainGrid& grid);

// The plot location file: "number,X,Y" per line, X and Y with two decimals.
std::string PlotLocationText(const std::vector<PlotCentre>& plots);

// The plots' truth, one line per line of the plot location file, after a header line.
std::string PlotTruthText(const std::vector<PlotTruth>& truths);

// Every simulated tree, after a header line.
std::string TreesText(const std::vector<Tree>& trees);

}  // namespace kuvo3::sample
