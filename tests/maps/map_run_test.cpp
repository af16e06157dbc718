// The map run on a simulated forest: every pixel equals the whole plot centred on it,
// edges and a missing tile, thread counts, and parts joined into one mosaic.
#include "maps/map_run.h"

#include <cpl_string.h>
#include <gdal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "app/estimation_run.h"
#include "common/output_lock.h"
#include "estimation/results_file.h"
#include "maps/gdal_raster.h"
#include "maps/join_parts.h"
#include "maps/map_blocks.h"
#include "maps/map_layers.h"
#include "maps/map_set.h"
#include "maps/pixel_quality.h"
#include "pulses/circle_tiles.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "terrain/load_zmodel.h"
#include "tools/sample/sample_generator.h"

namespace kuvo3 {
namespace {

using testing::ReadFile;
using testing::RecordingUi;
using testing::TempDir;
using testing::WriteFile;

// 2 x 3 tiles of the simulated forest, shared by the tests of this file.
class MapRunTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the forest is generated a single time. The
    // area is 200 m by 300 m. Tests that need a tile left out or an import record build a root of
    // their own with RootWithout.
    static void SetUpTestSuite() {
        sample_dir_ = new TempDir;
        sample::SampleOptions options;
        options.root = sample_dir_->path();
        options.tiles_x = 2;
        options.tiles_y = 3;
        options.pulses_per_m2 = 3.0;
        ASSERT_TRUE(sample::GenerateSample(options).ok());
    }
    static void TearDownTestSuite() {
        delete sample_dir_;
        sample_dir_ = nullptr;
    }

    static std::filesystem::path SampleRoot() { return sample_dir_->path(); }
    static std::filesystem::path Header(const std::filesystem::path& root) { return root / sample::kTerrainHeaderPath; }

    // Uses EXPECT, since ASSERT cannot be used in a function that returns a value; after a failed
    // load the test goes on with whatever the model holds.
    static TerrainModel LoadModel(const std::filesystem::path& root) {
        TerrainModel model;
        RecordingUi ui;
        EXPECT_EQ(LoadZmodel(Header(root), root, model, ui), StepOutcome::Completed);
        return model;
    }

    // A root with the sample's terrain and all tiles but `left_out`.
    static std::filesystem::path RootWithout(const TempDir& dir, const std::string& left_out) {
        const std::filesystem::path tiles = SampleRoot() / sample::kTileFolderPath;
        std::filesystem::create_directories(dir / sample::kTileFolderPath);
        // The data folder is a real one, not a link, so plot lists and results written by a test
        // stay in its own root.
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directory_symlink(SampleRoot() / "dtm", dir / "dtm");
        for (const auto& entry : std::filesystem::directory_iterator(tiles)) {
            if (entry.path().filename() == left_out) continue;
            // Tiles are linked one at a time, so one can be left out without touching the shared
            // sample. A name that matches no tile, such as an empty one, keeps them all.
            std::filesystem::create_symlink(entry.path(), dir / sample::kTileFolderPath / entry.path().filename());
        }
        return dir.path();
    }

    // Pixels row by row from the north-west corner, so the pixel at a row and column is values[row
    // * columns + column].
    struct Raster {
        GeoTransform transform{};
        std::int32_t columns = 0;
        std::int32_t rows = 0;
        std::vector<float> values;
    };

    // A file that cannot be opened fails the test and gives a raster with no pixels, which is why
    // callers compare sizes before they index.
    static Raster Read(const std::filesystem::path& path) {
        auto dataset = GdalDataset::Open(path);
        EXPECT_TRUE(dataset.ok()) << (dataset.ok() ? "" : dataset.error());
        if (!dataset) return {};
        auto values = dataset->ReadAll();
        EXPECT_TRUE(values.ok());
        return {dataset->transform(), dataset->columns(), dataset->rows(), values.ok() ? *values : std::vector<float>{}};
    }

    static bool SamePixels(const Raster& a, const Raster& b) {
        if (a.transform != b.transform || a.columns != b.columns || a.rows != b.rows || a.values.size() != b.values.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.values.size(); ++i) {
            // Compared as bytes, since empty pixels are NaN and would never be equal as numbers.
            // It is also stricter than ==, as 0 and -0 differ.
            if (std::memcmp(&a.values[i], &b.values[i], sizeof(float)) != 0) return false;
        }
        return true;
    }

    // Quick-looks are off by default here; a test that looks for the PNG files turns them on
    // itself.
    static MapOptions Options(const std::filesystem::path& maps_dir) {
        MapOptions options;
        options.maps_dir = maps_dir;
        options.quick_looks = false;
        return options;
    }

    // Runs Step 3 with whole plots on a plot at every pixel centre of the map in
    // `maps_dir` and checks that each results line equals the line the pixel's values give;
    // open land (as its quality flag says) has Vol, G and N of 0 and no HGM or DGM, where
    // Step 3 writes no Vol. Returns Step 3's messages.
    static std::vector<std::string> ExpectPixelsEqualWholePlots(const std::filesystem::path& root,
                                                                const std::filesystem::path& maps_dir) {
        std::vector<Raster> layers;
        // Read in the order of kMapLayers; the code below relies on the first five being the five
        // stand attributes in the order of the fields of StandAttributes.
        for (const MapLayer& layer : kMapLayers) layers.push_back(Read(maps_dir / (std::string(layer.name) + ".tif")));
        const Raster& vol = layers[0];
        const Raster quality = Read(maps_dir / "quality.tif");
        EXPECT_EQ(quality.values.size(), vol.values.size());
        std::ostringstream plots;
        char line[96];
        for (std::int32_t i = 0; i < vol.columns * vol.rows; ++i) {
            // Half a cell in from the pixel's corner: with 20 m cells the first centre lies 10 m
            // east of the west edge and 10 m south of the north edge, since transform[5] is
            // negative.
            const double x = vol.transform[0] + vol.transform[1] * ((i % vol.columns) + 0.5);
            const double y = vol.transform[3] + vol.transform[5] * ((i / vol.columns) + 0.5);
            // Centres of 10 m and 20 m cells on this grid fall on whole metres, so two decimals
            // place the plot exactly on the centre. Plot numbers start at 1, pixel indexes at 0.
            std::snprintf(line, sizeof line, "%d,%.2f,%.2f\r\n", i + 1, x, y);
            plots << line;
        }
        WriteFile(root / "data/kuvo3_alat.txt", plots.str());
        const TerrainModel model = LoadModel(root);
        RecordingUi ui;
        Plots records;
        EstimationOptions whole;
        // Without this a plot takes pulses from its own tile alone, and pixels near a tile edge
        // would not match the map, whose circles reach into the neighbours.
        whole.whole_plots = true;
        EXPECT_EQ(EstimationRun(model, root, ui, records, whole), StepOutcome::Completed);

        std::istringstream results(ReadFile(root / "data/Regression_results.txt"));
        std::string text;
        std::getline(results, text);  // header
        for (std::int32_t i = 0; i < vol.columns * vol.rows; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const double x = vol.transform[0] + vol.transform[1] * ((i % vol.columns) + 0.5);
            const double y = vol.transform[3] + vol.transform[5] * ((i / vol.columns) + 0.5);
            const StandAttributes pixel{layers[0].values[at], layers[1].values[at], layers[2].values[at],
                                        layers[3].values[at], layers[4].values[at]};
            EXPECT_TRUE(std::getline(results, text));
            // Flags are bits stored in a float raster, so the value goes back to an integer before
            // the bit is tested.
            const bool open_land = at < quality.values.size() && (static_cast<int>(quality.values[at]) & kOpenLandFlag) != 0;
            if (open_land) {
                EXPECT_TRUE(pixel.Vol == 0 && pixel.G == 0 && pixel.N == 0 && std::isnan(pixel.HGM) && std::isnan(pixel.DGM))
                    << "open land at pixel " << i;
                // Formatting five NaNs gives the plot number and coordinates followed by empty
                // fields. The first two commas in a row are the one after y and the one closing
                // the empty Vol, so the text up to the second of them is what both lines must
                // share.
                const std::string empty = FormatResultsLine(i + 1, x, y, StandAttributes{NAN, NAN, NAN, NAN, NAN});
                // The plot number and coordinates, then an empty Vol.
                const std::size_t vol_end = empty.find(",,") + 2;
                EXPECT_EQ(text.substr(0, vol_end), empty.substr(0, vol_end)) << "no Vol at pixel " << i;
            } else {
                // getline drops the newline that FormatResultsLine puts at the end, so it is added
                // back before the comparison.
                EXPECT_EQ(text + "\n", FormatResultsLine(i + 1, x, y, pixel)) << "pixel " << i;
            }
        }
        return ui.Messages();
    }

