/*
 * Closes the gaps in a height grid and writes the grid as a raster with a small text header.
 * FillFromNeighbours grows inward from the known heights one ring at a time, changing the grid in
 * place. StageTerrainModel does no filling itself, so a grid that must go out without gaps has to
 * be filled first. It only stages the two files; the caller, or WriteTerrainModel, commits them
 * together.
 */
#include "import/terrain_grid.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/number_format.h"
#include "import/byte_fields.h"

namespace kuvo3::import {

Result<std::size_t> FillFromNeighbours(TerrainGrid& grid) {
    const std::int32_t nc = grid.ncols;
    const std::int32_t nr = grid.nrows;
    std::vector<std::pair<std::int32_t, std::int32_t>> ring;
    const auto missing = [&](std::int32_t c, std::int32_t r) { return std::isnan(grid.at(c, r)); };
    std::size_t observed = 0;
    for (std::int32_t r = 0; r < nr; ++r) {
        for (std::int32_t c = 0; c < nc; ++c) {
            if (!missing(c, r)) ++observed;
        }
    }
    // Without a single height the first ring would be empty and the grid would stay unfilled.
    if (observed == 0) return Failure{"the terrain grid holds no height at all"};
    const auto neighbour_mean = [&](std::int32_t c, std::int32_t r, float& mean) {
        double sum = 0;
        int n = 0;
        for (std::int32_t dr = -1; dr <= 1; ++dr) {
            for (std::int32_t dc = -1; dc <= 1; ++dc) {
                const std::int32_t cc = c + dc;
                const std::int32_t rr = r + dr;
                // Cells off the grid and missing cells are left out, so a corner cell has at most
                // three neighbours to average.
                if ((dc == 0 && dr == 0) || cc < 0 || rr < 0 || cc >= nc || rr >= nr || missing(cc, rr)) continue;
                sum += static_cast<double>(grid.at(cc, rr));
                ++n;
            }
        }
        if (n == 0) return false;
        mean = static_cast<float>(sum / n);
        return true;
    };
    // The first ring: missing cells beside an observed one.
    for (std::int32_t r = 0; r < nr; ++r) {
        for (std::int32_t c = 0; c < nc; ++c) {
            float mean = 0;
            if (missing(c, r) && neighbour_mean(c, r, mean)) ring.emplace_back(c, r);
        }
    }
    std::size_t filled = 0;
    std::vector<float> values;
    while (!ring.empty()) {
        values.clear();
        // The means of a whole ring are computed before any is stored, so cells of one ring do not
        // influence each other and the scan order does not matter. In a single row 4, NaN, NaN,
        // NaN, 8 the first ring gives 4 and 8, and the second gives the middle cell their mean, 6.
        for (const auto& [c, r] : ring) {
            float mean = 0;
            neighbour_mean(c, r, mean);
            values.push_back(mean);
        }
        for (std::size_t i = 0; i < ring.size(); ++i) grid.at(ring[i].first, ring[i].second) = values[i];
        filled += ring.size();
        std::vector<std::pair<std::int32_t, std::int32_t>> next;
        for (const auto& [c, r] : ring) {
            for (std::int32_t dr = -1; dr <= 1; ++dr) {
                for (std::int32_t dc = -1; dc <= 1; ++dc) {
                    const std::int32_t cc = c + dc;
                    const std::int32_t rr = r + dr;
                    if (cc < 0 || rr < 0 || cc >= nc || rr >= nr || !missing(cc, rr)) continue;
                    // Being no longer NaN, the cell is not queued again by another ring cell. In
                    // the row above, the middle cell is reached from both sides but must be
                    // counted once in `filled`.
                    grid.at(cc, rr) = -0.0f;  // mark as queued; replaced below
                    next.emplace_back(cc, rr);
                }
            }
        }
        // Queued cells are missing again until their ring is computed.
        for (const auto& [c, r] : next) grid.at(c, r) = std::nanf("");
        // Neighbours include diagonals, so the rings reach the whole rectangle from even one
        // height, and the loop ends when no NaN is left.
        ring = std::move(next);
    }
    return filled;
}

Result<bool> StageTerrainModel(const TerrainGrid& grid, const std::filesystem::path& header_path,
                               StagedFiles& staged) {
    std::filesystem::path raster_path = header_path;
    raster_path.replace_extension(".bin");
    // The raster goes out in blocks, never as a second copy of the grid.
    static constexpr std::size_t kBlockCells = std::size_t{1} << 18;
    const auto raster_done = staged.Stage(raster_path, [&grid](const StagedFiles::ByteSink& write) {
        std::string block;
        for (std::size_t start = 0; start < grid.cells.size(); start += kBlockCells) {
            // The last block may be shorter: 300000 cells go out as 262144 and then 37856.
            const std::size_t n = std::min(kBlockCells, grid.cells.size() - start);
            block.assign(4 * n, '\0');
            auto* b = reinterpret_cast<unsigned char*>(block.data());
            for (std::size_t i = 0; i < n; ++i) WriteF32(b + 4 * i, grid.cells[start + i]);
            // Stage has already noted the write error and returns it once this producer ends.
            if (!write(block)) return;
        }
    });
    // The failed Stage has also discarded whatever else the caller had staged in the same object.
    if (!raster_done) return raster_done;
    // Only the file name is written, so header and raster can be moved together to another folder.
    std::string name = raster_path.filename().string();
    // Quotes keep a comma in the name from reading as a separator.
    if (name.find(',') != std::string::npos) name = "\"" + name + "\"";
    const std::string header = std::to_string(grid.ncols) + "\r\n" + std::to_string(grid.nrows) + "\r\n" +
                               ShortestDecimal(grid.x_origin) + "\r\n" + ShortestDecimal(grid.y_origin) + "\r\n" +
                               ShortestDecimal(grid.cell) + "\r\n" + ShortestDecimal(kHeaderExtraValue) + "\r\n" +
                               name + "\r\n";
    return staged.Stage(header_path, header);
}

Result<bool> WriteTerrainModel(const TerrainGrid& grid, const std::filesystem::path& header_path) {
    StagedFiles staged;
    const auto done = StageTerrainModel(grid, header_path, staged);
    if (!done) return done;
    return staged.Commit();
}

}  // namespace kuvo3::import
