/*
 * Checks the import of a terrain model, from a raster or from ground points, by reading the result
 * back the way the estimation side does. A test writes its input to a temporary folder, describes
 * the job in a DtmRequest and runs ImportDtm. On success the written header is loaded with
 * LoadZmodel, and the heights are checked through ZmodelHeight or in the grid itself; on refusal
 * the error text is checked, and usually that no model was left behind. The last test calls the
 * gap filling, FillFromNeighbours, directly on small grids.
 */
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "import/import_steps.h"
#include "import/terrain_grid.h"
#include "support/child_run.h"
#include "support/las_writer.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "terrain/load_zmodel.h"
#include "terrain/zmodel_height.h"

namespace kuvo3::import {
namespace {

using testing::RecordingUi;
using testing::TempDir;

// WriteGeoTiff declares this value as nodata, so a cell holding it counts as missing on import.
constexpr float kNoData = -9999.0f;
constexpr double kCell = 2.0;

// A loaded model stands 0.18 above the imported heights. The value is rounded to float, raised in
// double and rounded again; these steps must match the loader's, because most tests compare the
// result exactly.
float Raised(double v) { return static_cast<float>(static_cast<double>(static_cast<float>(v)) + 0.18); }

// A north-up GeoTIFF of `rows` x `cols` cells of `cell` whose north-west corner is (west, north).
void WriteGeoTiff(const std::filesystem::path& path, double west, double north, int cols, int rows,
                  const std::vector<float>& values, double cell = kCell, const char* system = nullptr) {
    // The drivers must be registered before one can be looked up by name; repeated calls do no
    // harm.
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    // In a helper, a failed ASSERT returns from the helper only; the calling test carries on.
    ASSERT_NE(driver, nullptr);
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), cols, rows, 1, GDT_Float32, nullptr);
    ASSERT_NE(ds, nullptr);
    // GDAL's order: west edge, cell width, rotation, north edge, rotation, cell height. The height
    // is negative because rows run from north to south.
    double gt[6] = {west, cell, 0, north, 0, -cell};
    GDALSetGeoTransform(ds, gt);
    // Without a system the file records none, and the import has nothing to compare with the
    // survey's.
    if (system != nullptr) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        char* wkt = nullptr;
        OSRSetFromUserInput(srs, system);
        OSRExportToWkt(srs, &wkt);
        GDALSetProjection(ds, wkt);
        // OSRExportToWkt allocates the text and leaves it to the caller, who must release it with
        // CPLFree.
        CPLFree(wkt);
        OSRDestroySpatialReference(srs);
    }
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALSetRasterNoDataValue(band, kNoData);
    // GDALRasterIO takes a pointer to non-const data even when it writes, hence the copy.
    std::vector<float> copy = values;
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, cols, rows, copy.data(), cols, rows, GDT_Float32, 0, 0), CE_None);
    // Closing flushes the raster to disk. The import opens the file by its path, so this has to
    // happen before the helper returns.
    GDALClose(ds);
}

TerrainModel Load(const std::filesystem::path& header, const std::filesystem::path& root) {
    TerrainModel model;
    RecordingUi ui;
    LoadZmodel(header, root, model, ui);
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. The
    // loader's first message, if there is one, explains the failure.
    EXPECT_TRUE(model.loaded()) << (ui.Messages().empty() ? "" : ui.Messages().front());
    return model;
}

