/*
 * Supplies named sets of options, checks a set and turns it into the coordinates of the simulated
 * area. CheckOptions stops at the first rule broken, and later rules build on earlier ones, so the
 * plot count is formed from tile counts already known to be in range. AreaOf checks nothing
 * itself.
 */
#include "tools/sample/sample_options.h"

#include "pulses/tile_file.h"

namespace kuvo3::sample {

std::optional<SampleOptions> PresetOptions(std::string_view name) {
    // The root stays empty in a preset, so CheckOptions refuses the preset until a folder is set.
    SampleOptions options;
    if (name == "small") return options;
    if (name == "large") {
        options.tiles_x = 8;
        options.tiles_y = 8;
        options.pulses_per_m2 = 9.0;
        options.plots_per_tile = 3;
        return options;
    }
    return std::nullopt;
}

std::optional<std::string> CheckOptions(const SampleOptions& options) {
    if (options.root.empty()) return "--root: a folder is needed";
    if (options.tiles_x < 1 || options.tiles_y < 1) return "--tiles-x, --tiles-y: at least 1 tile each";
    if (kFirstTileColumn + options.tiles_x > kTileGridSize || kFirstTileRow + options.tiles_y > kTileGridSize) {
        return "--tiles-x, --tiles-y: the area must stay inside the tile grid (at most 990 x 980 tiles)";
    }
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(options.pulses_per_m2 > 0.0 && options.pulses_per_m2 <= 40.0)) return "--pulses-per-m2: from above 0 to 40";
    if (!(options.cell_size >= 0.1 && options.cell_size <= 10.0)) return "--cell-size: from 0.1 to 10";
    const double cells_x = (100.0 * options.tiles_x + 50.0) / options.cell_size;
    const double cells_y = (100.0 * options.tiles_y + 50.0) / options.cell_size;
    if (cells_x > 32000.0 || cells_y > 32000.0) return "--cell-size: the terrain grid would exceed 32000 cells a side";
    if (options.plots_per_tile < 1 || options.plots_per_tile > 16) return "--plots-per-tile: from 1 to 16";
    const std::int64_t plots = static_cast<std::int64_t>(options.tiles_x) * options.tiles_y * options.plots_per_tile;
    if (plots < 2) return "--plots-per-tile: at least 2 plots are needed (one number is written twice)";
    // One number serves two plots, so the highest number is one less than the count: 8 x 8 tiles
    // with 3 plots each make 192 plots, numbered up to 191.
    if (plots - 1 > kMaxPlotNumber) {
        return "--plots-per-tile: tiles x plots per tile must not exceed " + std::to_string(kMaxPlotNumber + 1);
    }
    return std::nullopt;
}

SampleArea AreaOf(const SampleOptions& options) {
    SampleArea area;
    area.tiles_x = options.tiles_x;
    area.tiles_y = options.tiles_y;
    area.min_x = kTileOriginX + kTileSize * area.first_column;
    area.min_y = kTileOriginY + kTileSize * area.first_row;
    area.max_x = area.min_x + kTileSize * area.tiles_x;
    area.max_y = area.min_y + kTileSize * area.tiles_y;
    return area;
}

}  // namespace kuvo3::sample
