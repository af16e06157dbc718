#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pulses/circle_tiles.h"
#include "pulses/normalized_tile.h"

namespace kuvo3 {

// A tile the window has just read: the failure that names its file, or the messages that
// normalising its pulses showed; and whether the run had read it before (a window that
// starts over on other columns reads the tiles along their edge again).
struct TileRead {
    TileKey key;
    std::filesystem::path path;
    std::optional<std::string> failure;
    std::vector<NormalizationMessageRun> messages;
    bool read_before = false;
};

}  // namespace kuvo3
