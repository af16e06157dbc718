/*
 * Files a tile's pulses in a square grid by last-echo position, so that a plot circle looks at the
 * pulses of nearby cells instead of the whole tile. Load() and FromPulses() fill pulses_ and then
 * run BuildIndex(), which comes last because it stores indices into pulses_. OfferCircle() gathers
 * candidates from the cells and from anywhere_, puts them back in record order and leaves the
 * decision to AddPulseToPlot().
 */
#include "maps/band_tile.h"

#include <algorithm>
#include <cmath>

#include "pulses/normalize_pulse.h"
#include "pulses/raw_pulse.h"
#include "pulses/tile_file.h"

namespace kuvo3 {
namespace {

// Grid cells of about this size (metres); a tile of 100 m gets 25 x 25 cells.
constexpr double kIndexCell = 4.0;
// Never more cells than this along one axis, whatever the pulses' spread.
constexpr std::int32_t kMaxIndexCells = 1024;

}  // namespace

Result<BandTile> BandTile::Load(const std::filesystem::path& path, const TerrainModel& model) {
    RawPulses raw;
    auto loaded = LoadTile(path, raw);
    if (!loaded) return Failure{loaded.error()};
    BandTile tile;
    tile.pulses_.reserve(raw.size());
    // pulses_[k] stays the k-th raw pulse, which is what makes the sorted indices mean record
    // order later.
    for (const RawPulse& r : raw) tile.pulses_.push_back(NormalizePulse(r, model, tile.messages_));
    tile.BuildIndex();
    return tile;
}

BandTile BandTile::FromPulses(Pulses pulses) {
    BandTile tile;
    tile.pulses_ = std::move(pulses);
    tile.BuildIndex();
    return tile;
}

void BandTile::BuildIndex() {
    double min_x = INFINITY;
    double min_y = INFINITY;
    double max_x = -INFINITY;
    double max_y = -INFINITY;
    reach_ = 0;
    std::vector<bool> placeable(pulses_.size());
    for (std::size_t k = 0; k < pulses_.size(); ++k) {
        const Pulse& p = pulses_[k];
        const double reach = std::max(std::fabs(p.first_x - p.last_x), std::fabs(p.first_y - p.last_y));
        // A pulse with an echo that is not a finite position, or echoes far apart, is offered everywhere.
        if (!std::isfinite(p.last_x) || !std::isfinite(p.last_y) || !(reach <= kIndexCell * kMaxIndexCells)) continue;
        placeable[k] = true;
        // One wide pulse widens the search of every circle, which is why echoes more than 4 * 1024
        // = 4096 m apart were left out above.
        reach_ = std::max(reach_, reach);
        min_x = std::min(min_x, p.last_x);
        min_y = std::min(min_y, p.last_y);
        max_x = std::max(max_x, p.last_x);
        max_y = std::max(max_y, p.last_y);
    }
    const auto cells_along = [](double span) {
        // A span of 100 m gives 25 cells, a span of 0 still gives 1, and 10000 m would need 2500
        // and is held at 1024.
        const double cells = std::ceil(span / kIndexCell);
        return static_cast<std::int32_t>(std::clamp(cells, 1.0, static_cast<double>(kMaxIndexCells)));
    };
    if (max_x >= min_x) {
        west_ = min_x;
        south_ = min_y;
        columns_ = cells_along(max_x - min_x);
        rows_ = cells_along(max_y - min_y);
        // The larger quotient wins, so square cells cover both axes: 10000 x 100 m gives max(9.77,
        // 4) = 9.77 m. The minimum of 1e-9 keeps cell_of from dividing by zero when the pulses
        // share one position.
        cell_ = std::max({(max_x - min_x) / columns_, (max_y - min_y) / rows_, 1e-9});
    } else {
        columns_ = rows_ = 0;
    }

    const auto cell_of = [&](const Pulse& p) {
        // A pulse exactly on the east edge can floor to columns_, one past the end, and is put in
        // the last column.
        const auto i = static_cast<std::int32_t>(std::min<double>(std::floor((p.last_x - west_) / cell_), columns_ - 1));
        const auto j = static_cast<std::int32_t>(std::min<double>(std::floor((p.last_y - south_) / cell_), rows_ - 1));
        return static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(i);
    };
    // Counting sort by cell; a stable pass keeps record order within each cell.
    const std::size_t cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    starts_.assign(cells + 1, 0);
    anywhere_.clear();
    for (std::size_t k = 0; k < pulses_.size(); ++k) {
        if (placeable[k]) ++starts_[cell_of(pulses_[k]) + 1];
    }
    // Turns counts into start offsets: cells of 2, 0 and 1 pulses go from 0, 2, 0, 1 to 0, 2, 2,
    // 3, so an empty cell has equal ends.
    for (std::size_t c = 0; c < cells; ++c) starts_[c + 1] += starts_[c];
    order_.assign(static_cast<std::size_t>(starts_[cells]), 0);
    // The write cursors are a copy, since starts_ must keep the offsets for OfferCircle().
    std::vector<std::int32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t k = 0; k < pulses_.size(); ++k) {
        if (!placeable[k]) {
            anywhere_.push_back(static_cast<std::int32_t>(k));
            continue;
        }
        order_[static_cast<std::size_t>(next[cell_of(pulses_[k])]++)] = static_cast<std::int32_t>(k);
    }
}

void BandTile::OfferCircle(double centre_x, double centre_y, PlotRecord& record,
                           std::vector<std::int32_t>& scratch) const {
    scratch.assign(anywhere_.begin(), anywhere_.end());
    if (columns_ > 0) {
        // Cells the circle can reach with either echo: the radius widened by the echoes' reach.
        const double reach = kPlotRadius + reach_ + cell_;
        const auto clamp_index = [](double value, std::int32_t count) {
            return static_cast<std::int32_t>(std::clamp(std::floor(value), 0.0, static_cast<double>(count - 1)));
        };
        const double west = (centre_x - reach - west_) / cell_;
        const double east = (centre_x + reach - west_) / cell_;
        const double south = (centre_y - reach - south_) / cell_;
        const double north = (centre_y + reach - south_) / cell_;
        // Tested before clamping, which would pull a circle far off the grid onto its border
        // cells.
        if (east >= 0 && west < columns_ && north >= 0 && south < rows_) {
            const std::int32_t i0 = clamp_index(west, columns_);
            const std::int32_t i1 = clamp_index(east, columns_);
            const std::int32_t j0 = clamp_index(south, rows_);
            const std::int32_t j1 = clamp_index(north, rows_);
            for (std::int32_t j = j0; j <= j1; ++j) {
                const std::size_t row = static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_);
                // Cells i0 to i1 of a row lie back to back in order_, so one range covers them:
                // with 25 columns, j = 2 and cells 3 to 5 it runs from starts_[53] to starts_[56].
                const auto from = order_.begin() + starts_[row + static_cast<std::size_t>(i0)];
                const auto to = order_.begin() + starts_[row + static_cast<std::size_t>(i1) + 1];
                scratch.insert(scratch.end(), from, to);
            }
        }
    }
    // Back to record order: the filing order decides sums and ties downstream.
    std::sort(scratch.begin(), scratch.end());
    for (const std::int32_t k : scratch) AddPulseToPlot(record, centre_x, centre_y, pulses_[static_cast<std::size_t>(k)]);
}

}  // namespace kuvo3
