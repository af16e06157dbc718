#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tile_source.h"
#include "estimation/plot_estimate.h"

namespace kuvo3 {

// A further tile of a whole plot: the message naming it when it could not be read, else
// its summary (the messages its normalisation showed).
struct OtherTile {
    std::optional<std::string> problem;
    std::shared_ptr<const TileSummary> tile;
};

// One line of the plot location file, worked out ahead of its turn to speak.
struct PreparedPlot {
    std::optional<std::string> problem;  // the tile message; the line's estimates stay empty
    std::shared_ptr<const TileSummary> tile;
    std::vector<OtherTile> other_tiles;  // whole plots: the further tiles, in gathering order
    std::shared_future<PlotEstimate> estimate;
};

}  // namespace kuvo3