TEST(TerrainImportTest, AGeoTiffCellByCellThroughTheTerrainLookup) {
    TempDir root;
    constexpr int kCols = 5;
    constexpr int kRows = 4;
    const double west = 100.0;   // local coordinates, shifted into the grid on import
    const double north = 300.0;
    std::vector<float> values;
    for (int i = 0; i < kRows; ++i) {
        // Each cell gets its own value, 10 apart by row and 1 by column, so a swapped axis or a
        // flipped row order shows. The added 0.125 is exact in float.
        for (int j = 0; j < kCols; ++j) values.push_back(static_cast<float>(150.0 + 10.0 * i + j + 0.125));
    }
    values[0] = kNoData;  // the north-west cell: filled from its three neighbours
    WriteGeoTiff(root / "in.tif", west, north, kCols, kRows, values);

    const double dx = 2514000;
    const double dy = 6855000;
    DtmRequest request{root.path(), MapTransform::Shift(dx, dy), "dtm/model.hdr", std::nullopt, root / "in.tif", {}};
    const auto summary = ImportDtm(request, nullptr);
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_EQ(summary->cells_observed, 19U);
    EXPECT_EQ(summary->cells_filled, 1U);
    // The header's origin is not a corner of the raster. X is the centre of the west column, 100 +
    // 1 + 2514000; Y is the top edge of the south row: the raster ends at 300 - 4 * 2 = 292, and
    // one cell above that is 294.
    EXPECT_EQ(testing::ReadFile(root / "dtm/model.hdr"), "5\r\n4\r\n2514101\r\n6855294\r\n2\r\n-9999\r\nmodel.bin\r\n");

    const TerrainModel model = Load(root / "dtm/model.hdr", root.path());
    RecordingUi ui;
    // The three neighbours are 151.125, 160.125 and 161.125, with a mean of about 157.458. The sum
    // is taken in double and rounded to float once, to agree exactly with the import.
    const float filled = static_cast<float>(
        (static_cast<double>(values[1]) + static_cast<double>(values[kCols]) + static_cast<double>(values[kCols + 1])) / 3);
    for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < kCols; ++j) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            const float want = Raised(i == 0 && j == 0 ? filled : values[static_cast<std::size_t>(i * kCols + j)]);
            const double left = west + j * kCell + dx;
            // Row 0 is the northernmost, so the top edge falls by one cell with each row.
            const double top = north - i * kCell + dy;
            // The centre, the top edge (which the cell owns) and just inside the other corners.
            EXPECT_EQ(ZmodelHeight(model, left + 1.0, top - 1.0, ui), want);
            EXPECT_EQ(ZmodelHeight(model, left + 1.0, top, ui), want);
            EXPECT_EQ(ZmodelHeight(model, left + 0.01, top - 1.99, ui), want);
            EXPECT_EQ(ZmodelHeight(model, left + 1.99, top - 0.01, ui), want);
        }
    }
    EXPECT_TRUE(ui.Messages().empty());
    // Beyond the raster is beyond the model.
    ZmodelHeight(model, west + dx + 1.0, north + dy + 0.01, ui);
    // This point lies exactly on the south edge. A cell owns its top edge and not its bottom one,
    // so the point already belongs to the row below the model and gives the second message.
    ZmodelHeight(model, west + dx + 1.0, north - kRows * kCell + dy, ui);
    EXPECT_EQ(ui.Messages().size(), 2U);
}

TEST(TerrainImportTest, TheRastersCoordinateSystemIsRecordedAndMustAgreeWithTheSurveys) {
    TempDir root;
    WriteGeoTiff(root / "in.tif", 2514000, 6855030, 4, 3, std::vector<float>(12, 100.0f), kCell, "EPSG:3067");
    DtmRequest request{root.path(), MapTransform::Shift(0, 0), "m.hdr", std::nullopt, root / "in.tif", {}};
    // The first import into a folder sets its record: the shift and the raster's coordinate
    // system.
    ASSERT_TRUE(ImportDtm(request, nullptr).ok());
    const std::string record = testing::ReadFile(root / "import.txt");
    EXPECT_TRUE(record.starts_with("shift 0,0\r\ncrs PROJCS[\"ETRS89 / TM35FIN(E,N)\"")) << record;
    // Another system given, or recorded, is refused, and nothing is replaced.
    TempDir fresh;
    // A new folder without a record, so the refusal can only come from the system set on the
    // request.
    DtmRequest given{fresh.path(), MapTransform::Shift(0, 0), "n.hdr", std::nullopt, root / "in.tif", {}};
    given.transform.SetSurveySystem("EPSG:2393");
    const auto refused = ImportDtm(given, nullptr);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("in.tif records another coordinate system than the survey's \"EPSG:2393\""),
              std::string::npos)
        << refused.error();
    EXPECT_FALSE(std::filesystem::exists(fresh / "n.hdr"));
    WriteGeoTiff(root / "kkj.tif", 2514000, 6855030, 4, 3, std::vector<float>(12, 100.0f), kCell, "EPSG:2393");
    // Here the request names no system; the clash is with the one recorded in the folder by the
    // first import.
    DtmRequest other{root.path(), MapTransform::Shift(0, 0), "k.hdr", std::nullopt, root / "kkj.tif", {}};
    const auto later = ImportDtm(other, nullptr);
    ASSERT_FALSE(later.ok());
    EXPECT_NE(later.error().find("records the coordinate system"), std::string::npos) << later.error();
    // The refused import must leave the record as it was, byte for byte.
    EXPECT_EQ(testing::ReadFile(root / "import.txt"), record);
}

