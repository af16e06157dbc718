#include "pulses/tile_file.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "common/number_format.h"
#include "common/rounding.h"
#include "common/system_paths.h"
#include "pulses/file_bytes.h"
#include "terrain/zmodel.h"

namespace kuvo3 {
namespace {

// Column or row of the tile grid that holds `offset` metres east or north of the grid
// origin; nothing outside 0..999 (NaN included).
std::optional<double> TileIndex(double offset) {
    const double index = std::floor(offset / kTileSize);
    if (!(index >= 0.0 && index <= static_cast<double>(kTileGridSize - 1))) return std::nullopt;
    return index;
}

// Little-endian fields at any alignment, whatever the host's byte order.
template <class Unsigned>
Unsigned ReadLittleEndian(const unsigned char* at) {
    Unsigned value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, at, sizeof value);
    } else {
        for (std::size_t i = sizeof value; i-- > 0;) value = static_cast<Unsigned>((value << 8) | at[i]);
    }
    return value;
}

std::uint32_t ReadU32(const unsigned char* at) { return ReadLittleEndian<std::uint32_t>(at); }
std::uint64_t ReadU64(const unsigned char* at) { return ReadLittleEndian<std::uint64_t>(at); }

std::int32_t ReadInt32(const unsigned char* at) { return std::bit_cast<std::int32_t>(ReadU32(at)); }
float ReadSingle(const unsigned char* at) { return std::bit_cast<float>(ReadU32(at)); }
double ReadDouble(const unsigned char* at) { return std::bit_cast<double>(ReadU64(at)); }

// Offsets within an echo block.
constexpr std::size_t kEchoX = 0;
constexpr std::size_t kEchoY = 8;
constexpr std::size_t kEchoZ = 16;
constexpr std::size_t kEchoRange = 24;

// An elevation raised by the fixed offset: the sum in double, stored as single.
float RaiseElevation(float z) { return ToSingle(static_cast<double>(z) + kElevationOffset); }

void ParseRecord(const unsigned char* record, RawPulse& pulse) {
    const unsigned char* first = record + kFirstEchoOffset;
    const unsigned char* last = record + kLastEchoOffset;
    pulse.first_x = ReadDouble(first + kEchoX);
    pulse.first_y = ReadDouble(first + kEchoY);
    pulse.first_z = RaiseElevation(ReadSingle(first + kEchoZ));
    pulse.first_range = ReadSingle(first + kEchoRange);
    pulse.last_x = ReadDouble(last + kEchoX);
    pulse.last_y = ReadDouble(last + kEchoY);
    pulse.last_z = RaiseElevation(ReadSingle(last + kEchoZ));
    pulse.last_range = ReadSingle(last + kEchoRange);
}

Failure CannotRead(const std::filesystem::path& path) {
    return Failure{"Cannot read the pulse tile " + DisplayPath(path) + "."};
}

}  // namespace

std::optional<std::string> TileName(double x, double y) {
    const auto column = TileIndex(x - kTileOriginX);
    const auto row = TileIndex(y - kTileOriginY);
    if (!column || !row) return std::nullopt;
    return std::string(kTileFolder) + FormatNumber(*column, "000") + "_" + FormatNumber(*row, "000") + ".bin";
}

Result<std::int32_t> LoadTile(const std::filesystem::path& path, RawPulses& pulses) {
    const auto bytes = FileBytes::Open(path);
    if (!bytes) return CannotRead(path);

    if (bytes->size() < kTileCountBytes) {
        return Failure{"The pulse tile " + DisplayPath(path) + " is too short: it holds " +
                       std::to_string(bytes->size()) + " bytes, fewer than the 4 bytes of its pulse count."};
    }
    const std::int32_t count = ReadInt32(bytes->data());
    if (count < 0) {
        return Failure{"The pulse tile " + DisplayPath(path) + " has a negative pulse count (" +
                       std::to_string(count) + ")."};
    }
    const auto records = static_cast<std::size_t>(count);
    const std::uint64_t needed =
        static_cast<std::uint64_t>(kTileCountBytes) + static_cast<std::uint64_t>(kRawPulseBytes) * records;
    if (static_cast<std::uint64_t>(bytes->size()) < needed) {
        return Failure{"The pulse tile " + DisplayPath(path) + " is too short: it holds " +
                       std::to_string(bytes->size()) + " bytes, its count of " + std::to_string(count) +
                       " pulses needs " + std::to_string(needed) + "."};
    }

    pulses.resize(records);
    const unsigned char* record = bytes->data() + kTileCountBytes;
    for (std::size_t i = 0; i < records; ++i, record += kRawPulseBytes) ParseRecord(record, pulses[i]);
    return count;
}

}  // namespace kuvo3
