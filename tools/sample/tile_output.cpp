/*
 * Maps coordinates to tiles, names tile files and packs pulses into binary records. TileFileBytes
 * assembles a complete file in memory, with PutEcho filling the two echoes of each record, and
 * WriteWholeFile puts such bytes on disk, returning a failure as a value.
 */
#include "tools/sample/tile_output.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "pulses/raw_pulse.h"
#include "pulses/tile_file.h"

namespace kuvo3::sample {

static_assert(std::endian::native == std::endian::little, "the tile writer stores values in host order");

std::int32_t TileColumnOf(double x) {
    // Rounding down keeps a point just west of the origin in column -1, where a plain cast would
    // put it in column 0. A point on a shared edge goes to the eastern tile.
    return static_cast<std::int32_t>(std::floor((x - kTileOriginX) / kTileSize));
}

std::int32_t TileRowOf(double y) {
    return static_cast<std::int32_t>(std::floor((y - kTileOriginY) / kTileSize));
}

std::string TileFileName(std::int32_t column, std::int32_t row) {
    char name[32];
    std::snprintf(name, sizeof name, "%03d_%03d.bin", static_cast<int>(column), static_cast<int>(row));
    return name;
}

namespace {

void PutEcho(char* block, const Echo& echo) {
    std::memcpy(block + 0, &echo.x, 8);
    std::memcpy(block + 8, &echo.y, 8);
    // This fills bytes 16 to 19; bytes 20 to 23 keep the zeros that TileFileBytes put there.
    std::memcpy(block + 16, &echo.z, 4);
    std::memcpy(block + 24, &echo.range, 4);
}

}  // namespace

std::string TileFileBytes(const std::vector<SimulatedPulse>& pulses) {
    std::string bytes(kTileCountBytes + kRawPulseBytes * pulses.size(), '\0');
    const auto count = static_cast<std::int32_t>(pulses.size());
    std::memcpy(bytes.data(), &count, 4);
    char* record = bytes.data() + kTileCountBytes;
    for (const SimulatedPulse& p : pulses) {
        PutEcho(record + kFirstEchoOffset, p.first);
        PutEcho(record + kLastEchoOffset, p.last);
        record += kRawPulseBytes;
    }
    return bytes;
}

Result<std::size_t> WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return Failure{"cannot create " + path.string()};
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write error may show up only in the check that follows.
    out.close();
    if (!out) return Failure{"cannot write " + path.string()};
    return bytes.size();
}

}  // namespace kuvo3::sample
