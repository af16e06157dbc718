#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/result.h"
#include "maps/message_tally.h"
#include "pulses/circle_tiles.h"
#include "pulses/plot_record.h"
#include "pulses/pulse.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// One tile of a map run, read and normalised once: its pulses in record order, the
// messages their normalisation showed (counted) and a grid over the pulses' last-echo
// positions, so that a circle visits only the pulses near it. Immutable once made.
class BandTile {
public:
    // Reads the tile file at `path` and normalises every pulse.
    static Result<BandTile> Load(const std::filesystem::path& path, const TerrainModel& model);

    // Builds the tile from pulses already normalised (tests and benchmarks).
    static BandTile FromPulses(Pulses pulses);

    // Offers to `record`, in record order, every pulse of the tile that may lie in the
    // circle of the plot radius about (centre_x, centre_y); AddPulseToPlot decides.
    // `scratch` is reused between calls.
    void OfferCircle(double centre_x, double centre_y, PlotRecord& record, std::vector<std::int32_t>& scratch) const;

    std::size_t size() const { return pulses_.size(); }
    const MessageTally& messages() const { return messages_; }

private:
    void BuildIndex();

    Pulses pulses_;
    MessageTally messages_;
    // The grid: cell (i, j) holds the record indices order_[starts_[j * columns_ + i] ..
    // starts_[... + 1]) in record order. Pulses whose position cannot be placed are in
    // anywhere_ and offered to every circle.
    double west_ = 0;
    double south_ = 0;
    double cell_ = 1;
    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    double reach_ = 0;  // the largest distance in X or Y between a pulse's two echoes
    std::vector<std::int32_t> starts_;
    std::vector<std::int32_t> order_;
    std::vector<std::int32_t> anywhere_;
};

}  // namespace kuvo3
