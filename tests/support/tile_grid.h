#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "common/system_paths.h"
#include "pulses/circle_tiles.h"
#include "pulses/tile_file.h"
#include "support/random_tile.h"
#include "support/tile_writer.h"

namespace kuvo3::testing {

// The tile a window's tests leave out of their grid.
inline constexpr TileKey kMissingGridTile{2, 3};

// The file of tile `key` in a root `root`.
inline std::filesystem::path GridTilePath(const std::filesystem::path& root, TileKey key) {
    return MapSystemPath(TileFileName(key), root, root);
}

// Writes under `root` the tiles of columns 0..4 and rows 0..4 but for kMissingGridTile
// (and none east of column 4), tile `key` with count_of(key) random pulses of its own
// spilling a few metres beyond it.
inline void WriteTileGrid(const std::filesystem::path& root, const std::function<std::size_t(TileKey)>& count_of) {
    for (std::int32_t column = 0; column < 5; ++column) {
        for (std::int32_t row = 0; row < 5; ++row) {
            const TileKey key{column, row};
            if (key == kMissingGridTile) continue;
            const auto path = GridTilePath(root, key);
            std::filesystem::create_directories(path.parent_path());
            WriteFile(path, TileBytes(RandomPulses(count_of(key), kTileOriginX + 100.0 * column,
                                                   kTileOriginY + 100.0 * row, static_cast<std::uint32_t>(column * 5 + row))));
        }
    }
}

}  // namespace kuvo3::testing