TEST(TerrainImportTest, ARasterItCannotPlaceIsRefused) {
    TempDir root;
    WriteGeoTiff(root / "in.tif", 100, 300, 3, 3, std::vector<float>(9, 1.0f));
    struct Case {
        const char* what;
        MapTransform transform;
        std::optional<double> cell;
        const char* reason;
    };
    // The text names the source system and then the target. Reproject can fail, so its result is
    // checked before the cases use it.
    const auto reproject = MapTransform::Reproject("EPSG:3067:EPSG:2392");
    ASSERT_TRUE(reproject.ok()) << reproject.error();
    // Each case fails for one reason: local coordinates left unshifted, a right shift with a cell
    // size of 1 m for a raster of 2 m, and a reprojection of coordinates that end up outside the
    // grid.
    for (const Case& c : {Case{"outside", MapTransform::Shift(0, 0), std::nullopt, "--shift 2514000,6855000"},
                          Case{"other cell", MapTransform::Shift(2514000, 6855000), 1.0, "not the 1 m"},
                          Case{"reprojected outside", *reproject, std::nullopt, "outside the tile grid"}}) {
        SCOPED_TRACE(c.what);
        DtmRequest request{root.path(), c.transform, "m.hdr", c.cell, root / "in.tif", {}};
        const auto summary = ImportDtm(request, nullptr);
        ASSERT_FALSE(summary.ok());
        EXPECT_NE(summary.error().find(c.reason), std::string::npos) << summary.error();
        EXPECT_FALSE(std::filesystem::exists(root / "m.hdr"));
    }
}

TEST(TerrainImportTest, AReprojectedRasterIsWarpedIntoTheGrid) {
    // 0.04 by 0.02 degrees at 24.3 E, 61.92 N, a constant 100 m: in the Finnish grid
    // coordinates (zone 2) that lies inside the tile grid.
    TempDir root;
    constexpr int kCols = 40;
    constexpr int kRows = 20;
    // The cells are 0.001 degrees, so 40 by 20 of them make the 0.04 by 0.02 degrees. With one
    // height everywhere, the result does not depend on how the warp weighs its samples.
    WriteGeoTiff(root / "lonlat.tif", 24.30, 61.92, kCols, kRows, std::vector<float>(kCols * kRows, 100.0f), 0.001);
    const auto reproject = MapTransform::Reproject("EPSG:4326:EPSG:2392");
    ASSERT_TRUE(reproject.ok()) << reproject.error();
    DtmRequest request{root.path(), *reproject, "w.hdr", std::nullopt, root / "lonlat.tif", {}};
    const auto summary = ImportDtm(request, nullptr);
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_GT(summary->cells_observed, 0U);
    const TerrainModel model = Load(root / "w.hdr", root.path());
    ASSERT_TRUE(model.loaded());
    // Every cell holds the constant (the corners beyond the source filled from it).
    for (float v : model.grid.cells) ASSERT_EQ(v, Raised(100.0));
    // The model covers the source's corners as PROJ places them, give or take a cell.
    std::array<double, 4> x = {24.30, 24.34, 24.30, 24.34};
    // The corners in the order south-west, south-east, north-west, north-east; 61.90 is the north
    // edge less 20 rows of 0.001.
    std::array<double, 4> y = {61.90, 61.90, 61.92, 61.92};
    // Apply works in place: from here on x and y hold grid metres and no longer degrees.
    reproject->Apply(x, y);
    const TerrainHeader& h = model.header;
    // Gets the edges back from the header's origin, which is half a cell east of the west edge and
    // a whole cell north of the south edge.
    const double west = h.x_origin - 0.5 * h.cell_size;
    const double south = h.y_origin - h.cell_size;
    const double slack = 2 * h.cell_size;
    // The reprojected outline is slightly tilted, so its extent is the least and greatest over all
    // four corners.
    EXPECT_NEAR(west, *std::min_element(x.begin(), x.end()), slack);
    EXPECT_NEAR(west + h.ncols * h.cell_size, *std::max_element(x.begin(), x.end()), slack);
    EXPECT_NEAR(south, *std::min_element(y.begin(), y.end()), slack);
    EXPECT_NEAR(south + h.nrows * h.cell_size, *std::max_element(y.begin(), y.end()), slack);
    // The model's cells must not be coarser than the longer side of a source cell.
    EXPECT_LT(h.cell_size, 112.0);  // a source cell is about 52 m by 111 m
    EXPECT_GT(x[0], 2514000.0);
    EXPECT_GT(y[0], 6855000.0);
}

