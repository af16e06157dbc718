// kuvo3-fuzz-seeds DIR: writes the seed corpora of the fuzz targets to DIR/terrain_header,
// DIR/plot_file and DIR/tile: well-formed inputs of every layout the readers accept, and
// near misses of each.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_model.h"
#include "support/raster_writer.h"
#include "support/tile_writer.h"

namespace {

using Seeds = std::vector<std::pair<std::string, std::string>>;  // name, bytes

bool WriteSeeds(const std::filesystem::path& folder, const Seeds& seeds) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    return true;
}

// The terrain target's input: the header's length in two bytes, the header, the raster.
std::string HeaderInput(const std::string& header, const std::string& raster) {
    std::string input;
    input.push_back(static_cast<char>(header.size() & 0xFFU));
    input.push_back(static_cast<char>((header.size() >> 8) & 0xFFU));
    return input + header + raster;
}

Seeds TerrainSeeds() {
    const std::string six = kuvo3::testing::RasterBytes({1, 2, 3, 4, 5, 6});
    return {
        {"lines_lf", HeaderInput("3\n2\n100\n200\n2\n-1\ndem.bin\n", six)},
        {"lines_crlf", HeaderInput("3\r\n2\r\n100\r\n200\r\n2\r\n-1\r\ndem.bin\r\n", six)},
        {"one_line", HeaderInput("3,2,100,200,2,-1,dem.bin\r\n", six)},
        {"quoted_path", HeaderInput("3,2,100,200,2,-1,\"dem.bin\"\r\n", six)},
        {"unclosed_quote", HeaderInput("3,2,100,200,2,-1,\"dem.bin\r\n", six)},
        {"drive_path", HeaderInput("3,2,100,200,2,-1,c:\\dtm\\dem.bin\r\n", six)},
        {"root_path", HeaderInput("3,2,100,200,2,-1,\\dtm\\dem.bin\r\n", six)},
        {"five_rows", HeaderInput("1,5,0.5,-7.25,0.5,0,dem.bin\r\n", six)},
        {"longer_raster", HeaderInput("2,2,0,0,1,0,dem.bin\r\n", six)},
        {"short_raster", HeaderInput("3,3,0,0,1,0,dem.bin\r\n", six)},
        {"bad_number", HeaderInput("3,abc,100,200,2,-1,dem.bin\r\n", six)},
        {"six_items", HeaderInput("3,2,100,200,2,-1\r\n", six)},
        {"lone_cr", HeaderInput("3\r2\r100\r200\r2\r-1\rdem.bin\r", six)},
    };
}

Seeds PlotFileSeeds() {
    return {
        {"one_plot", "7,2514050.25,6855050.5\r\n"},
        {"every_tile",
         "1,2514050,6855050\r\n2,2514150,6855050\r\n3,2514050,6855150\r\n4,2514150,6855150\r\n"
         "5,2513950,6855050\r\n"},
        {"repeated_number", "5,2514030,6855030\r\n5,2514070,6855070\r\n6,2514070,6855070\r\n"},
        {"stream", "1,2514050,6855050,2,2514020.5,6855080.25\n"},
        {"blank_lines", "\r\n1,2514050,6855050\r\n\r\n\n2,2514060,6855040\n\n"},
        {"plain_numbers", "100000,2514050,6855050\r\n0.00001,2514050,6855050\r\n-0,2514050,6855050\r\n2.5,2514050,6855050\r\n"},
        {"bad_record", "1,2514050,6855050\r\n2,abc,6855050\r\n3,2514050,6855050\r\n"},
        {"short_record", "1,2514050\r\n"},
        {"lone_cr", "7,2514050,6855050\r9,2514050,6855050\r\n"},
        {"quoted", "\"7\",\"2514050\",6855050\r\n"},
        {"huge", "1e308,2514050,1e308\r\n"},
    };
}

Seeds TileSeeds() {
    using kuvo3::testing::TileBytes;
    const auto stand = kuvo3::fuzz::FuzzStand(2514000, 6855000, 40);
    std::string cut = TileBytes(stand);
    cut.resize(cut.size() - 37);
    return {
        {"stand", TileBytes(stand)},
        {"empty", TileBytes({})},
        {"count_too_large", TileBytes(stand, 41)},
        {"negative_count", TileBytes({}, -1)},
        {"cut_record", cut},
        {"count_only_cut", std::string("\x02\x00", 2)},
        {"dense", TileBytes(kuvo3::fuzz::FuzzStand(2514040, 6855040, 30))},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kuvo3-fuzz-seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    if (!WriteSeeds(dir / "terrain_header", TerrainSeeds()) || !WriteSeeds(dir / "plot_file", PlotFileSeeds()) ||
        !WriteSeeds(dir / "tile", TileSeeds())) {
        std::fprintf(stderr, "kuvo3-fuzz-seeds: cannot write the seeds under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
