/*
 * Names the grid tile that holds a point, and loads a whole tile as decoded pulses. LoadTile
 * leaves all reading and checking to ReadTileRecords and supplies only the sink: its first
 * callback sizes the array to the count, its second fills it block by block.
 */
#include "pulses/tile_file.h"

#include <cmath>
#include <vector>

#include "common/number_format.h"
#include "common/rounding.h"
#include "common/system_paths.h"
#include "pulses/tile_reader.h"
#include "pulses/tile_record.h"
#include "terrain/zmodel.h"

namespace kuvo3 {
namespace {

// Column or row of the tile grid that holds `offset` metres east or north of the grid
// origin; nothing outside 0..999 (NaN included).
std::optional<double> TileIndex(double offset) {
    const double index = std::floor(offset / kTileSize);
    // Written as a negated range test because comparisons with NaN are false, so NaN is turned
    // away too. An offset of 350 m gives 3; -0.5 m gives -1 and so nothing.
    if (!(index >= 0.0 && index <= static_cast<double>(kTileGridSize - 1))) return std::nullopt;
    return index;
}

}  // namespace

std::optional<std::string> TileName(double x, double y) {
    const auto column = TileIndex(x - kTileOriginX);
    const auto row = TileIndex(y - kTileOriginY);
    if (!column || !row) return std::nullopt;
    return std::string(kTileFolder) + FormatNumber(*column, "000") + "_" + FormatNumber(*row, "000") + ".bin";
}

Result<std::int32_t> LoadTile(const std::filesystem::path& path, RawPulses& pulses) {
    std::vector<unsigned char> buffer;
    std::size_t filled = 0;
    const TileRecordSink sink{
        [&](std::int32_t count) { pulses.resize(static_cast<std::size_t>(count)); },
        [&](const unsigned char* records, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) pulses[filled + i] = DecodeRawPulse(records + i * kRawPulseBytes);
            filled += count;
        }};
    return ReadTileRecords(path, buffer, sink);
}

}  // namespace kuvo3