TEST(TerrainImportTest, GroundPointsOnAPlaneGiveThePlaneAtEveryCellCentre) {
    TempDir root;
    // Interpolating linearly within a triangle reproduces a plane, so the expected height is known
    // at each centre inside the points.
    const auto plane = [](double x, double y) { return 100.0 + 0.5 * x + 0.25 * y; };
    std::vector<testing::LasTestPoint> points;
    double time = 0;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            const double x = 0.5 + 5.0 * j;
            const double y = 0.5 + 5.0 * i;
            // Shares its position and time with the ground point below but lies 20 m higher and
            // has class 1. If the import took it in, the heights would leave the plane.
            points.push_back({x, y, plane(x, y) + 20, time += 1, 1, 1, 2, 1});  // not ground
            points.push_back({x, y, plane(x, y), time, 1, 2, 2, 2});
        }
    }
    testing::WriteFile(root / "ground.las", testing::LasBytes(points, testing::LasLayout{1, 0, 0.001}));
    // The cell size must be given here, because points have none of their own as a raster does.
    DtmRequest request{root.path(), MapTransform::Shift(2514000, 6855000), "g.hdr", kCell, std::nullopt,
                       {root / "ground.las"}};
    const auto summary = ImportDtm(request, nullptr);
    ASSERT_TRUE(summary.ok()) << summary.error();
    // Of the 800 points in the file only those of class 2, the LAS class for ground, count: 20 x
    // 20.
    EXPECT_EQ(summary->ground_points, 400U);
    // The tile (0..100 m) and one cell beyond it on every side: 52 x 52 cells of 2 m. The
    // centres 1, 3, ..., 95 lie inside the points' triangles (0.5 to 95.5), the rest are filled.
    EXPECT_EQ(summary->ncols, 52);
    EXPECT_EQ(summary->nrows, 52);
    EXPECT_EQ(summary->cells_observed, 48U * 48U);
    EXPECT_EQ(summary->cells_filled, 52U * 52U - 48U * 48U);

    const TerrainModel model = Load(root / "g.hdr", root.path());
    RecordingUi ui;
    // Starts at 1 to pass over the extra cell around the tile: cell 1 has its centre at -2 + 2 *
    // 1.5 = 1, cell 48 at 95. Filled cells are left out, since a mean of neighbours need not lie
    // on the plane.
    for (int r = 1; r <= 48; ++r) {
        for (int c = 1; c <= 48; ++c) {
            const double x = -2.0 + kCell * (c + 0.5);
            const double y = -2.0 + kCell * (r + 0.5);
            ASSERT_NEAR(ZmodelHeight(model, x + 2514000, y + 6855000, ui), plane(x, y) + 0.18, 2e-4)
                << "cell " << c << "," << r;
        }
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST(TerrainImportTest, CellsThatCannotBeHeightsAreFilledLikeNodata) {
    // A 4 x 3 raster at 100 m; the markers of missing cells that a raster may hold without
    // declaring them take the mean of their neighbours.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float value;
    };
    for (const Case& c : {Case{"+inf", inf}, Case{"-inf", -inf}, Case{"3e38", 3e38f},
                          Case{"lowest float", std::numeric_limits<float>::lowest()}, Case{"2e12", 2e12f},
                          Case{"NaN", std::numeric_limits<float>::quiet_NaN()}}) {
        SCOPED_TRACE(c.what);
        TempDir root;
        std::vector<float> values(12, 100.0f);
        // In 4 columns, index 5 is row 1, column 1, inside the raster, and index 11 is its
        // south-east corner. The two do not touch, and since all other cells are 100, so must the
        // filled ones be.
        values[5] = c.value;
        values[11] = c.value;
        WriteGeoTiff(root / "in.tif", 2514000, 6855030, 4, 3, values);
        DtmRequest request{root.path(), MapTransform::Shift(0, 0), "m.hdr", std::nullopt, root / "in.tif", {}};
        const auto summary = ImportDtm(request, nullptr);
        ASSERT_TRUE(summary.ok()) << summary.error();
        EXPECT_EQ(summary->cells_observed, 10U);
        EXPECT_EQ(summary->cells_filled, 2U);
        const TerrainModel model = Load(root / "m.hdr", root.path());
        for (float v : model.grid.cells) EXPECT_EQ(v, Raised(100.0));
    }
}

