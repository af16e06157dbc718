#include "import/tile_store.h"

#include <cmath>

#include "common/system_paths.h"
#include "import/byte_fields.h"
#include "import/tile_grid_extent.h"
#include "pulses/tile_file.h"

namespace kuvo3::import {
namespace {

std::int32_t TileKey(double x, double y) {
    const auto c = static_cast<std::int32_t>(std::floor((x - kTileOriginX) / kTileSize));
    const auto r = static_cast<std::int32_t>(std::floor((y - kTileOriginY) / kTileSize));
    return c * kTileGridSize + r;
}

void PutEcho(unsigned char* block, double x, double y, float z, float range) {
    WriteF64(block + 0, x);
    WriteF64(block + 8, y);
    WriteF32(block + 16, z);
    WriteF32(block + 24, range);
}

}  // namespace

bool TileStore::Add(const PulseEchoes& pulse) {
    if (!InsideTileGrid(pulse.first_x, pulse.first_y)) return false;
    tiles[TileKey(pulse.first_x, pulse.first_y)].push_back(pulse);
    return true;
}

std::uint64_t TileStore::pulse_count() const {
    std::uint64_t n = 0;
    for (const auto& [key, pulses] : tiles) n += pulses.size();
    return n;
}

std::string TileFileBytes(const std::vector<RawPulse>& pulses) {
    std::string bytes(kTileCountBytes + kRawPulseBytes * pulses.size(), '\0');
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    WriteI32(b, static_cast<std::int32_t>(pulses.size()));
    for (std::size_t i = 0; i < pulses.size(); ++i) {
        unsigned char* record = b + kTileCountBytes + kRawPulseBytes * i;
        const RawPulse& p = pulses[i];
        PutEcho(record + kFirstEchoOffset, p.first_x, p.first_y, p.first_z, p.first_range);
        PutEcho(record + kLastEchoOffset, p.last_x, p.last_y, p.last_z, p.last_range);
    }
    return bytes;
}

Result<std::size_t> StageTiles(const TileStore& store, const std::filesystem::path& root, double sensor_height,
                               StagedFiles& staged) {
    for (const auto& [key, pulses] : store.tiles) {
        if (pulses.size() > kMaxTileRecords) {
            const auto name = TileName(pulses.front().first_x, pulses.front().first_y);
            return Failure{"tile " + MapSystemPath(name.value_or("?"), root, root).filename().string() + " would hold " +
                           std::to_string(pulses.size()) +
                           " pulses, more than the 500000 a tile can hold; nothing was written"};
        }
    }
    std::size_t written = 0;
    std::vector<RawPulse> records;
    for (const auto& [key, pulses] : store.tiles) {
        const auto name = TileName(pulses.front().first_x, pulses.front().first_y);
        if (!name) return Failure{"a pulse outside the tile grid was filed"};
        records.clear();
        for (const PulseEchoes& p : pulses) records.push_back(PulseRecord(p, sensor_height));
        const auto done = staged.Stage(MapSystemPath(*name, root, root), TileFileBytes(records));
        if (!done) return Failure{done.error()};
        ++written;
    }
    return written;
}

}  // namespace kuvo3::import
