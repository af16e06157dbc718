#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/raster_writer.h"
#include "support/temp_dir.h"

namespace kuvo3::window::testing {

// Writes a terrain header "name.hdr" and its raster "name.bin" into `folder`: a grid of
// `ncols` x `nrows` cells holding 1, 2, 3, ... row by row, origin (100, 200), cell size 2.
// Returns the header's path.
inline std::filesystem::path WriteTerrain(const std::filesystem::path& folder, const std::string& name, int ncols,
                                          int nrows) {
    std::vector<float> values;
    for (int i = 1; i <= ncols * nrows; ++i) values.push_back(static_cast<float>(i));
    kuvo3::testing::WriteFile(folder / (name + ".bin"), kuvo3::testing::RasterBytes(values));
    const std::string header = std::to_string(ncols) + "\r\n" + std::to_string(nrows) + "\r\n100\r\n200\r\n2\r\n-1\r\n" +
                               name + ".bin\r\n";
    kuvo3::testing::WriteFile(folder / (name + ".hdr"), header);
    return folder / (name + ".hdr");
}

}  // namespace kuvo3::window::testing