TEST(TerrainImportTest, ARasterTooLargeForMemoryIsAMessageAndWritesNothing) {
    // AddressSanitizer reserves a vast address range for itself, which such a limit would forbid.
    if (testing::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    TempDir root;
    // 16384 x 16384 cells (1 GiB as float32) from a GeoTIFF of no written blocks, with 48 MB to spare.
    constexpr int kSide = 16384;
    {
        GDALAllRegister();
        // Blocks never written take no room in a sparse file, so the raster is huge while the file
        // stays small. The list may move when an option is added, so each call's result replaces
        // the old pointer.
        char** options = CSLSetNameValue(nullptr, "SPARSE_OK", "TRUE");
        options = CSLSetNameValue(options, "TILED", "YES");
        GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), (root / "big.tif").c_str(), kSide, kSide, 1,
                                     GDT_Float32, options);
        CSLDestroy(options);
        ASSERT_NE(ds, nullptr);
        // The north edge is 16384 m above the grid's south edge, which puts the raster inside the
        // grid to the west and south; the refusal must be about memory and not about position.
        double gt[6] = {2514000, 1, 0, 6855000 + kSide, 0, -1};
        GDALSetGeoTransform(ds, gt);
        GDALClose(ds);
    }
    // The limit applies to a child process, so it cannot starve the tests that follow. The outcome
    // comes back as text, which either names the error or says imported.
    const std::string outcome = testing::RunInChild({std::size_t{48} << 20, 0}, [&] {
        DtmRequest request{root.path(), MapTransform::Shift(0, 0), "m.hdr", std::nullopt, root / "big.tif", {}};
        const auto summary = ImportDtm(request, nullptr);
        return summary ? std::string("imported") : summary.error();
    });
    EXPECT_NE(outcome.find("not enough memory"), std::string::npos) << outcome;
    // The shortage must leave neither header, cells nor import record, or a later step could find
    // half a model.
    EXPECT_FALSE(std::filesystem::exists(root / "m.hdr"));
    EXPECT_FALSE(std::filesystem::exists(root / "m.bin"));
    EXPECT_FALSE(std::filesystem::exists(root / "import.txt"));
}

TEST(FillFromNeighboursTest, FillsRingByRingWithTheMeanOfTheNeighboursThatHaveHeights) {
    // In the grid a missing cell is NaN, whatever marked it in the raster.
    const float n = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::int32_t cols;
        std::vector<float> cells;
        std::vector<float> filled;
        std::size_t count;
    };
    // The single gap touches 1, 3, 1, 2 and 3, diagonals included, with a mean of 10 / 5 = 2. In
    // the third case both cells of the middle column touch only 2 and 6 and become 4; the last
    // column has no height beside it until then and takes 4 in the next ring.
    const std::vector<Case> cases = {
        {"one gap", 3, {1, n, 3, 1, 2, 3}, {1, 2, 3, 1, 2, 3}, 1},
        {"rings outward", 4, {4, n, n, n, 4, n, n, n}, {4, 4, 4, 4, 4, 4, 4, 4}, 6},
        {"second ring sees only the first", 3, {2, n, n, 6, n, n}, {2, 4, 4, 6, 4, 4}, 4},
        {"nothing missing", 2, {1, 2, 3, 4}, {1, 2, 3, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainGrid grid{c.cols, static_cast<std::int32_t>(c.cells.size()) / c.cols, 0, 0, 1, c.cells};
        // The grid is filled in place, and the result is the number of cells that were missing.
        const auto filled = FillFromNeighbours(grid);
        ASSERT_TRUE(filled.ok());
        EXPECT_EQ(*filled, c.count);
        EXPECT_EQ(grid.cells, c.filled);
    }
    // With no height anywhere there is nothing to spread from, so the call has to fail and not
    // return a grid of NaN.
    TerrainGrid empty{2, 2, 0, 0, 1, {n, n, n, n}};
    EXPECT_FALSE(FillFromNeighbours(empty).ok());
}

}  // namespace
}  // namespace kuvo3::import
