// kuvo3-fuzz-seeds DIR: writes the seed corpora of the fuzz targets to DIR/TARGET
// (terrain_header, plot_file, tile, las_points, plot_table, field_table, results,
// models_file, features_table):
// well-formed inputs of every layout the readers accept, and near misses of each.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "estimation/features_file.h"
#include "estimation/models_file.h"
#include "fuzz/fuzz_model.h"
#include "support/las_writer.h"
#include "support/raster_writer.h"
#include "support/tile_writer.h"

namespace {

using Seeds = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// Creates the folder with its parents and replaces a seed file of the same name; files under other
// names stay in the folder. It stops at the first file that cannot be written, so the seeds before
// that one are left in place.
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
    // The low byte goes first. The header of lines_lf has 25 characters, so its input starts with
    // the bytes 0x19 0x00. Two bytes can state at most 65535, so a longer header would need
    // another layout.
    input.push_back(static_cast<char>(header.size() & 0xFFU));
    input.push_back(static_cast<char>((header.size() >> 8) & 0xFFU));
    return input + header + raster;
}

Seeds TerrainSeeds() {
    // One raster of six values serves each header, so the first two header numbers decide whether
    // it fits: 3 by 2 needs all six, 2 by 2 leaves two over, 1 by 5 leaves one over, and 3 by 3
    // lacks three.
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

// Most plots lie on the tiles of the fixed terrain, from 2514000 to 2514200 in X, so that the
// steps get past reading the file. Plots 1 to 4 of every_tile fall in one tile each, and plot 5 at
// X 2513950 lies 40 m west of the terrain's edge at 2513990. The stream seed puts two plots'
// values on a single line.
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
    // Pulse 0 is a multiple of both 97 and 89, so even this short stand holds a last echo at
    // elevation -1 and one at X 2513000, far outside the tile.
    const auto stand = kuvo3::fuzz::FuzzStand(2514000, 6855000, 40);
    std::string cut = TileBytes(stand);
    // With a 4-byte count and 100-byte records, the tile layout that the LAS target checks, 40
    // pulses take 4004 bytes. Dropping 37 leaves 39 whole records and 63 bytes of the last.
    cut.resize(cut.size() - 37);
    // A second argument to TileBytes states a count that differs from the pulses given, such as 41
    // for 40. The length 2 of count_only_cut is needed because a string made from the literal
    // alone would end before its zero byte.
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

Seeds LasSeeds() {
    using kuvo3::testing::LasBytes;
    using kuvo3::testing::LasLayout;
    // The first two points share a GPS time and are returns 1 and 2 of 2, a whole pulse. The third
    // is a single return below elevation 0, a centimetre inside the tile's edge, with the largest
    // 16-bit source number. The last two are returns 1 and 3 of 3, with the middle one absent.
    const std::vector<kuvo3::testing::LasTestPoint> points = {
        {2514010.25, 6855020.75, 151.37, 1000.125, 7, 1, 2, 1}, {2514010.5, 6855020.5, 140.02, 1000.125, 7, 2, 2, 2},
        {2514099.99, 6855099.99, -3.5, 1000.25, 65535, 1, 1, 2}, {2514150, 6855150, 130, 1001.5, 7, 1, 3, 1},
        {2514150, 6855150, 120, 1001.5, 7, 3, 3, 2},
    };
    Seeds seeds;
    // Point formats 0 and 2 are left out because LAS gives them no GPS time, which is what ties
    // the echoes above into pulses.
    for (const int format : {1, 3, 4, 5, 6, 7, 8, 9, 10}) {
        seeds.emplace_back("format" + std::to_string(format), LasBytes(points, LasLayout{format}));
    }
    seeds.emplace_back("extra_bytes", LasBytes(points, LasLayout{3, 7}));
    std::string lying = LasBytes(points, LasLayout{1});
    // These four bytes are the 32-bit point count of the LAS header. All ones claim 4294967295
    // points where five are stored, so a reader must not reserve room by the count alone.
    lying[107] = lying[108] = lying[109] = lying[110] = '\xFF';
    seeds.emplace_back("lying_count", lying);
    std::string cut = LasBytes(points, LasLayout{1});
    // A format 1 record takes 28 bytes, so losing five cuts into the last point only.
    cut.resize(cut.size() - 5);
    seeds.emplace_back("cut", cut);
    std::string marked = LasBytes(points, LasLayout{1});
    // The high bit of the point format byte marks LASzip data. The LAS target masks the byte with
    // 0x3F after its first reading, which turns 0x81 back into 1, the format these records really
    // have.
    marked[104] = static_cast<char>(0x81);
    seeds.emplace_back("marked_compressed", marked);
    return seeds;
}

// The target reads each table twice, once with default columns and once with plot, east and north,
// which the semicolons seed provides. In the bom seed the escape ends at the "i" of id; a column
// name starting with a hexadecimal digit, such as "east", would be absorbed into it.
Seeds PlotTableSeeds() {
    return {
        {"usual_names", "id,x,y\n1,2514050,6855050\n2,2514150.5,6855050.25\n"},
        {"semicolons", "plot;east;north\r\n7;2514050;6855050\r\n"},
        {"tabs_quoted", "\"nr\"\t\"easting\"\t\"northing\"\n224\t2514050\t6855050\n"},
        {"out_of_range", "id,x,y\n0,1,2\n225,1,2\n"},
        {"missing_column", "id,x\n1,2\n"},
        {"bom", "\xEF\xBB\xBFid,x,y\r\n3,1e3,2e3\r\n"},
    };
}

// The plot numbers 1 to 3 of the fixture also occur in the target's fixed results, so the two
// tables have plots to compare. The headings vol, h and d of the named seed are those of the
// target's second set of columns.
Seeds FieldTableSeeds() {
    return {
        {"fixture", "plot,vol,g,n,hgm,dgm\r\n1,100,18,900,17,19\r\n2,100,16,,12,16\r\n3,120,24,100,21,25\r\n"},
        {"named", "\xEF\xBB\xBFplot,vol,h,d\n1,100,17,19\n2,abc,12,16\n2,90,12,16\n"},
        {"quoted", "\"plot\",\"Vol, m3/ha\",HGM\r\n\" 7 \", 150.5 ,\r\n8,NA,18\r\n"},
        {"not_finite", "plot,Vol\n1,inf\n2,1e999\n"},
        {"open_quote", "plot,Vol\n1,\"100\n"},
        {"mapping", "Vol=vol,HGM=h,dgm=\"d\""},
    };
}

// Each value in the huge seed is finite, but the difference between 1e308 and -1e308 is beyond the
// range of a double, so arithmetic across plots can overflow.
Seeds ResultsSeeds() {
    return {
        {"fixture",
         "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n001,10.00,20.00,110.0,20.0,1000,18.0,20.0,\r\n"
         "002,11.00,21.00,90.0,,800,12.0,15.0,\r\n003,12.00,22.00,130.0,25.0,-50,20.0,24.0,\r\n"},
        {"repeated", "Plot_ID,X,Y,Vol,G,N,HGM,DGM\n1,0,0,1,1,1,1,1,\n1,0,0,2,2,2,2,2,\n"},
        {"odd_lines", "Plot_ID, X, Y, Vol, G, N, HGM, DGM\n002,1,2,100,10\n0x4,1,2,1,1,1,1,1,\n5,1,2,1,1,1,1,1,x\n"},
        {"not_finite", "Plot_ID, X, Y, Vol, G, N, HGM, DGM\n1,0,0,inf,1,1,1,1,\n"},
        {"huge", "Plot_ID, X, Y, Vol, G, N, HGM, DGM\n1,0,0,1e308,1,1,1,1,\n2,0,0,-1e308,1,1,1,1,\n"},
        {"other_header", "plot,x,y,vol\r\n1,2,3,4\r\n"},
    };
}

Seeds ModelsFileSeeds() {
    kuvo3::StandModels all = kuvo3::FixedStandModels();
    // The target compares the calibrated flags after writing the models out and reading them back,
    // so this seed sets them all and the next one sets a single flag.
    all.calibrated.fill(true);
    all.models[0].fit = kuvo3::ModelFit{160, 0.9, 20.5, 21.25, 70.5, {{kuvo3::ModelFeature::hf50, 2.5, 26}}};
    kuvo3::StandModels one = kuvo3::FixedStandModels();
    one.calibrated[3] = true;
    return {
        {"all", kuvo3::FormatModelsText(all, "every model")},
        {"one", kuvo3::FormatModelsText(one, "height only")},
        {"crlf", "[HGM]\r\nform = sqrt(HGM) = b0 + b1 sqrt(hf80) + b2 hf60\r\nb0 = 1\r\nb1 = 2\r\nb2 = 3\r\n"
                 "variance = 0\r\nrange.hf80 = 1 2\r\n"},
        {"missing", "[Vol]\nb0 = 1\n"},
    };
}

Seeds FeaturesTableSeeds() {
    kuvo3::PlotEstimate estimate;
    estimate.first_n = 30;
    estimate.last_n = 31;
    estimate.features.hf_mean = 14.25;
    // One third has no exact decimal form, so this cell shows how the writer rounds.
    estimate.features.hf[5] = 1.0 / 3.0;
    // The pieces are joined with nothing between them, so the header and each row must bring their
    // own line end. Plot 8 has no estimate, and plot 7 comes twice.
    return {
        {"step3", kuvo3::FeaturesHeaderLine() + kuvo3::FormatFeaturesLine(7, 2515000.5, 6857000.25, &estimate) +
                      kuvo3::FormatFeaturesLine(8, 1, 2, nullptr) +
                      kuvo3::FormatFeaturesLine(7, 2515000.5, 6857000.25, &estimate)},
        {"bad_cell", "plot,hf_mean\n1,x\n"},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kuvo3-fuzz-seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    // The chain stops at the first corpus that fails, and later ones are not even built. Each
    // folder name must stay equal to its target's name.
    if (!WriteSeeds(dir / "terrain_header", TerrainSeeds()) || !WriteSeeds(dir / "plot_file", PlotFileSeeds()) ||
        !WriteSeeds(dir / "tile", TileSeeds()) || !WriteSeeds(dir / "las_points", LasSeeds()) ||
        !WriteSeeds(dir / "plot_table", PlotTableSeeds()) || !WriteSeeds(dir / "field_table", FieldTableSeeds()) ||
        !WriteSeeds(dir / "results", ResultsSeeds()) || !WriteSeeds(dir / "models_file", ModelsFileSeeds()) ||
        !WriteSeeds(dir / "features_table", FeaturesTableSeeds())) {
        std::fprintf(stderr, "kuvo3-fuzz-seeds: cannot write the seeds under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
