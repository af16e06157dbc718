#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kuvo3::sample {

// What one generation writes and how much of it.
struct SampleOptions {
    std::filesystem::path root;
    std::uint64_t seed = 1;
    std::int32_t tiles_x = 2;
    std::int32_t tiles_y = 2;
    double pulses_per_m2 = 8.0;
    double cell_size = 1.0;
    std::int32_t plots_per_tile = 4;
};

// The named option sets: "small" (the defaults above) and "large"; nothing for other names.
std::optional<SampleOptions> PresetOptions(std::string_view name);

// The text of the first unusable option, or nothing when all are usable.
std::optional<std::string> CheckOptions(const SampleOptions& options);

// The simulated area: whole tiles of the tile grid, starting at a fixed tile.
inline constexpr std::int32_t kFirstTileColumn = 10;
inline constexpr std::int32_t kFirstTileRow = 20;

struct SampleArea {
    std::int32_t first_column = kFirstTileColumn;
    std::int32_t first_row = kFirstTileRow;
    std::int32_t tiles_x = 0;
    std::int32_t tiles_y = 0;
    double min_x = 0;  // west edge
    double min_y = 0;  // south edge
    double max_x = 0;  // east edge (not in the area)
    double max_y = 0;  // north edge (not in the area)
};

SampleArea AreaOf(const SampleOptions& options);

// The highest plot number that a plot location file may hold.
inline constexpr std::int32_t kMaxPlotNumber = 224;

}  // namespace kuvo3::sample
