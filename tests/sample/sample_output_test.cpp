/*
 * Generates one small sample data set in a temporary folder and reads the files back to check them
 * against each other and against the returned summary. The fixture runs the generator once and its
 * tests only read that output, so they do not depend on their order; the determinism test makes
 * further sets in folders of its own. Tile files are checked for layout, position and mix of
 * echoes, the terrain raster for covering those echoes, and the plot list and truth tables for
 * agreeing with one another. The last test calls the option check without generating a set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <set>

#include "sample/sample_files.h"
#include "support/temp_dir.h"
#include "tools/sample/echo_cases.h"
#include "tools/sample/sample_generator.h"

namespace kuvo3::sample {
namespace {

using testing::CrLfLines;
using testing::Fields;
using testing::ReadTile;

// South-west corner of tile 000_000 as x, y. Tiles are 100 m wide, so tile 010_020 starts at
// 2514000 + 1000 = 2515000 and 6855000 + 2000 = 6857000.
constexpr double kTileOrigin[2] = {2514000.0, 6855000.0};

SampleOptions SmallOptions(const std::filesystem::path& root) {
    SampleOptions options;
    options.root = root;
    options.seed = 7;
    options.tiles_x = 3;
    options.tiles_y = 2;
    options.pulses_per_m2 = 1.5;
    options.plots_per_tile = 3;
    return options;
}

// Floor, not a plain cast, so that a value just below the origin gives -1 instead of 0. For x
// 2515150 the quotient is 1150 / 100 = 11.5, column 11; a value exactly on a tile edge belongs to
// the tile that starts there.
std::int32_t TileIndexOf(double value, double origin) {
    return static_cast<std::int32_t>(std::floor((value - origin) / 100.0));
}

// One generation shared by the tests of this suite.
class GeneratedSample : public ::testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test, so the folder and the summary are
    // static. The folder is made first because its path goes into the options.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<kuvo3::testing::TempDir>();
        const auto result = GenerateSample(SmallOptions(dir_->path()));
        ASSERT_TRUE(result.ok()) << result.error();
        summary_ = *result;
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static std::filesystem::path Root() { return dir_->path(); }
    static std::filesystem::path TileFolder() { return Root() / "data/als2004/repros/bin"; }

    static inline std::unique_ptr<kuvo3::testing::TempDir> dir_;
    static inline GenerationSummary summary_;
};

// Keys are paths relative to root with forward slashes, which lets sets generated in different
// folders be compared by name.
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), root).generic_string()] = kuvo3::testing::ReadFile(entry.path());
        }
    }
    return files;
}

TEST_F(GeneratedSample, SameOptionsGiveIdenticalFilesAndAnotherSeedOtherPulses) {
    kuvo3::testing::TempDir again;
    ASSERT_TRUE(GenerateSample(SmallOptions(again.path())).ok());
    const auto first = FilesUnder(Root());
    const auto second = FilesUnder(again.path());
    ASSERT_EQ(first.size(), second.size());
    // Equal counts plus every name of the first set found in the second prove that both hold the
    // same names. The bytes are compared inside EXPECT_TRUE so that a mismatch prints the file
    // name, not the binary contents.
    for (const auto& [name, bytes] : first) {
        ASSERT_TRUE(second.count(name)) << name;
        EXPECT_TRUE(second.at(name) == bytes) << name << " differs between two generations";
    }

    kuvo3::testing::TempDir other;
    SampleOptions reseeded = SmallOptions(other.path());
    reseeded.seed = 8;
    ASSERT_TRUE(GenerateSample(reseeded).ok());
    EXPECT_NE(kuvo3::testing::ReadFile(other / "data/als2004/repros/bin/010_020.bin"),
              first.at("data/als2004/repros/bin/010_020.bin"));
}

TEST_F(GeneratedSample, EveryTileHoldsWholeRecordsWithFirstEchoesInsideIt) {
    std::set<std::string> names;
    std::int64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TileFolder())) {
        const std::string name = entry.path().filename().string();
        names.insert(name);
        // The length is checked before the name is cut up: three digits of column, an underscore,
        // three of row, then .bin. stoi reads base 10, so 010 is 10 and not octal 8.
        ASSERT_EQ(name.size(), 11u) << name;
        const std::int32_t column = std::stoi(name.substr(0, 3));
        const std::int32_t row = std::stoi(name.substr(4, 3));
        const auto tile = ReadTile(entry.path());
        ASSERT_GT(tile.count, 0) << name;
        // Four bytes and then 100 per pulse: 3 pulses make 304. A record cut short or stray bytes
        // at the end break the equality.
        ASSERT_EQ(tile.size, 4u + 100u * static_cast<std::size_t>(tile.count)) << name;
        // Only the first echo is held to the tile; nothing here restricts the last one.
        for (const auto& p : tile.pulses) {
            ASSERT_EQ(TileIndexOf(p.first.x, kTileOrigin[0]), column) << name << " first x " << p.first.x;
            ASSERT_EQ(TileIndexOf(p.first.y, kTileOrigin[1]), row) << name << " first y " << p.first.y;
        }
        total += tile.count;
    }
    const std::set<std::string> expected = {"010_020.bin", "011_020.bin", "012_020.bin",
                                            "010_021.bin", "011_021.bin", "012_021.bin"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(total, summary_.pulses);
    // The density asked for, less the few pulses whose first echo lands beyond the area.
    EXPECT_NEAR(static_cast<double>(total) / 60000.0, 1.5, 0.01);
}

TEST_F(GeneratedSample, PulsesCoverEveryEchoSelectionCase) {
    std::map<EchoCase, std::int64_t> counts;
    std::int64_t pulses = 0;
    std::int64_t multi = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TileFolder())) {
        for (const auto& p : ReadTile(entry.path()).pulses) {
            ++counts[EchoCaseOf(p.first.range, p.last.range)];
            ++pulses;
            // Equal first and last ranges count as a single echo.
            if (p.first.range != p.last.range) ++multi;
        }
    }
    // A case that did not occur reads as 0 from the map and fails under its name. The enum value
    // indexes kEchoCaseNames, so the names must stay in enum order.
    for (EchoCase c : {EchoCase::FarBefore, EchoCase::LateFirst, EchoCase::Near, EchoCase::Separate, EchoCase::FarAfter}) {
        EXPECT_GT(counts[c], 0) << kEchoCaseNames[static_cast<std::size_t>(c)];
    }
    // Faults stay rare; the bulk are single or near echoes and true separate echoes.
    EXPECT_LT(counts[EchoCase::FarBefore] + counts[EchoCase::LateFirst] + counts[EchoCase::FarAfter], pulses / 200);
    // The fault bound above uses integer division: 90000 pulses allow at most 449 faulty ones. The
    // casts here keep the share from being truncated to 0.
    const double multi_share = static_cast<double>(multi) / static_cast<double>(pulses);
    EXPECT_GT(multi_share, 0.25);
    EXPECT_LT(multi_share, 0.60);
}

TEST_F(GeneratedSample, TerrainGridCoversTheTilesAndEveryEcho) {
    const auto header = testing::ReadHeader(Root() / "dtm/sample.hdr");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->raster, "sample.bin");
    EXPECT_EQ(header->extra, -9999.0);
    EXPECT_EQ(header->cell_size, 1.0);
    const std::string raster = kuvo3::testing::ReadFile(Root() / "dtm/sample.bin");
    // The raster is bare 4-byte cells, so its size must be exactly 4 x columns x rows. Starting
    // with 4.0 forms the product in double.
    ASSERT_EQ(raster.size(), static_cast<std::size_t>(4.0 * header->ncols * header->nrows));

    // The cell lookup of the system, with both indices checked against the grid.
    auto inside = [&](double x, double y) {
        // Columns round to the nearest cell, so x_origin is the middle of column 0, while rows
        // take the ceiling, written as a negated floor. With 1 m cells, y 0.5 above y_origin gives
        // -floor(-0.5) = 1 and y 0.5 below gives -floor(0.5) = 0; rows count northwards.
        const double c = std::nearbyint((x - header->x_origin) / header->cell_size);
        const double r = -std::floor((header->y_origin - y) / header->cell_size);
        return c >= 0 && c <= header->ncols - 1 && r >= 0 && r <= header->nrows - 1;
    };
    // The area is 2515000..2515300 x 6857000..6857200; the grid reaches 20 m beyond it.
    for (double x : {2514980.0, 2515150.0, 2515319.99}) {
        for (double y : {6856980.01, 6857100.0, 6857220.0}) EXPECT_TRUE(inside(x, y)) << x << " " << y;
    }
    float lowest = 1e9f;
    float highest = -1e9f;
    for (std::size_t i = 0; i + 4 <= raster.size(); i += 4) {
        float v;
        // Copying the bytes avoids reading a float through a char pointer, which could break
        // alignment and aliasing rules. The cells are taken in the host's byte order.
        std::memcpy(&v, raster.data() + i, 4);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // The lower bound also rules out cells holding the header's -9999.
    EXPECT_GT(lowest, 100.0f);
    EXPECT_LT(highest, 200.0f);

    // Every echo that the selection can look up lies on the grid.
    for (const auto& entry : std::filesystem::directory_iterator(TileFolder())) {
        for (const auto& p : ReadTile(entry.path()).pulses) {
            ASSERT_TRUE(inside(p.last.x, p.last.y)) << p.last.x << " " << p.last.y;
            ASSERT_TRUE(inside(p.first.x, p.first.y)) << p.first.x << " " << p.first.y;
        }
    }
}

struct PlotLine {
    std::int32_t number;
    double x;
    double y;
};

// The checks are EXPECTs because ASSERT cannot be used in a function that returns a value. A line
// without three fields is reported and skipped, so the caller gets fewer plots and its size check
// fails as well.
std::vector<PlotLine> ReadPlots(const std::filesystem::path& path) {
    std::vector<PlotLine> plots;
    const auto lines = CrLfLines(path);
    EXPECT_TRUE(lines) << "every line must end in CR LF";
    if (!lines) return plots;
    for (const auto& line : *lines) {
        const auto f = Fields(line);
        EXPECT_EQ(f.size(), 3u) << line;
        if (f.size() != 3) continue;
        // Two decimals for X and Y.
        EXPECT_EQ(f[1].size() - f[1].find('.'), 3u) << line;
        // 2515012.34 has 10 characters with the point at index 7, and 10 - 7 = 3: the point and
        // two decimals.
        EXPECT_EQ(f[2].size() - f[2].find('.'), 3u) << line;
        plots.push_back({std::stoi(f[0]), std::stod(f[1]), std::stod(f[2])});
    }
    return plots;
}

TEST_F(GeneratedSample, PlotsLieInsideTheirTilesWithOneNumberRepeated) {
    const auto plots = ReadPlots(Root() / "data/kuvo3_alat.txt");
    ASSERT_EQ(plots.size(), 18u);

    std::map<std::int32_t, std::vector<PlotLine>> by_number;
    std::map<std::pair<std::int32_t, std::int32_t>, int> per_tile;
    std::vector<std::int32_t> tile_order;
    for (const auto& p : plots) {
        by_number[p.number].push_back(p);
        const std::int32_t column = TileIndexOf(p.x, kTileOrigin[0]);
        const std::int32_t row = TileIndexOf(p.y, kTileOrigin[1]);
        ++per_tile[{column, row}];
        // Row first, then column: tile 011_020 becomes 20011. Sorted numbers would mean plots
        // listed tile by tile, which the test refuses below.
        tile_order.push_back(row * 1000 + column);
        EXPECT_TRUE(column >= 10 && column <= 12 && row >= 20 && row <= 21) << p.number;
        const double west = p.x - (kTileOrigin[0] + 100.0 * column);
        const double south = p.y - (kTileOrigin[1] + 100.0 * row);
        // The nearest of the four tile sides must be more than the plot radius of 11.28 m away, so
        // the plot's whole circle lies in one tile.
        EXPECT_GT(std::min({west, south, 100.0 - west, 100.0 - south}), 11.28) << "plot " << p.number;
        EXPECT_GE(p.number, 1);
        EXPECT_LE(p.number, 224);
    }
    int repeated = 0;
    // The 18 lines must carry 17 different numbers, one of them twice at two positions. A plot
    // number is therefore no unique key, and the truth test pairs its rows by position.
    for (const auto& [number, lines] : by_number) {
        if (lines.size() == 1) continue;
        ++repeated;
        ASSERT_EQ(lines.size(), 2u) << number;
        EXPECT_TRUE(lines[0].x != lines[1].x || lines[0].y != lines[1].y) << number;
        EXPECT_EQ(number, summary_.repeated_plot_number);
    }
    EXPECT_EQ(repeated, 1);
    EXPECT_FALSE(std::is_sorted(tile_order.begin(), tile_order.end()));
    EXPECT_TRUE(std::any_of(per_tile.begin(), per_tile.end(), [](const auto& t) { return t.second >= 2; }));
}

TEST_F(GeneratedSample, TruthAgreesWithTheTreesWithinEachPlot) {
    const auto plots = ReadPlots(Root() / "data/kuvo3_alat.txt");
    const auto truth = CrLfLines(Root() / "truth/plots_truth.csv");
    const auto trees = CrLfLines(Root() / "truth/trees.csv");
    ASSERT_TRUE(truth && trees);
    // One header row and then a row per plot line in the same order; this check keeps the index i
    // + 1 below in range.
    ASSERT_EQ(truth->size(), plots.size() + 1);
    ASSERT_GT(trees->size(), 100u);

    struct TreeRow {
        double x, y, h, d;
    };
    std::vector<TreeRow> rows;
    for (std::size_t i = 1; i < trees->size(); ++i) {
        const auto f = Fields((*trees)[i]);
        ASSERT_EQ(f.size(), 8u);
        rows.push_back({std::stod(f[0]), std::stod(f[1]), std::stod(f[4]), std::stod(f[7])});
    }
    std::set<std::string> stand_types;
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const auto f = Fields((*truth)[i + 1]);
        ASSERT_EQ(f.size(), 10u);
        EXPECT_EQ(std::stoi(f[0]), plots[i].number);
        EXPECT_EQ(std::stod(f[1]), plots[i].x);
        EXPECT_EQ(std::stod(f[2]), plots[i].y);
        stand_types.insert(f[3]);
        int count = 0;
        double sum_g = 0;
        double sum_gh = 0;
        for (const auto& t : rows) {
            if (std::hypot(t.x - plots[i].x, t.y - plots[i].y) >= 11.28) continue;
            ++count;
            // Trees of d 10, h 10 and d 20, h 20 give (100 x 10 + 400 x 20) / 500 = 18, where a
            // plain mean gives 15.
            sum_g += t.d * t.d;  // the constant factor of the basal area cancels in the weighting
            sum_gh += t.d * t.d * t.h;
        }
        // The circle covers pi x 11.28 x 11.28 = 399.7 m2, so 20 trees are about 500.3 stems per
        // hectare in the last check of the loop.
        EXPECT_EQ(std::stoi(f[4]), count) << "plot line " << i + 1;
        // Without trees sum_g is 0 and the weighted height would be 0 / 0.
        if (count > 0) {
            EXPECT_NEAR(std::stod(f[5]), sum_gh / sum_g, 0.006) << "plot line " << i + 1;
        }
        // Stems per hectare over the circle's area.
        EXPECT_NEAR(std::stod(f[7]), count / (std::numbers::pi * 11.28 * 11.28 / 10000.0), 0.06) << "plot line " << i + 1;
    }
    EXPECT_GE(stand_types.size(), 2u);
}

TEST(SampleOptionsCheck, RefusesOptionsThatCannotMakeAUsableSet) {
    struct Case {
        const char* what;
        SampleOptions options;
    };
    // The base passes with nothing but a root set, so a case below is refused for the change it
    // makes. CheckOptions returns a value when it refuses and none when it accepts.
    SampleOptions base;
    base.root = "somewhere";
    auto with = [&](auto change) {
        SampleOptions o = base;
        change(o);
        return o;
    };
    // The last two cases concern totals: 1 x 1 x 1 leaves a single plot, and 8 x 8 x 4 = 256 plots
    // go beyond 224.
    const Case cases[] = {
        {"no root", with([](SampleOptions& o) { o.root.clear(); })},
        {"no tiles", with([](SampleOptions& o) { o.tiles_x = 0; })},
        {"no pulses", with([](SampleOptions& o) { o.pulses_per_m2 = 0; })},
        {"zero cell", with([](SampleOptions& o) { o.cell_size = 0; })},
        {"17 plots per tile", with([](SampleOptions& o) { o.plots_per_tile = 17; })},
        {"one plot only", with([](SampleOptions& o) { o.tiles_x = o.tiles_y = o.plots_per_tile = 1; })},
        {"plot numbers beyond 224", with([](SampleOptions& o) { o.tiles_x = o.tiles_y = 8; o.plots_per_tile = 4; })},
    };
    EXPECT_FALSE(CheckOptions(base).has_value());
    for (const auto& c : cases) EXPECT_TRUE(CheckOptions(c.options).has_value()) << c.what;
    const auto large = PresetOptions("large");
    ASSERT_TRUE(large);
    SampleOptions large_rooted = *large;
    large_rooted.root = "somewhere";
    EXPECT_FALSE(CheckOptions(large_rooted).has_value());
}

}  // namespace
}  // namespace kuvo3::sample