    static TempDir* sample_dir_;
};

// A pointer, so that the folder lives from the suite's set-up to its tear-down and not from
// program start to exit.
TempDir* MapRunTest::sample_dir_ = nullptr;

TEST_F(MapRunTest, EveryPixelHoldsTheWholePlotCentredOnItEdgesIncluded) {
    TempDir out;
    const TerrainModel model = LoadModel(SampleRoot());
    RecordingUi ui;
    ASSERT_EQ(MapRun(model, SampleRoot(), Options(out / "maps"), ui), StepOutcome::Completed);
    for (const std::string& message : ui.Messages()) {
        // The tiles beyond the area's edge do not exist; that is no message.
        EXPECT_EQ(message.find(".bin"), std::string::npos) << message;
    }
    const Raster vol = Read(out / "maps/Vol.tif");
    // 200 m by 300 m in cells of 20 m, the size used when a test sets none.
    EXPECT_EQ(vol.columns, 10);
    EXPECT_EQ(vol.rows, 15);
    EXPECT_EQ(vol.transform[1], 20.0);
    EXPECT_TRUE(std::filesystem::exists(out / "maps/map_summary.csv"));
    {
        // GDAL sees each layer alone: no file beside it is taken as its metadata.
        GDALAllRegister();
        GDALDatasetH dataset = GDALOpen((out / "maps/Vol.tif").c_str(), GA_ReadOnly);
        ASSERT_NE(dataset, nullptr);
        // GDAL sets this item when it recognises a metadata file of an image supplier beside the
        // raster, so it has to be absent although map_summary.csv lies in the same folder.
        EXPECT_EQ(GDALGetMetadataItem(dataset, "METADATATYPE", nullptr), nullptr);
        char** files = GDALGetFileList(dataset);
        // A count of 1 means the GeoTIFF alone, with no side file for statistics, overviews or
        // georeferencing.
        EXPECT_EQ(CSLCount(files), 1);
        // The list belongs to the caller and must be freed with CSLDestroy, apart from closing the
        // dataset.
        CSLDestroy(files);
        GDALClose(dataset);
    }
    const auto messages = ExpectPixelsEqualWholePlots(SampleRoot(), out / "maps");
    // Step 3 names every missing neighbour of an edge plot; the map names none.
    EXPECT_FALSE(messages.empty());
}

TEST_F(MapRunTest, AMissingTileLeavesItsPixelsEmptyIsNamedOnceAndItsNeighboursUseTheRest) {
    TempDir dir;
    const std::filesystem::path root = RootWithout(dir, "010_021.bin");
    const TerrainModel model = LoadModel(root);
    RecordingUi ui;
    ASSERT_EQ(MapRun(model, root, Options(dir / "maps"), ui), StepOutcome::Completed);
    int naming = 0;
    // Each message adds 1 if it holds the tile's name and 0 if not, so the sum is the number of
    // messages that name it.
    for (const std::string& message : ui.Messages()) naming += message.find("010_021.bin") != std::string::npos;
    EXPECT_EQ(naming, 1);

    // The tile's 5 x 5 pixels (west column, middle row of tiles) are empty in every layer.
    for (const MapLayer& layer : kMapLayers) {
        const Raster raster = Read(dir / "maps" / (std::string(layer.name) + ".tif"));
        for (std::int32_t row = 0; row < raster.rows; ++row) {
            for (std::int32_t column = 0; column < raster.columns; ++column) {
                // The tile is 100 m wide, so at 20 m it takes five columns and five rows. The
                // area's top row of tiles fills pixel rows 0 to 4, which puts this one in rows 5
                // to 9.
                const bool in_missing = column < 5 && row >= 5 && row < 10;
                const float value = raster.values[static_cast<std::size_t>(row * raster.columns + column)];
                if (in_missing) {
                    EXPECT_TRUE(std::isnan(value)) << layer.name << " " << row << "," << column;
                } else if (layer.name == "pulses") {
                    // Pixels beside the gap still count the pulses of the tiles that could be
                    // read, so their count must stay above zero.
                    EXPECT_GT(value, 0.0F);
                }
            }
        }
    }
    const std::string summary = ReadFile(dir / "maps/map_summary.csv");
    EXPECT_NE(summary.find("pulses,pulses,"), std::string::npos);
    // The map has 10 by 15 = 150 pixels: 125 with a value and the missing tile's 25 without.
    EXPECT_NE(summary.find(",125,25,"), std::string::npos) << summary;
    // Step 3 skips the missing tile in the same way, so empty pixels and pixels at the edge of the
    // gap must match its lines too.
    ExpectPixelsEqualWholePlots(root, dir / "maps");
}

TEST_F(MapRunTest, TheNumberOfThreadsDoesNotChangeOneByte) {
    TempDir out;
    const TerrainModel model = LoadModel(SampleRoot());
    // Each setting writes into a folder of its own and whole files are compared, so a difference
    // in the order in which threads hand over their rows would show even if the pixels were equal.
    for (const std::int32_t jobs : {1, 0, 5}) {
        MapOptions options = Options(out / ("jobs" + std::to_string(jobs)));
        options.jobs = jobs;
        options.cell = 10;
        RecordingUi ui;
        ASSERT_EQ(MapRun(model, SampleRoot(), options, ui), StepOutcome::Completed);
    }
    for (const MapLayer& layer : kMapLayers) {
        const std::string name = std::string(layer.name) + ".tif";
        const std::string one = ReadFile(out / "jobs1" / name);
        // Two empty strings would compare equal, so the file is first shown to have content.
        EXPECT_FALSE(one.empty());
        EXPECT_EQ(one, ReadFile(out / "jobs0" / name)) << name;
        EXPECT_EQ(one, ReadFile(out / "jobs5" / name)) << name;
    }
    EXPECT_EQ(ReadFile(out / "jobs1/map_summary.csv"), ReadFile(out / "jobs0/map_summary.csv"));
}

// The coordinate system GDAL reads from a GeoTIFF, as WKT ("" for none).
std::string SystemOf(const std::filesystem::path& path) {
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    // A text that is no coordinate system, so that a missing file is not mistaken for a raster
    // without one, which gives an empty string.
    if (dataset == nullptr) return "(cannot open)";
    // GDAL keeps ownership of the text it returns, so it is copied into a string before the
    // dataset is closed.
    std::string wkt = GDALGetProjectionRef(dataset);
    GDALClose(dataset);
    return wkt;
}

TEST_F(MapRunTest, OnAnImportedRootTheMapsLieInTheSurveysCoordinatesAndSystem) {
    TempDir dir;
    const std::filesystem::path root = RootWithout(dir, "");
    const TerrainModel model = LoadModel(root);
    // Maps the same root into a new folder and returns the outcome with the last message shown,
    // which for a failed run is its reason. The model is loaded once, before any import.txt
    // exists, so the changes between runs come from the record and the options that MapRun reads.
    const auto run = [&](const std::string& name, const std::optional<std::string>& crs,
                         const std::optional<MapExtent>& extent = std::nullopt) {
        MapOptions options = Options(dir / name);
        options.crs = crs;
        options.extent = extent;
        RecordingUi ui;
        const StepOutcome outcome = MapRun(model, root, options, ui);
        const auto shown = ui.Messages();
        return std::pair{outcome, shown.empty() ? std::string() : shown.back()};
    };
    // A legacy root: the grid's coordinates.
    ASSERT_EQ(run("legacy", std::nullopt).first, StepOutcome::Completed);
    const Raster legacy = Read(dir / "legacy/Vol.tif");

    // A shift recorded: the same pixels, the shift undone, a system only when given.
    WriteFile(root / "import.txt", "shift 1630000,6227000\r\n");
    ASSERT_EQ(run("shifted", std::nullopt).first, StepOutcome::Completed);
    const Raster shifted = Read(dir / "shifted/Vol.tif");
    EXPECT_EQ(shifted.values.size(), legacy.values.size());
    // SamePixels would fail here because the transforms are meant to differ, so the values alone
    // are compared, as bytes because of the NaN pixels.
    EXPECT_TRUE(std::equal(shifted.values.begin(), shifted.values.end(), legacy.values.begin(), legacy.values.end(),
                           [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }));
    EXPECT_EQ(shifted.transform[0], legacy.transform[0] - 1630000);
    EXPECT_EQ(shifted.transform[3], legacy.transform[3] - 6227000);
    EXPECT_EQ(shifted.transform[1], legacy.transform[1]);
    EXPECT_EQ(SystemOf(dir / "shifted/Vol.tif"), "");
    ASSERT_EQ(run("shifted-crs", std::string("EPSG:26917")).first, StepOutcome::Completed);
    // The systems are compared by meaning, since the file gives back a long WKT text and not the
    // code that was passed in.
    const auto shifted_system = SameCoordinateSystem(SystemOf(dir / "shifted-crs/Vol.tif"), "EPSG:26917");
    EXPECT_TRUE(shifted_system.ok() && *shifted_system);
    // An extent is given in the survey's coordinates too: the legacy grid's first tile.
    const double west = legacy.transform[0];
    const double north = legacy.transform[3];
    // The corners are given from north-west to south-east, so y0 is the larger. Were the shift not
    // applied to the extent as well, this tile would be looked for far outside the grid.
    ASSERT_EQ(run("tile", std::nullopt, MapExtent{west - 1630000, north - 6227000, west + 100 - 1630000,
                                                 north - 100 - 6227000})
                  .first,
              StepOutcome::Completed);
    const Raster tile = Read(dir / "tile/Vol.tif");
    EXPECT_EQ(tile.transform[0], shifted.transform[0]);
    EXPECT_EQ(tile.transform[3], shifted.transform[3]);
    EXPECT_EQ(tile.columns * tile.transform[1], 100);

    // A reprojection recorded: the grid's coordinates are the target system's.
    WriteFile(root / "import.txt", "reproject EPSG:4326:EPSG:3067\r\n");
    ASSERT_EQ(run("reprojected", std::nullopt).first, StepOutcome::Completed);
    EXPECT_EQ(Read(dir / "reprojected/Vol.tif").transform, legacy.transform);
    const auto reprojected_system = SameCoordinateSystem(SystemOf(dir / "reprojected/Vol.tif"), "EPSG:3067");
    EXPECT_TRUE(reprojected_system.ok() && *reprojected_system);
    // Naming the recorded system again is accepted; the run after this one names another and must
    // be refused rather than override the record.
    EXPECT_EQ(run("same", std::string("EPSG:3067")).first, StepOutcome::Completed);
    const auto [refused, message] = run("other", std::string("EPSG:2392"));
    EXPECT_EQ(refused, StepOutcome::Failed);
    EXPECT_NE(message.find("--crs \"EPSG:2392\" contradicts the coordinate system \"EPSG:3067\""), std::string::npos)
        << message;
    // The contradiction has to be found before a layer is put in place.
    EXPECT_FALSE(std::filesystem::exists(dir / "other/Vol.tif"));
    // A reprojection followed by the shift that brought it into the grid: that shift undone.
    WriteFile(root / "import.txt", "reproject EPSG:4326:EPSG:3067\r\nshift 2129000,183000\r\n");
    ASSERT_EQ(run("reprojected-shifted", std::nullopt).first, StepOutcome::Completed);
    const Raster reprojected_shifted = Read(dir / "reprojected-shifted/Vol.tif");
    // The shift was applied after the reprojection, so undoing it gives coordinates of the target
    // system: 2515000 - 2129000 = 386000 in x.
    EXPECT_EQ(reprojected_shifted.transform[0], legacy.transform[0] - 2129000);
    EXPECT_EQ(reprojected_shifted.transform[3], legacy.transform[3] - 183000);
    const auto shifted_reprojected_system = SameCoordinateSystem(SystemOf(dir / "reprojected-shifted/Vol.tif"), "EPSG:3067");
    EXPECT_TRUE(shifted_reprojected_system.ok() && *shifted_reprojected_system);

    // A record that is neither is named.
    WriteFile(root / "import.txt", "rotate 90\r\n");
    const auto [bad, why] = run("bad", std::nullopt);
    EXPECT_EQ(bad, StepOutcome::Failed);
    EXPECT_NE(why.find("import.txt records \"rotate 90\""), std::string::npos) << why;
}

TEST_F(MapRunTest, ATinyMemoryBudgetMapsInBlocksWithTheSamePixelsAndMessages) {
    TempDir dir;
    const std::filesystem::path root = RootWithout(dir, "010_021.bin");  // a missing tile inside
    const TerrainModel model = LoadModel(root);
    std::vector<std::string> messages[2];
    // The flag doubles as the index into messages: 0 for the large budget, 1 for the tiny one.
    for (const bool tiny : {false, true}) {
        MapOptions options = Options(dir / (tiny ? "tiny" : "large"));
        options.cell = 10;
        options.jobs = 2;
        // One column of tiles at a time, against the whole width at once.
        options.memory_bytes = tiny ? std::size_t{1} : std::size_t{1} << 30;
        RecordingUi ui;
        ASSERT_EQ(MapRun(model, root, options, ui), StepOutcome::Completed);
        messages[tiny] = ui.Messages();
    }
    EXPECT_EQ(messages[1], messages[0]) << "each tile's messages counted once, the missing tile named once";
    // Two empty lists would also be equal, so the comparison above means something only if
    // messages were shown.
    ASSERT_FALSE(messages[0].empty());
    for (const MapLayer& layer : kMapLayers) {
        const std::string name = std::string(layer.name) + ".tif";
        // Pixels and transforms are compared rather than file bytes, so the two files may differ
        // in how their contents are laid out.
        EXPECT_TRUE(SamePixels(Read(dir / "large" / name), Read(dir / "tiny" / name))) << name;
    }
    EXPECT_EQ(ReadFile(dir / "large/map_summary.csv"), ReadFile(dir / "tiny/map_summary.csv"));
    // The working folder for blocks must be gone once the run has completed.
    EXPECT_FALSE(std::filesystem::exists(dir / "tiny/.pixels"));
}

TEST_F(MapRunTest, CalibratedModelsMakeTheEstimatesAndFlagPixelsOutsideTheirFit) {
    // HGM calibrated (other coefficients than the fixed ones), fitted on hf80 from 10 to
    // 15 m and hf60 from 0 to 40 m: pixels with hf80 outside get 1 in fit_range.
    StandModels models = FixedStandModels();
    // Index 3 is HGM in the models as it is in the layers, which is why estimates[3] below is the
    // same attribute. The other attributes keep their fixed models.
    models.calibrated[3] = true;
    models.models[3].coefficients = {1.0, 0.55, 0.06};
    models.models[3].residual_variance = 0.05;
    models.models[3].fit = ModelFit{40, 0.9, 1.0, 1.1, 10.0, {{ModelFeature::hf80, 10, 15}, {ModelFeature::hf60, 0, 40}}};
    TempDir dir;
    const std::filesystem::path root = RootWithout(dir, "");
    const TerrainModel model = LoadModel(root);
    for (const bool tiny : {false, true}) {
        MapOptions options = Options(dir / (tiny ? "tiny" : "large"));
        options.cell = 20;
        // Only a pointer is passed, so models has to outlive the runs; it is declared outside the
        // loop and used again by Step 3 below.
        options.models = &models;
        options.memory_bytes = tiny ? std::size_t{1} : std::size_t{1} << 30;
        RecordingUi ui;
        ASSERT_EQ(MapRun(model, root, options, ui), StepOutcome::Completed);
    }
    const Raster flags = Read(dir / "large/fit_range.tif");
    const Raster quality = Read(dir / "large/quality.tif");
    ASSERT_EQ(quality.values.size(), flags.values.size());
    EXPECT_TRUE(SamePixels(flags, Read(dir / "tiny/fit_range.tif"))) << "blocks of columns give the same flags";
    EXPECT_NE(ReadFile(dir / "large/map_summary.csv").find("\r\nfit_range,flag,"), std::string::npos);

    // The same pixels as whole plots of Step 3 with the same models and its features file.
    std::vector<Raster> estimates;
    for (std::size_t layer = 0; layer < 5; ++layer) {
        estimates.push_back(Read(dir / "large" / (std::string(kMapLayers[layer].name) + ".tif")));
    }
    const Raster& hgm = estimates[3];
    std::ostringstream plots;
    for (std::int32_t i = 0; i < hgm.columns * hgm.rows; ++i) {
        char text[96];
        std::snprintf(text, sizeof text, "%d,%.2f,%.2f\r\n", i + 1, hgm.transform[0] + hgm.transform[1] * ((i % hgm.columns) + 0.5),
                      hgm.transform[3] + hgm.transform[5] * ((i / hgm.columns) + 0.5));
        plots << text;
    }
    WriteFile(root / "data/kuvo3_alat.txt", plots.str());
    RecordingUi ui;
    Plots records;
    EstimationOptions whole;
    whole.whole_plots = true;
    whole.models = &models;
    // The features file gives the inputs of the models for each plot, so the expected flag and
    // estimates can be worked out here without the map code.
    whole.features_file = dir / "features.csv";
    ASSERT_EQ(EstimationRun(model, root, ui, records, whole), StepOutcome::Completed);
    std::istringstream features(ReadFile(dir / "features.csv"));
    std::string line;
    std::getline(features, line);
    int outside = 0;
    for (std::size_t i = 0; i < flags.values.size(); ++i) {
        ASSERT_TRUE(std::getline(features, line));
        // plot,X,Y,n_first,n_last, then the features: hf80 is the tenth.
        std::vector<std::string> cells;
        std::stringstream split(line);
        // getline yields an empty cell between two commas but none after a comma that ends the
        // line: a,,b gives three cells and a,b, gives two. Lines can therefore come out shorter
        // than the header, which the loop over the features allows for.
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        ASSERT_GE(cells.size(), 15U) << line;
        // Five columns stand before the features, so the tenth feature is cell 5 + 9 = 14.
        // std::stod throws on an empty cell, so hf80 must be present for each plot.
        const double hf80 = std::stod(cells[14]);
        // The limits belong to the fitted range: exactly 10 or 15 gives 0, and the flag is set
        // only beyond them.
        EXPECT_EQ(flags.values[i], hf80 < 10 || hf80 > 15 ? 1.0F : 0.0F) << "pixel " << i << ", hf80 " << hf80;
        outside += flags.values[i] == 1.0F;
        // The pixel's estimates are the whole plot's, from the same features and models.
        PlotFeatures f;
        for (std::size_t k = 0; k < kModelFeatureCount; ++k) {
            // An empty or absent cell becomes NaN, the mark for a feature without a value, and not
            // 0, which would be taken as a measurement.
            FeatureRef(f, kModelFeatures[k]) = cells.size() > k + 5 && !cells[k + 5].empty() ? std::stod(cells[k + 5]) : NAN;
        }
        StandAttributes expected = EstimateStandAttributes(f, models);
        // Open land: first echoes, none above 2 m.
        const bool open_land = std::stod(cells[3]) > 0 && f.f_cover == 0;
        // The same rule as in the map: volume, basal area and stem number are a true 0 on open
        // land, while a mean height or diameter of no trees has no value.
        if (open_land) expected = StandAttributes{0, 0, 0, NAN, NAN};
        EXPECT_EQ((static_cast<int>(quality.values[i]) & kOpenLandFlag) != 0, open_land) << "pixel " << i;
        for (std::size_t layer = 0; layer < 5; ++layer) {
            // The estimate is computed in double and the raster holds floats, so the expected
            // value is narrowed first. The bytes are then compared to let NaN match NaN.
            const float want = static_cast<float>(AttributeValue(expected, kModelAttributes[layer]));
            EXPECT_EQ(std::memcmp(&want, &estimates[layer].values[i], sizeof want), 0)
                << kMapLayers[layer].name << " of pixel " << i << ": " << estimates[layer].values[i] << " against " << want;
        }
    }
    // With both kinds of pixel present, a layer that is constantly 0 or constantly 1 cannot pass.
    EXPECT_GT(outside, 0);
    EXPECT_LT(outside, static_cast<int>(flags.values.size()));

    // Without calibrated models there is no such layer.
    MapOptions fixed = Options(dir / "fixed");
    ASSERT_EQ(MapRun(model, root, fixed, ui), StepOutcome::Completed);
    EXPECT_FALSE(std::filesystem::exists(dir / "fixed/fit_range.tif"));
}

TEST_F(MapRunTest, TheQualityLayerFlagsEdgesFewPulsesOpenLandAndImplausibleEstimates) {
    // A missing tile inside the area, and a calibrated stem number model that gives
    // -100 stems/ha everywhere.
    StandModels models = FixedStandModels();
    // Index 2 is N. With every coefficient 0 but the constant, the features have no influence and
    // the estimate is -100 for any pixel that gets one, so each such pixel has to be flagged
    // implausible.
    models.calibrated[2] = true;
    models.models[2].coefficients.assign(CoefficientCount(FormOf(ModelAttribute::N)), 0.0);
    models.models[2].coefficients[0] = -100.0;
    TempDir dir;
    const std::filesystem::path root = RootWithout(dir, "010_021.bin");
    const TerrainModel model = LoadModel(root);
    for (const bool tiny : {false, true}) {
        MapOptions options = Options(dir / (tiny ? "tiny" : "large"));
        // The centre of a corner pixel is 2.5 m from two edges, so most of its 11.28 m circle
        // holds no pulses and its count falls under half the median.
        options.cell = 5;  // the corners' circles are less than half inside
        options.models = &models;
        options.quick_looks = !tiny;
        options.memory_bytes = tiny ? std::size_t{1} : std::size_t{1} << 30;
        RecordingUi ui;
        ASSERT_EQ(MapRun(model, root, options, ui), StepOutcome::Completed);
    }
    const Raster quality = Read(dir / "large/quality.tif");
    EXPECT_TRUE(SamePixels(quality, Read(dir / "tiny/quality.tif"))) << "blocks of columns give the same flags";
    std::vector<Raster> layers;
    for (const MapLayer& layer : kMapLayers) layers.push_back(Read(dir / "large" / (std::string(layer.name) + ".tif")));
    // The pulse count follows the five attributes in kMapLayers.
    const Raster& pulses = layers[5];
    ASSERT_EQ(quality.values.size(), pulses.values.size());

    std::vector<float> counted;
    for (const float p : pulses.values) {
        // Pixels of the missing tile have no count. They are left out before sorting, both because
        // they would distort the median and because NaN breaks the ordering that std::sort needs.
        if (!std::isnan(p)) counted.push_back(p);
    }
    std::sort(counted.begin(), counted.end());
    const std::size_t n = counted.size();
    // The two middle values, which coincide for an odd count: n = 5 takes index 2 twice, n = 4
    // takes indexes 1 and 2.
    const double median = (static_cast<double>(counted[(n - 1) / 2]) + counted[n / 2]) / 2;

    std::array<std::int64_t, 4> flagged{};
    for (std::size_t i = 0; i < quality.values.size(); ++i) {
        const auto flags = static_cast<int>(quality.values[i]);
        const double x = quality.transform[0] + quality.transform[1] * (static_cast<double>(i % static_cast<std::size_t>(quality.columns)) + 0.5);
        const double y = quality.transform[3] + quality.transform[5] * (static_cast<double>(i / static_cast<std::size_t>(quality.columns)) + 0.5);
        bool whole = true;
        // Worked out from the files in the root: the circle is whole if each tile it reaches
        // exists. The edge flag is therefore expected both along the border of the area and around
        // the missing tile.
        for (const TileKey& key : TilesReachedByCircle(x, y, kPlotRadius)) {
            char name[16];
            std::snprintf(name, sizeof name, "%03d_%03d.bin", key.column, key.row);
            whole = whole && std::filesystem::exists(root / sample::kTileFolderPath / name);
        }
        EXPECT_EQ((flags & kEdgeFlag) != 0, !whole) << "pixel " << i;
        // A comparison with NaN is false, so a pixel without a pulse count must not carry this
        // flag.
        EXPECT_EQ((flags & kFewPulsesFlag) != 0, pulses.values[i] < median / 2) << "pixel " << i;
        const bool open_land = (flags & kOpenLandFlag) != 0;
        if (open_land) {
            EXPECT_TRUE(layers[0].values[i] == 0 && layers[1].values[i] == 0 && layers[2].values[i] == 0 &&
                        std::isnan(layers[3].values[i]) &&
                        std::isnan(layers[4].values[i]))
                << "pixel " << i;
        }
        // Every estimate of the stem number is negative; without one, the others are
        // written alone or not at all.
        bool estimated = false;
        for (std::size_t layer = 0; layer < 5; ++layer) estimated = estimated || !std::isnan(layers[layer].values[i]);
        // Open land has 0 in the stem number layer, not the model's -100, so it is not implausible
        // although it has values.
        EXPECT_EQ((flags & kImplausibleFlag) != 0, !open_land && estimated) << "pixel " << i;
        // Bits 0 to 3 are counted one by one, in the same order as the names in the summary below.
        for (std::size_t bit = 0; bit < 4; ++bit) flagged[bit] += (flags >> bit) & 1;
    }
    for (std::size_t bit = 0; bit < 4; ++bit) EXPECT_GT(flagged[bit], 0) << "flag " << (1 << bit);

    // The summary counts each flag and its area (5 m cells: 400 pixels a hectare).
    const std::string summary = ReadFile(dir / "large/map_summary.csv");
    const char* names[] = {"quality_edge", "quality_few_pulses", "quality_open_land", "quality_implausible"};
    for (std::size_t bit = 0; bit < 4; ++bit) {
        char line[96];
        // The leading line break ties the match to the start of a row, and the count stands inside
        // the pattern, so finding it proves the count as well.
        std::snprintf(line, sizeof line, "\r\n%s,pixels,,,,%lld,,", names[bit], static_cast<long long>(flagged[bit]));
        const std::size_t at = summary.find(line);
        ASSERT_NE(at, std::string::npos) << line << summary;
        // The pattern ends right before the area, so the number is read from there; strtod stops
        // at the next character that is not part of it.
        const double area = std::strtod(summary.c_str() + at + std::strlen(line), nullptr);
        // The tolerance is a little over half of 0.01, which allows for an area rounded to two
        // decimals.
        EXPECT_NEAR(area, static_cast<double>(flagged[bit]) / 400.0, 0.0051) << names[bit];
    }
    EXPECT_EQ(summary, ReadFile(dir / "tiny/map_summary.csv"));
    EXPECT_TRUE(std::filesystem::exists(dir / "large/HGM.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "tiny/.quality"));

    // Two parts joined: the flags of the single run, few pulses judged on the whole map.
    for (const std::int32_t k : {1, 2}) {
        MapOptions options = Options(dir / "parts");
        options.cell = 5;
        options.models = &models;
        options.part = MapPart{k, 2};
        RecordingUi ui;
        ASSERT_EQ(MapRun(model, root, options, ui), StepOutcome::Completed);
    }
    RecordingUi ui;
    ASSERT_EQ(JoinMapParts(dir / "parts", ui), StepOutcome::Completed);
    EXPECT_TRUE(SamePixels(Read(dir / "parts/quality.tif"), quality));
    EXPECT_EQ(ReadFile(dir / "parts/map_summary.csv"), summary);
}

TEST_F(MapRunTest, APartReadsTheTerrainModelOverItsWindowOnlyWithTheSamePixels) {
    // A strip of 6 x 2 tiles in three parts of 2 x 2 tiles: the west part's window (its
    // tiles and two around them) holds about two thirds of the model.
    TempDir out;
    sample::SampleOptions strip;
    strip.root = out / "strip";
    strip.tiles_x = 6;
    strip.tiles_y = 2;
    strip.pulses_per_m2 = 1.0;
    ASSERT_TRUE(sample::GenerateSample(strip).ok());
    const TerrainModel whole = LoadModel(strip.root);
    MapOptions options = Options(out / "whole");
    options.cell = 10;
    options.part = MapPart{1, 3};
    RecordingUi whole_ui;
    // The reference is the same part mapped with the model of the whole strip; the second run
    // changes nothing but the model and the folder.
    ASSERT_EQ(MapRun(whole, strip.root, options, whole_ui), StepOutcome::Completed);

    const auto window = MapTerrainWindow(strip.root, options);
    ASSERT_TRUE(window.ok()) << window.error();
    TerrainModel part_model;
    RecordingUi load_ui;
    ASSERT_EQ(LoadZmodelWindow(Header(strip.root), strip.root, *window, part_model, load_ui), StepOutcome::Completed);
    // The window spans four of the six tile columns, about 67 percent of the cells, so a limit of
    // three quarters leaves room for a margin but fails if the whole model is loaded.
    EXPECT_LT(part_model.grid.cells.size(), whole.grid.cells.size() * 3 / 4);
    options.maps_dir = out / "window";
    RecordingUi window_ui;
    ASSERT_EQ(MapRun(part_model, strip.root, options, window_ui), StepOutcome::Completed);
    // Equal messages show that the smaller model does not make the run report terrain as missing.
    EXPECT_EQ(window_ui.Messages(), whole_ui.Messages());
    for (const MapLayer& layer : kMapLayers) {
        const std::string name = "part-1-of-3/" + std::string(layer.name) + ".tif";
        EXPECT_TRUE(SamePixels(Read(out / "whole" / name), Read(out / "window" / name))) << name;
    }
}

TEST(MapBlocks, TheBudgetGivesTheWidthOfTheBlocksAndTheBlocksCoverTheColumnsOnce) {
    constexpr std::size_t kTile = 10 << 20;
    // A block is never narrower than one column of tiles, even when the budget cannot hold it.
    EXPECT_EQ(BlockWidthFor(0, kTile), 1);
    EXPECT_EQ(BlockWidthFor(3 * 4 * kTile - 1, kTile), 1);
    // Two columns need their neighbours on both sides in memory, 4 tiles in each of 3 rows or 12
    // tiles, which is 120 MiB here. One byte less, as in the line above, leaves room for one
    // column.
    EXPECT_EQ(BlockWidthFor(3 * 4 * kTile, kTile), 2);  // three rows of 2 + 2 neighbours
    EXPECT_EQ(BlockWidthFor(3 * 12 * kTile, kTile), 10);
    // Tiles of no size set no limit, so the width is the largest value.
    EXPECT_EQ(BlockWidthFor(std::size_t{1} << 30, 0), INT32_MAX);
    // Both ends are included: columns 10 to 16 are seven, cut into 10 to 12, 13 to 15 and 16
    // alone.
    const auto blocks = ColumnBlocks(10, 16, 3);
    ASSERT_EQ(blocks.size(), 3U);
    EXPECT_EQ(blocks[0].first, 10);
    EXPECT_EQ(blocks[0].last, 12);
    EXPECT_EQ(blocks[2].first, 16);
    EXPECT_EQ(blocks[2].last, 16);
    // The sum of 10 and this width does not fit in 32 bits, so the end of the block must be found
    // without overflow.
    EXPECT_EQ(ColumnBlocks(10, 16, INT32_MAX).size(), 1U);
}

TEST_F(MapRunTest, ThreePartsRunAsSeparateProcessesJoinIntoTheSingleRunsMap) {
    TempDir out;
    const std::string cli = KUVO3_CLI;
    // The redirections stand in the middle of the command once the folder and part are added. The
    // shell takes them out wherever they are, so the arguments after them still reach the program.
    const std::string common = cli + " --root '" + SampleRoot().string() + "' --dtm '" + Header(SampleRoot()).string() +
                               "' --map --cell 10 --jobs 1 > /dev/null 2>&1";
    std::string parts;
    for (int k = 1; k <= 3; ++k) {
        // The ampersand puts each part in the background, so the three share the folder while they
        // write.
        parts += common + " --maps-dir '" + (out / "parts").string() + "' --part " + std::to_string(k) + "/3 & ";
    }
    // The three parts at once, then the single run.
    ASSERT_EQ(std::system(("(" + parts + "wait)").c_str()), 0);
    ASSERT_EQ(std::system((common + " --maps-dir '" + (out / "single").string() + "'").c_str()), 0);
    ASSERT_EQ(std::system((cli + " --join-parts --maps-dir '" + (out / "parts").string() + "' > /dev/null").c_str()), 0);
    for (const MapLayer& layer : kMapLayers) {
        const Raster single = Read(out / "single" / (std::string(layer.name) + ".tif"));
        // The single run writes a GeoTIFF for each layer; the join writes a VRT mosaic that points
        // to the parts, and GDAL reads both alike.
        const Raster joined = Read(out / "parts" / (std::string(layer.name) + ".vrt"));
        EXPECT_EQ(single.rows, 30);
        EXPECT_TRUE(SamePixels(single, joined)) << layer.name;
    }
    // The joined summary adds the same pixels in the same order as the single run.
    EXPECT_EQ(ReadFile(out / "parts/map_summary.csv"), ReadFile(out / "single/map_summary.csv"));
    // The PNG signature starts with a byte that is not text, followed by these three letters.
    EXPECT_EQ(ReadFile(out / "parts/HGM.png").substr(1, 3), "PNG");
    // Each part holds only its rectangle of tiles: the 2 x 3 tiles in two rows of parts,
    // two parts of 1 x 2 tiles in the north, one of 2 x 1 tiles in the south.
    const Raster second = Read(out / "parts/part-2-of-3/HGM.tif");
    // One tile by two at 10 m cells: 10 columns and 20 rows.
    EXPECT_EQ(second.columns, 10);
    EXPECT_EQ(second.rows, 20);
    EXPECT_EQ(Read(out / "parts/part-3-of-3/HGM.tif").columns, 20);
}

TEST_F(MapRunTest, WholePlotsNameAMissingNeighbourAndDoNotDependOnThreadsOrCache) {
    TempDir dir;
    const std::filesystem::path root = RootWithout(dir, "010_021.bin");
    // Plot 1 reaches the missing tile to its north, plot 2 lies inside one tile, plot 3's
    // centre lies in the missing tile.
    WriteFile(root / "data/kuvo3_alat.txt",
              "1,2515050.00,6857095.00\r\n2,2515150.00,6857050.00\r\n3,2515050.00,6857150.00\r\n");
    const TerrainModel model = LoadModel(root);
    std::vector<std::string> runs;
    // The first run has one thread and no tile cache, so tiles are read again when needed; the
    // second keeps the defaults. Both write to the same results file, which is why its text is
    // read before the next round.
    for (const bool alone : {true, false}) {
        EstimationOptions options;
        options.whole_plots = true;
        if (alone) {
            options.jobs = 1;
            options.tile_cache_bytes = 0;
        }
        RecordingUi ui;
        Plots plots;
        ASSERT_EQ(EstimationRun(model, root, ui, plots, options), StepOutcome::Completed);
        std::string run = ReadFile(root / "data/Regression_results.txt");
        // The events are added to the results text, so the comparison at the end also covers the
        // messages and their order.
        for (const std::string& event : ui.events) run += event + "\n";
        runs.push_back(run);
        std::vector<std::string> naming;
        for (const std::string& message : ui.Messages()) {
            if (message.find("010_021.bin") != std::string::npos) naming.push_back(message);
        }
        ASSERT_EQ(naming.size(), 2U);
        EXPECT_NE(naming[0].find("Plot 1 is estimated from the tiles that could be read."), std::string::npos) << naming[0];
        EXPECT_NE(naming[1].find("Plot 3 is left without estimates."), std::string::npos) << naming[1];
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0].find("\n001,2515050.00,6857095.00,"), std::string::npos);
    // Two commas after the coordinates would be an empty Vol, so not finding them shows that the
    // plot has one.
    EXPECT_EQ(runs[0].find("\n001,2515050.00,6857095.00,,"), std::string::npos) << "plot 1 has estimates";
}

TEST_F(MapRunTest, WholePlotsChangeOnlyPlotsThatReachAnotherTile) {
    TempDir dir;
    const std::filesystem::path root = RootWithout(dir, "none");
    WriteFile(root / "data/kuvo3_alat.txt", "1,2515050.00,6857095.00\r\n2,2515150.00,6857050.00\r\n");
    const TerrainModel model = LoadModel(root);
    std::vector<std::string> lines[2];
    // The flag is also the index into lines: 0 for plots from their own tile alone, 1 for whole
    // plots.
    for (const bool whole : {false, true}) {
        EstimationOptions options;
        options.whole_plots = whole;
        RecordingUi ui;
        Plots plots;
        ASSERT_EQ(EstimationRun(model, root, ui, plots, options), StepOutcome::Completed);
        std::istringstream results(ReadFile(root / "data/Regression_results.txt"));
        for (std::string line; std::getline(results, line);) lines[whole].push_back(line);
        EXPECT_GT(plots.at(1).pulse_count, 0);
    }
    // A header and two plots, so index 1 below is plot 1 and index 2 is plot 2.
    ASSERT_EQ(lines[0].size(), 3U);
    ASSERT_EQ(lines[1].size(), 3U);
    EXPECT_NE(lines[0][1], lines[1][1]);  // reaches the tile to its north
    EXPECT_EQ(lines[0][2], lines[1][2]);  // wholly inside its tile
}

TEST_F(MapRunTest, JoiningIncompletePartsFailsNamingWhatIsMissing) {
    TempDir out;
    // The folders are empty. Their names alone tell that there should be three parts and that the
    // second is absent, and this is reported before anything is read from them.
    std::filesystem::create_directories(out / "part-1-of-3");
    std::filesystem::create_directories(out / "part-3-of-3");
    RecordingUi ui;
    EXPECT_EQ(JoinMapParts(out.path(), ui), StepOutcome::Failed);
    ASSERT_EQ(ui.Messages().size(), 1U);
    EXPECT_NE(ui.Messages()[0].find("Map parts 2 of 3 are missing"), std::string::npos) << ui.Messages()[0];
}

// The names in a folder, hidden ones included.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // The order in which a directory is listed is unspecified, so the names are sorted to give the
    // same list each time.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the batch command with a shell prefix (a file size limit, say); its exit status.
int RunCli(const std::string& prefix, const std::string& arguments) {
    // The parentheses start a subshell, so a limit set by the prefix ends with the command. A
    // prefix needs its own semicolon, and exec puts the program in the place of that subshell.
    const std::string command = "(" + prefix + " exec " + std::string(KUVO3_CLI) + " " + arguments + ") > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    // The exit code is defined only if the shell ended normally; otherwise -1, which no exit
    // status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MapRunTest, AMapThatFailsPartWayLeavesTheEarlierSetWholeAndNothingOfItsOwn) {
    TempDir out;
    const std::string maps = (out / "maps").string();
    const std::string common = "--root '" + SampleRoot().string() + "' --dtm '" + Header(SampleRoot()).string() +
                               "' --map --maps-dir '" + maps + "' --jobs 1";
    ASSERT_EQ(RunCli("", common + " --cell 20"), 0);
    std::map<std::string, std::string> before;
    for (const std::string& name : NamesIn(out / "maps")) {
        // Names with a leading dot are the run's own bookkeeping, such as the lock file, and not
        // part of the set a user sees.
        if (name[0] != '.') before[name] = ReadFile(out / "maps" / name);
    }
    ASSERT_TRUE(before.contains("Vol.tif") && before.contains("map_summary.csv") && before.contains("Vol.png"));
    // A 10 m map runs into a file size limit: its GeoTIFFs fit, its quick-looks do not.
    ASSERT_EQ(RunCli("ulimit -f 8;", common + " --cell 10"), 1);
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadFile(out / "maps" / name), bytes) << name;
    std::vector<std::string> names = NamesIn(out / "maps");
    // The two extra names are the hidden ones that were left out of before. A layer or temporary
    // file of the failed run would raise the number.
    EXPECT_EQ(names.size(), before.size() + 2) << "the layers, the sets' folder and the lock file only";
    // Of the sets, only the one in place is left.
    EXPECT_EQ(NamesIn(out / "maps" / kMapSetsFolder).size(), 2U);
    // The next run replaces the whole set.
    MapOptions options = Options(out / "maps");  // no quick-looks
    options.cell = 10;
    RecordingUi ui;
    ASSERT_EQ(MapRun(LoadModel(SampleRoot()), SampleRoot(), options, ui), StepOutcome::Completed);
    // 30 rows come from 10 m cells over 300 m; the earlier set had 15. Two layers are looked at,
    // so a set replaced only in part would show.
    EXPECT_EQ(Read(out / "maps/Vol.tif").rows, 30);
    EXPECT_EQ(Read(out / "maps/pulses.tif").rows, 30);
    EXPECT_NE(ReadFile(out / "maps/map_summary.csv"), before["map_summary.csv"]);
    EXPECT_FALSE(std::filesystem::exists(out / "maps/Vol.png")) << "no quick-look of the earlier set is left";
    EXPECT_EQ(NamesIn(out / "maps" / kMapSetsFolder).size(), 2U);
}

TEST_F(MapRunTest, ASecondRunIntoAFolderBeingWrittenIsRefusedNamingTheFirst) {
    TempDir out;
    std::filesystem::create_directories(out / "maps");
    // What a run in another process holds while it writes (a lock of its own open file).
    auto held = OutputLock::Take(out / "maps/.kuvo3.lock", "The maps folder");
    ASSERT_TRUE(held.ok()) << held.error();
    const TerrainModel model = LoadModel(SampleRoot());
    MapOptions options = Options(out / "maps");
    RecordingUi ui;
    EXPECT_EQ(MapRun(model, SampleRoot(), options, ui), StepOutcome::Failed);
    ASSERT_EQ(ui.Messages().size(), 1U);
    EXPECT_NE(ui.Messages()[0].find("is being written by another run (process " + std::to_string(getpid())),
              std::string::npos)
        << ui.Messages()[0];
    // The refusal has to come before any layer is written into the other run's folder.
    EXPECT_FALSE(std::filesystem::exists(out / "maps/Vol.tif"));
    RecordingUi join_ui;
    std::filesystem::create_directories(out / "maps/part-1-of-1");
    EXPECT_EQ(JoinMapParts(out / "maps", join_ui), StepOutcome::Failed);
}

TEST_F(MapRunTest, JoiningRefusesPartsOfOtherGridsAndFoldersItCannotRead) {
    TempDir out;
    const TerrainModel model = LoadModel(SampleRoot());
    // An ASSERT inside a lambda leaves only the lambda, so after a failed part the test goes on
    // and the join reports the gap.
    const auto make_part = [&](const std::filesystem::path& maps, int k, int n, double cell) {
        MapOptions options = Options(maps);
        options.cell = cell;
        options.part = MapPart{k, n};
        options.quick_looks = false;
        RecordingUi ui;
        ASSERT_EQ(MapRun(model, SampleRoot(), options, ui), StepOutcome::Completed);
    };
    const auto join_message = [&](const std::filesystem::path& maps) {
        RecordingUi ui;
        EXPECT_EQ(JoinMapParts(maps, ui), StepOutcome::Failed);
        // Checked for each refused join: the parts must be judged before a mosaic is written.
        EXPECT_FALSE(std::filesystem::exists(maps / "Vol.vrt"));
        return ui.Messages().empty() ? std::string() : ui.Messages().back();
    };
    // Another cell size among the parts.
    make_part(out / "cells", 1, 3, 10);
    make_part(out / "cells", 2, 3, 5);
    make_part(out / "cells", 3, 3, 10);
    std::string message = join_message(out / "cells");
    EXPECT_NE(message.find("Map part 2 of 3 does not fit part 1 of 3: its cells are 5 m, not 10 m"), std::string::npos)
        << message;
    // A part of another run over the same place: it overlaps a part of this one.
    make_part(out / "rows", 1, 3, 10);
    make_part(out / "rows", 3, 3, 10);
    make_part(out / "other", 3, 3, 10);
    // The folder made as part 3 of the other run takes the name of part 2. Its cells are the same
    // as the others', but it covers the same tiles as the real part 3, so only a check of the
    // rectangles can find it.
    std::filesystem::rename(out / "other/part-3-of-3", out / "rows/part-2-of-3");
    message = join_message(out / "rows");
    EXPECT_NE(message.find("Map part 3 of 3 overlaps part 2 of 3"), std::string::npos) << message;
    // A part folder that is a link to itself.
    std::filesystem::create_directories(out / "loop");
    // The target is relative to the folder of the link, so it points to its own name and resolving
    // it fails with an error. The join has to report that with the folder's name and not stop with
    // an exception.
    std::filesystem::create_directory_symlink("part-1-of-1", out / "loop/part-1-of-1");
    message = join_message(out / "loop");
    EXPECT_NE(message.find("part-1-of-1"), std::string::npos) << message;
}

TEST_F(MapRunTest, AJoinThatCannotWriteLeavesNoMosaicUnderItsName) {
    TempDir out;
    const std::string common = "--root '" + SampleRoot().string() + "' --dtm '" + Header(SampleRoot()).string() +
                               "' --map --cell 10 --jobs 1 --maps-dir '" + (out / "parts").string() + "'";
    for (int k = 1; k <= 2; ++k) ASSERT_EQ(RunCli("", common + " --part " + std::to_string(k) + "/2"), 0);
    // Room for no file at all: every mosaic fails as it is written.
    EXPECT_EQ(RunCli("ulimit -f 0;", "--join-parts --maps-dir '" + (out / "parts").string() + "'"), 1);
    for (const std::string& name : NamesIn(out / "parts")) {
        // A match at position 0 means that the name starts with part-. The lock file stays on disk
        // after the run has ended.
        EXPECT_TRUE(name.rfind("part-", 0) == 0 || name == ".kuvo3.lock") << name << " left behind";
    }
    // The same parts join without the limit, so the failed attempt neither changed them nor left
    // the folder locked.
    EXPECT_EQ(RunCli("", "--join-parts --maps-dir '" + (out / "parts").string() + "'"), 0);
    EXPECT_EQ(Read(out / "parts/Vol.vrt").rows, 30);
}

}  // namespace
}  // namespace kuvo3
