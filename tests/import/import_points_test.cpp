/*
 * Runs the points import in-process on small LAS files and checks the tiles it leaves, both by
 * loading them through LoadTile and by reading their raw bytes. Each fixture test writes its
 * inputs into one temporary folder and imports into another, the root. A points import that
 * succeeds also leaves import.txt there, which binds later imports to the same shift, so the order
 * of imports within a test matters. The dtm and plots imports appear where they meet that record
 * or choose a shift.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/output_lock.h"
#include "import/import_record.h"
#include "import/import_steps.h"
#include "pulses/tile_file.h"
#include "support/las_writer.h"
#include "support/temp_dir.h"

namespace kuvo3::import {
namespace {

using testing::LasBytes;
using testing::LasLayout;
using testing::LasTestPoint;
using testing::TempDir;
using testing::WriteFile;

// Tiles are 100 m squares counted from this corner, so an offset of 350.5, 199.9 lies in column 3,
// row 1, the file 003_001.bin. Expected texts further down spell the two values out, such as
// "shift 2514000,6855000", and must change with them.
constexpr double kX0 = 2514000;
constexpr double kY0 = 6855000;

// Tile names are the column and then the row. An empty name gives the tile folder itself, which
// the count of leftover files relies on.
std::filesystem::path TilePath(const TempDir& root, const char* name) {
    return root / (std::string("data/als2004/repros/bin/") + name);
}

class ImportPointsTest : public ::testing::Test {
protected:
    TempDir root;
    TempDir inputs;

    // The fixed sensor height of 1000 makes ranges easy to work out: an echo at 130.5 has range
    // 869.5. Passing std::nullopt leaves the height to the import.
    Result<PointsSummary> Import(const std::vector<std::string>& names, MapTransform transform = MapTransform::Shift(0, 0),
                                 std::optional<double> sensor = 1000.0) {
        PointsRequest request{root.path(), transform, sensor, {}};
        for (const auto& n : names) request.files.push_back(inputs / n);
        return ImportPoints(request, nullptr);
    }
};

// Of 11 points, five in a.las, five in b.las and one in c.las, four pulses come out: one from
// a.las, two from b.las and one from c.las. The pulse at time 2.0 has returns 1 and 2 of 3, so it
// counts as missing_last, and the one 0.01 m west of the corner as outside_grid.
TEST_F(ImportPointsTest, TwoFilesFillOneTileInFileOrderAndTheLoaderReadsItBack) {
    // Format 1: a two-return pulse, a pulse missing its last return, and a pulse whose
    // first echo lies west of the grid.
    WriteFile(inputs / "a.las", LasBytes({{kX0 + 10.5, kY0 + 20.25, 130.5, 1.0, 1, 1, 2},
                                          {kX0 + 10.75, kY0 + 20.5, 110.25, 1.0, 1, 2, 2},
                                          {kX0 + 30, kY0 + 30, 120, 2.0, 1, 1, 3},
                                          {kX0 + 30, kY0 + 30, 115, 2.0, 1, 2, 3},
                                          {kX0 - 0.01, kY0 + 50, 100, 3.0, 1, 1, 1}},
                                         LasLayout{1}));
    // Format 6 (LAS 1.4): a four-return pulse in the same tile and a single return in
    // tile 003_001. Format 3 with extra bytes: one more pulse in the first tile.
    WriteFile(inputs / "b.las", LasBytes({{kX0 + 99.99, kY0 + 0.0, 140, 5.0, 2, 1, 4},
                                          {kX0 + 99.5, kY0 + 0.5, 130, 5.0, 2, 2, 4},
                                          {kX0 + 99.0, kY0 + 1.0, 120, 5.0, 2, 3, 4},
                                          {kX0 + 98.5, kY0 + 1.5, 105, 5.0, 2, 4, 4},
                                          {kX0 + 350.5, kY0 + 199.9, 99, 6.0, 2, 1, 1}},
                                         LasLayout{6}));
    WriteFile(inputs / "c.las", LasBytes({{kX0 + 1, kY0 + 99.99, 101, 9.0, 3, 1, 1}}, LasLayout{3, 4}));

    const auto summary = Import({"a.las", "b.las", "c.las"});
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_EQ(summary->points_read, 11U);
    EXPECT_EQ(summary->pulses_written, 4U);
    EXPECT_EQ(summary->drops.missing_last, 1U);
    EXPECT_EQ(summary->drops.outside_grid, 1U);
    EXPECT_EQ(summary->drops.missing_first + summary->drops.inconsistent, 0U);
    EXPECT_EQ(summary->tiles, 2U);

    RawPulses loaded;
    const auto count = LoadTile(TilePath(root, "000_000.bin"), loaded);
    ASSERT_TRUE(count.ok()) << count.error();
    ASSERT_EQ(*count, 3);
    // a.las's pulse, then b.las's, then c.las's; elevations raised by 0.18 at load.
    EXPECT_NEAR(loaded[0].first_x, kX0 + 10.5, 1e-6);
    EXPECT_NEAR(loaded[0].last_y, kY0 + 20.5, 1e-6);
    // The stored height is a float that the loader raises in double and rounds back to float. The
    // expected value takes the same steps, since the comparison is exact and adding 0.18 in float
    // could round differently.
    EXPECT_EQ(loaded[0].first_z, static_cast<float>(static_cast<double>(130.5f) + 0.18));
    EXPECT_EQ(loaded[0].last_z, static_cast<float>(static_cast<double>(110.25f) + 0.18));
    // Ranges come from the height before the 0.18 is added: 1000 - 130.5 = 869.5, which a float
    // holds exactly.
    EXPECT_EQ(loaded[0].first_range, 1000.0f - 130.5f);
    EXPECT_NEAR(loaded[1].first_x, kX0 + 99.99, 1e-6);
    EXPECT_NEAR(loaded[1].last_x, kX0 + 98.5, 1e-6);
    // First and last are the first and fourth of the four returns, at heights 140 and 105, so
    // their ranges are 860 and 895.
    EXPECT_NEAR(loaded[1].last_range - loaded[1].first_range, 35.0, 0.01);
    EXPECT_NEAR(loaded[2].first_y, kY0 + 99.99, 1e-6);
    EXPECT_EQ(loaded[2].first_z, static_cast<float>(static_cast<double>(101.0f) + 0.18));

    RawPulses other;
    const auto other_count = LoadTile(TilePath(root, "003_001.bin"), other);
    ASSERT_TRUE(other_count.ok()) << other_count.error();
    EXPECT_EQ(*other_count, 1);

    // The bytes no field uses are zero, and nothing follows the last record.
    const std::string bytes = testing::ReadFile(TilePath(root, "000_000.bin"));
    // Four bytes stand before the records and each record takes 100, so three pulses make 304
    // bytes.
    ASSERT_EQ(bytes.size(), 4U + 3 * 100);
    for (std::size_t r = 0; r < 3; ++r) {
        const std::size_t base = 4 + 100 * r;
        for (std::size_t i = 0; i < 44; ++i) EXPECT_EQ(bytes[base + i], 0) << "record " << r << " byte " << i;
        for (std::size_t i : {64U, 65U, 66U, 67U, 92U, 93U, 94U, 95U}) EXPECT_EQ(bytes[base + i], 0) << "byte " << i;
    }
    EXPECT_EQ(testing::ReadFile(root / "import.txt"), "shift 0,0\r\n");
    // No temporary file is left beside the tiles.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(TilePath(root, ""))) ++files;
    EXPECT_EQ(files, 2U);
}

// The lock is held by this same process, so the refusal has to name getpid(). An import that
// waited instead would hang the test, as the reader is released only when its block ends.
TEST_F(ImportPointsTest, AnImportWaitsForNoReaderOfTheTilesButRefusesNamingIt) {
    WriteFile(inputs / "a.las", LasBytes({{kX0 + 10.5, kY0 + 20.25, 130.5, 1.0, 1, 1, 1}}, LasLayout{1}));
    {
        // A Step 3 or a map run reads the root's tiles.
        auto reader = OutputLock::TakeTiles(root.path(), OutputLock::TileUse::Read);
        // `reader` holds the lock for as long as it lives, so it must stay a named variable up to
        // the closing brace.
        ASSERT_TRUE(reader.ok()) << reader.error();
        const auto refused = Import({"a.las"});
        ASSERT_FALSE(refused.ok());
        // rfind with position 0 matches only at the start of the text, so this is a prefix test
        // and leaves what follows the process number open.
        EXPECT_EQ(refused.error().rfind("Cannot import into " + root.path().string() +
                                            ": another run is using its pulse tiles (process " + std::to_string(getpid()),
                                        0),
                  0U)
            << refused.error();
        EXPECT_FALSE(std::filesystem::exists(TilePath(root, "000_000.bin"))) << "nothing written";
    }
    const auto imported = Import({"a.las"});
    ASSERT_TRUE(imported.ok()) << imported.error();
    EXPECT_TRUE(std::filesystem::exists(TilePath(root, "000_000.bin")));
}

// Each case puts its two echoes in different tiles, 0.1 or 0.2 m from the edge, so filing a pulse
// by its last echo would change the coordinates found in each tile.
TEST_F(ImportPointsTest, APulseGoesIntoTheTileOfItsFirstEchoWhereverItsLastEchoLies) {
    // Pulses of two returns whose echoes lie on either side of a tile edge, both ways
    // across the edges between columns and between rows, and across a corner.
    const struct {
        double first_x, first_y, last_x, last_y;
        const char* tile;  // where the first echo lies
    } cases[] = {
        {99.8, 50, 100.2, 50, "000_000"},      {100.2, 60, 99.8, 60, "001_000"},
        {30, 99.9, 30, 100.1, "000_000"},      {40, 100.1, 40, 99.9, "000_001"},
        {99.9, 99.9, 100.1, 100.1, "000_000"}, {100.1, 100.1, 99.9, 99.9, "001_001"},
        {100.1, 99.9, 99.9, 100.1, "001_000"}, {99.9, 100.1, 100.1, 99.9, "000_001"},
    };
    std::vector<LasTestPoint> points;
    double time = 1.0;
    for (const auto& c : cases) {
        points.push_back({kX0 + c.first_x, kY0 + c.first_y, 130, time, 1, 1, 2});
        points.push_back({kX0 + c.last_x, kY0 + c.last_y, 110, time, 1, 2, 2});
        time += 1.0;
    }
    WriteFile(inputs / "edges.las", LasBytes(points, LasLayout{1}));
    const auto summary = Import({"edges.las"});
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_EQ(summary->pulses_written, std::size(cases));
    // 000_000 gets cases 0, 2 and 4, 001_000 gets 1 and 6, 000_001 gets 3 and 7, and 001_001 gets
    // 5, eight in all.
    EXPECT_EQ(summary->tiles, 4U);

    for (const char* tile : {"000_000", "001_000", "000_001", "001_001"}) {
        RawPulses loaded;
        const auto count = LoadTile(TilePath(root, (std::string(tile) + ".bin").c_str()), loaded);
        ASSERT_TRUE(count.ok()) << tile << ": " << count.error();
        // The cases of this tile, in the order they were read.
        std::vector<std::size_t> expected;
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            if (std::string(cases[k].tile) == tile) expected.push_back(k);
        }
        ASSERT_EQ(loaded.size(), expected.size()) << tile;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& c = cases[expected[i]];
            EXPECT_NEAR(loaded[i].first_x, kX0 + c.first_x, 1e-6) << tile << " pulse " << i;
            EXPECT_NEAR(loaded[i].first_y, kY0 + c.first_y, 1e-6) << tile << " pulse " << i;
            // The last echo keeps its true position even outside the tile: case 0 is in 000_000
            // with its last echo at x 100.2.
            EXPECT_NEAR(loaded[i].last_x, kX0 + c.last_x, 1e-6) << tile << " pulse " << i;
            EXPECT_NEAR(loaded[i].last_y, kY0 + c.last_y, 1e-6) << tile << " pulse " << i;
        }
    }
}

// The highest point, 80, lies in tile 004_004, yet it sets the sensor to 1080 for the pulse in
// 001_001 too, whose first echo at 50 gets range 1030. The maximum is taken over the whole input,
// not tile by tile.
TEST_F(ImportPointsTest, TheShiftMovesEveryEchoAndTheSensorDefaultsToTheHighestPointPlus1000) {
    WriteFile(inputs / "local.las", LasBytes({{150.25, 120.5, 50, 1.0, 1, 1, 2},
                                              {151.25, 121.5, 20, 1.0, 1, 2, 2},
                                              {400, 400, 80, 2.0, 1, 1, 1}},
                                             LasLayout{1}));
    const auto summary = Import({"local.las"}, MapTransform::Shift(kX0, kY0), std::nullopt);
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_EQ(summary->sensor_height, 1080.0);
    RawPulses loaded;
    ASSERT_TRUE(LoadTile(TilePath(root, "001_001.bin"), loaded).ok());
    EXPECT_EQ(loaded[0].first_x, kX0 + 150.25);
    EXPECT_EQ(loaded[0].first_y, kY0 + 120.5);
    EXPECT_EQ(loaded[0].last_x, kX0 + 151.25);
    EXPECT_EQ(loaded[0].first_range, 1030.0f);
    EXPECT_EQ(testing::ReadFile(root / "import.txt"), "shift 2514000,6855000\r\n");

    // Another shift for the same root would not line up with what is there: every command refuses it.
    const MapTransform other = MapTransform::Shift(kX0 + 1000, kY0);
    WriteFile(inputs / "plots.csv", "id,x,y\n1,150,120\n");
    // Building the list runs the three commands in turn, against a root whose record is already
    // there. Each gives a shift 1000 m further east, 2515000 in place of 2514000.
    const std::vector<std::pair<const char*, std::string>> refusals = {
        {"points", Import({"local.las"}, other).error()},
        {"dtm", ImportDtm(DtmRequest{root.path(), other, "g.hdr", 1.0, std::nullopt, {inputs / "local.las"}}, nullptr).error()},
        {"plots", ImportPlots(PlotsRequest{root.path(), other, {}, inputs / "plots.csv"}).error()},
    };
    for (const auto& [command, error] : refusals) {
        EXPECT_NE(error.find("import.txt records \"shift 2514000,6855000\""), std::string::npos) << command << ": " << error;
        EXPECT_NE(error.find("\"shift 2515000,6855000\""), std::string::npos) << command << ": " << error;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "g.hdr"));
    EXPECT_FALSE(std::filesystem::exists(root / "data/kuvo3_alat.txt"));
    EXPECT_EQ(testing::ReadFile(root / "import.txt"), "shift 2514000,6855000\r\n");
}

TEST_F(ImportPointsTest, AFileOutsideTheGridIsRefusedWithTheShiftThatBringsItIn) {
    WriteFile(inputs / "far.las", LasBytes({{884000.5, 628000.5, 50, 1.0, 1, 1, 1},
                                            {885200.0, 629100.0, 50, 2.0, 1, 1, 1}},
                                           LasLayout{1}));
    // The message gives the extent after the shift of 22,-40 is applied. Its south edge, 627960.5,
    // needs 6228000 more, since 6227000 would put it at 6854960.5, south of the grid. The advice
    // adds these whole kilometres to the given shift, so 22 becomes 1630022 and -40 becomes
    // 6227960.
    const auto summary = Import({"far.las"}, MapTransform::Shift(22, -40));
    ASSERT_FALSE(summary.ok());
    EXPECT_NE(summary.error().find("far.las lies at X 884022.50 to 885222.00, Y 627960.50 to 629060.00"),
              std::string::npos)
        << summary.error();
    // 1630000 more east and 6228000 more north: the west and south edges land in the first kilometre.
    EXPECT_NE(summary.error().find("--shift 1630022,6227960 would bring it in"), std::string::npos) << summary.error();
    EXPECT_FALSE(std::filesystem::exists(root / "data"));
    EXPECT_FALSE(std::filesystem::exists(root / "import.txt"));
}

TEST_F(ImportPointsTest, WithNoShiftGivenFilesOutsideTheGridTakeTheShiftThatBringsThemInAndLaterImportsToo) {
    WriteFile(inputs / "far.las", LasBytes({{884000.5, 628000.5, 50, 1.0, 1, 1, 1},
                                            {885200.0, 629100.0, 50, 2.0, 1, 1, 1}},
                                           LasLayout{1}));
    PointsRequest request{root.path(), MapTransform::Shift(0, 0), 1000.0, {inputs / "far.las"}};
    // With this set, files outside the grid are given a whole-kilometre shift instead of being
    // refused: 884000.5 + 1630000 = 2514000.5 and 628000.5 + 6227000 = 6855000.5.
    request.choose_shift = true;
    const auto summary = ImportPoints(request, nullptr);
    ASSERT_TRUE(summary.ok()) << summary.error();
    ASSERT_TRUE(summary->chosen_shift.has_value());
    EXPECT_EQ(summary->chosen_shift->Describe(), "shift 1630000,6227000");
    // The first point lands at 2514000.5, 6855000.5: the grid's first tile.
    EXPECT_TRUE(std::filesystem::exists(TilePath(root, "000_000.bin")));
    EXPECT_EQ(testing::ReadFile(root / "import.txt"), "shift 1630000,6227000\r\n");
    const auto recorded = ReadRecordedTransform(root.path());
    ASSERT_TRUE(recorded.ok() && recorded->has_value());
    EXPECT_EQ((*recorded)->Describe(), "shift 1630000,6227000");

    // Plots already in the grid keep no shift of their own; plots outside take theirs.
    TempDir other;
    WriteFile(inputs / "plots.csv", "id,x,y\n1,884100,628100\n2,884300,628250\n");
    // A second root is used because the first already records a shift. The closing true asks for a
    // shift to be chosen: x 884100 becomes 2514100 and y 628100 becomes 6855100, by the same
    // 1630000,6227000.
    PlotsRequest plots{other.path(), MapTransform::Shift(0, 0), {}, inputs / "plots.csv", true};
    const auto placed = ImportPlots(plots);
    ASSERT_TRUE(placed.ok()) << placed.error();
    ASSERT_TRUE(placed->chosen_shift.has_value());
    EXPECT_EQ(testing::ReadFile(other / "data/kuvo3_alat.txt"), "1,2514100,6855100\r\n2,2514300,6855250\r\n");
}

TEST(ImportRecordTest, ARecordThatIsNoTransformIsRefusedNamingIt) {
    TempDir root;
    // A root without import.txt is no failure: the result is ok and holds an empty optional.
    EXPECT_FALSE(ReadRecordedTransform(root.path())->has_value());
    WriteFile(root / "import.txt", "shift 10,-20.5\r\n");
    EXPECT_EQ((*ReadRecordedTransform(root.path()))->Describe(), "shift 10,-20.5");
    WriteFile(root / "import.txt", "moved a bit\r\n");
    const auto refused = ReadRecordedTransform(root.path());
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("import.txt records \"moved a bit\", not a shift or reprojection"), std::string::npos)
        << refused.error();
}

}  // namespace
}  // namespace kuvo3::import
