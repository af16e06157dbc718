// kuvo3-cli --stands on a small maps folder made here: stand polygons in other coordinate
// systems, totals checked against the pixels whose centres lie inside each stand.
#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "common/number_format.h"
#include "maps/gdal_raster.h"
#include "support/temp_dir.h"

namespace kuvo3 {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The maps: 6 x 5 pixels of 10 m in EPSG:3067, the north-west corner at (500000, 7000050).
constexpr std::int32_t kColumns = 6;
constexpr std::int32_t kRows = 5;
constexpr double kWest = 500000;
constexpr double kNorth = 7000050;
// 10 m x 10 m is 100 m2, a hundredth of a hectare.
constexpr double kCellHa = 0.01;

// Pixels are numbered along the rows from the north-west corner: pixel 8 is column 2 of row 1, its
// centre at 500000 + 5 + 20 = 500025.
double CentreX(std::size_t i) { return kWest + 5 + 10.0 * static_cast<double>(i % kColumns); }
// Rows go south, hence the minus: pixel 8 in row 1 lies at 7000050 - 5 - 10 = 7000035.
double CentreY(std::size_t i) { return kNorth - 5 - 10.0 * static_cast<double>(i / kColumns); }

// The pixels of the five estimates and the quality bits, row-major.
struct Pixels {
    std::vector<float> layers[5];  // Vol, G, N, HGM, DGM
    // The value 4 marks open land; 1, 2 and 8 are the bits summed as flagged area.
    std::vector<std::uint8_t> quality;
};

// Vol, N and the heights rise with the pixel index, so taking a neighbouring pixel by mistake
// changes a stand's sums. The exceptions set after the loop sit inside the stands: 8 and 13 in A,
// and 15, 20 and 23 in B.
Pixels FixturePixels() {
    Pixels p;
    for (std::size_t i = 0; i < kColumns * kRows; ++i) {
        const auto f = static_cast<float>(i);
        p.layers[0].push_back(100 + 10 * f);
        p.layers[1].push_back(5 + static_cast<float>(i % 4));
        p.layers[2].push_back(400 + 20 * f);
        p.layers[3].push_back(10 + 0.5F * f);
        p.layers[4].push_back(12 + 0.25F * f);
        p.quality.push_back(0);
    }
    for (auto& layer : p.layers) layer[8] = NAN;  // nodata
    p.layers[3][13] = NAN;                       // no height, the rest estimated
    // The zeros count in the means of Vol, G and N and pull them down, while G = 0 gives the pixel
    // no weight in the heights.
    for (const std::size_t l : {0U, 1U, 2U}) p.layers[l][15] = 0;  // open land
    p.layers[3][15] = p.layers[4][15] = NAN;
    p.quality[15] = 4;
    // Two bits on one pixel catch flagged area that is counted per bit instead of per pixel.
    p.quality[20] = 2 | 8;
    p.quality[23] = 1;
    return p;
}

// An axis-parallel rectangle in the maps' coordinates.
struct Rect {
    double west, south, east, north;
    // Points on an edge are outside. The fixture's edges pass at least 2 m from the pixel centres,
    // so neither the edge rule nor the tiny shifts of reprojection change which pixels a stand
    // holds.
    bool Holds(double x, double y) const { return x > west && x < east && y > south && y < north; }
    double Area() const { return (east - west) * (north - south); }
    // Gives only the bracketed ring, closed by repeating its first corner; FixtureStand::Wkt adds
    // the type around it. At the stream's default of six digits 7000018 would come out as
    // 7.00002e+06, hence the precision of 17.
    std::string Wkt() const {
        std::ostringstream text;
        text.precision(17);
        text << "(" << west << " " << south << "," << east << " " << south << "," << east << " " << north << "," << west
             << " " << north << "," << west << " " << south << ")";
        return text.str();
    }
};

// A stand of the fixture: parts, with holes in its first part.
struct FixtureStand {
    std::string id;
    int nr;
    std::vector<Rect> parts;
    std::vector<Rect> holes;

    // A pixel must lie in some part and in none of the holes, so the holes are applied after all
    // the parts.
    bool Holds(std::size_t pixel) const {
        const double x = CentreX(pixel);
        const double y = CentreY(pixel);
        bool in = false;
        for (const Rect& r : parts) in = in || r.Holds(x, y);
        for (const Rect& r : holes) in = in && !r.Holds(x, y);
        return in;
    }
    // Holes are written as inner rings of the first polygon, so they must lie inside parts[0].
    std::string Wkt() const {
        std::string text = "MULTIPOLYGON(";
        for (std::size_t i = 0; i < parts.size(); ++i) {
            text += (i == 0 ? "(" : ",(") + parts[i].Wkt();
            if (i == 0) {
                for (const Rect& hole : holes) text += "," + hole.Wkt();
            }
            text += ")";
        }
        return text + ")";
    }
    // Holds only while parts do not overlap and holes lie wholly inside: A is 32 x 32 - 8 x 8 =
    // 960 m2.
    double Area() const {
        double area = 0;
        for (const Rect& r : parts) area += r.Area();
        for (const Rect& r : holes) area -= r.Area();
        return area;
    }
};

// A: nine centres but one in a hole, one of them nodata; B: two parts, one reaching past
// the east edge, with the open-land and the flagged pixels; C: outside the maps.
const std::vector<FixtureStand> kStands = {
    {"A", 11, {{kWest, kNorth - 32, kWest + 32, kNorth}}, {{kWest + 1, kNorth - 29, kWest + 9, kNorth - 21}}},
    {"B", 12, {{kWest + 31, kNorth - 50, kWest + 75, kNorth - 23}, {kWest + 12, kNorth - 49, kWest + 28, kNorth - 31}}, {}},
    {"C", 13, {{kWest - 900, kNorth, kWest - 800, kNorth + 100}}, {}},
};

// The figures of a stand, worked out from the fixture's pixels.
struct Expected {
    std::vector<std::optional<double>> figures;  // in the CSV's column order
    double total_vol = 0;                         // the sum of the pixels' Vol x cell area
    std::optional<double> hgm;
};

// Tests all 30 pixels against the plain rectangles, independently of the program being run. Stand
// A holds pixels 0, 1, 2, 6, 7, 8, 13 and 14; 8 is nodata, so seven count: 0.07 ha mapped, Vol
// summing to 1130, a mean of about 161.43 and a total of 11.3 m3.
Expected ExpectedFigures(const FixtureStand& stand, const Pixels& p, bool quality) {
    double sum[5] = {};
    int count[3] = {};
    double weighted[2] = {};
    double weights[2] = {};
    int open = 0;
    int flagged = 0;
    Expected e;
    for (std::size_t i = 0; i < p.quality.size(); ++i) {
        if (!stand.Holds(i)) continue;
        for (std::size_t l = 0; l < 3; ++l) {
            // Nodata is judged layer by layer, so each mean divides by its own count.
            if (std::isnan(p.layers[l][i])) continue;
            sum[l] += p.layers[l][i];
            ++count[l];
        }
        if (!std::isnan(p.layers[0][i])) e.total_vol += p.layers[0][i] * kCellHa;
        for (std::size_t h = 0; h < 2; ++h) {
            // A pixel enters both the weighted sum and the weights, or neither. Pixel 13 has a DGM
            // but no HGM, so in stand A it counts for h = 1 and not for h = 0.
            if (!std::isnan(p.layers[3 + h][i]) && p.layers[1][i] > 0) {
                weighted[h] += static_cast<double>(p.layers[3 + h][i]) * p.layers[1][i];
                weights[h] += p.layers[1][i];
            }
        }
        open += (p.quality[i] & 4) != 0;
        // The comparison makes it one per pixel: pixel 20 with 2 | 8 adds 1, not 2.
        flagged += (p.quality[i] & (1 | 2 | 8)) != 0;
    }
    // No value instead of 0 / 0 when nothing was counted; such figures are expected as empty CSV
    // fields and as nulls in the GeoPackage.
    const auto mean = [&](std::size_t l) { return count[l] > 0 ? std::optional(sum[l] / count[l]) : std::nullopt; };
    const auto by_g = [&](std::size_t h) { return weights[h] > 0 ? std::optional(weighted[h] / weights[h]) : std::nullopt; };
    e.hgm = by_g(0);
    // This order, the columns of kHeader and the patterns in ExpectedCsv must stay in step.
    // Without a quality layer the open-land and flagged areas have no value, which is different
    // from 0.
    e.figures = {stand.Area() / 10000,
                 count[0] * kCellHa,
                 quality ? std::optional(open * kCellHa) : std::nullopt,
                 quality ? std::optional(flagged * kCellHa) : std::nullopt,
                 mean(0),
                 mean(1),
                 mean(2),
                 by_g(0),
                 by_g(1),
                 count[0] > 0 ? std::optional(e.total_vol) : std::nullopt,
                 count[2] > 0 ? std::optional(sum[2] * kCellHa) : std::nullopt};
    return e;
}

const char* const kHeader = "stand,area_ha,mapped_ha,open_land_ha,flagged_ha,Vol,G,N,HGM,DGM,total_Vol_m3,total_N\r\n";

// Stand C holds no pixel, so its row has the area, three zeros when there is a quality layer, and
// then seven bare commas.
std::string ExpectedCsv(const Pixels& p, bool quality, bool by_nr) {
    const char* patterns[] = {"0.0000", "0.0000", "0.0000", "0.0000", "0.000", "0.000",
                              "0.000",  "0.000",  "0.000",  "0.0",    "0.0"};
    std::string text = kHeader;
    for (const FixtureStand& stand : kStands) {
        text += by_nr ? std::to_string(stand.nr) : stand.id;
        const Expected e = ExpectedFigures(stand, p, quality);
        for (std::size_t i = 0; i < e.figures.size(); ++i) {
            text += "," + (e.figures[i] ? FormatNumber(*e.figures[i], patterns[i]) : std::string());
        }
        text += "\r\n";
    }
    return text;
}

// A single-band raster of `rows` rows of the fixture from `first_row` on.
void WriteRaster(const std::filesystem::path& path, const std::vector<float>& values, std::int32_t first_row,
                 std::int32_t rows) {
    // The north edge moves down with the first row: for row 3 it is 7000050 - 30 = 7000020.
    const GeoTransform transform{kWest, 10, 0, kNorth - 10.0 * first_row, 0, -10};
    auto raster = GdalDataset::CreateFloat32GeoTiff(path, kColumns, rows, transform, std::string("EPSG:3067"));
    ASSERT_TRUE(raster.ok()) << raster.error();
    // The values cover the whole grid whatever part is written, so row 3 starts at element 3 x 6 =
    // 18. A returned value means failure, also from Close, which is called explicitly so that an
    // error while finishing the file is reported.
    ASSERT_FALSE(raster->WriteRows(0, rows, values.data() + first_row * kColumns).has_value());
    ASSERT_FALSE(raster->Close().has_value());
}

void WriteQuality(const std::filesystem::path& path, const std::vector<std::uint8_t>& bits) {
    GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kColumns, kRows, 1, GDT_Byte, nullptr);
    ASSERT_NE(dataset, nullptr);
    double transform[6] = {kWest, 10, 0, kNorth, 0, -10};
    GDALSetGeoTransform(dataset, transform);
    OGRSpatialReferenceH system = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(system, 3067);
    GDALSetSpatialRef(dataset, system);
    // The dataset keeps its own copy of the system, so this one can be released at once.
    OSRDestroySpatialReference(system);
    // GDALRasterIO takes a non-const buffer even when writing, so the const input is copied.
    std::vector<std::uint8_t> copy = bits;
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, kColumns, kRows, copy.data(), kColumns, kRows,
                           GDT_Byte, 0, 0),
              CE_None);
    // Closing flushes the raster to disk, which must happen before the program is started on it.
    GDALClose(dataset);
}

// The five layers (and pulses, which a join needs) of rows [first_row, first_row + rows).
void WriteMaps(const std::filesystem::path& folder, const Pixels& p, std::int32_t first_row, std::int32_t rows) {
    std::filesystem::create_directories(folder);
    const char* names[] = {"Vol", "G", "N", "HGM", "DGM"};
    for (std::size_t l = 0; l < 5; ++l) WriteRaster(folder / (std::string(names[l]) + ".tif"), p.layers[l], first_row, rows);
    // Filled for the whole grid, not just for the rows written, because WriteRaster skips
    // first_row rows into the vector.
    WriteRaster(folder / "pulses.tif", std::vector<float>(kColumns * kRows, 100), first_row, rows);
}

// The stands as a vector file of GDAL's driver `driver`, in the system EPSG:`epsg`; `extra`
// adds features given as WKT in the maps' system (with id "X").
void WriteStands(const std::filesystem::path& path, const char* driver, int epsg, const std::vector<FixtureStand>& stands,
                 const std::vector<std::string>& extra = {}) {
    std::filesystem::create_directories(path.parent_path());
    GDALDatasetH dataset = GDALCreate(GDALGetDriverByName(driver), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(dataset, nullptr) << path;
    OGRSpatialReferenceH maps = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH target = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(maps, 3067);
    OSRImportFromEPSG(target, epsg);
    // Keeps coordinates as easting, northing and longitude, latitude. Without it the
    // transformation would follow the official order of EPSG:4326 and put latitude first.
    OSRSetAxisMappingStrategy(maps, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(target, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH transformation = OCTNewCoordinateTransformation(maps, target);
    // wkbUnknown lets the same layer type take multipolygons and the point of the refusal test.
    OGRLayerH layer = GDALDatasetCreateLayer(dataset, "stand_polygons", target, wkbUnknown, nullptr);
    // The creation order gives stand index 0 and nr index 1, which the setters below rely on.
    for (const auto& [field_name, type] : {std::pair{"stand", OFTString}, std::pair{"nr", OFTInteger}}) {
        OGRFieldDefnH field = OGR_Fld_Create(field_name, type);
        OGR_L_CreateField(layer, field, TRUE);
        OGR_Fld_Destroy(field);
    }
    std::vector<std::pair<std::string, std::string>> features;
    for (const FixtureStand& s : stands) features.emplace_back(s.id, s.Wkt());
    for (const std::string& wkt : extra) features.emplace_back("X", wkt);
    // Numbers run from 11 in feature order, which matches the 11, 12 and 13 stated in kStands.
    // FixtureStand::nr itself is not read here, so reordering the stands would break the match.
    int nr = 11;
    for (const auto& [id, wkt] : features) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(feature, 0, id.c_str());
        OGR_F_SetFieldInteger(feature, 1, nr++);
        // The parser moves this pointer forward and does not change the characters, so wkt stays
        // intact.
        char* text = const_cast<char*>(wkt.c_str());
        OGRGeometryH geometry = nullptr;
        ASSERT_EQ(OGR_G_CreateFromWkt(&text, maps, &geometry), OGRERR_NONE) << wkt;
        ASSERT_EQ(OGR_G_Transform(geometry, transformation), OGRERR_NONE);
        // The feature takes ownership of the geometry, so destroying the feature frees both.
        OGR_F_SetGeometryDirectly(feature, geometry);
        ASSERT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
    OCTDestroyCoordinateTransformation(transformation);
    OSRDestroySpatialReference(maps);
    OSRDestroySpatialReference(target);
    GDALClose(dataset);
}

struct CliRun {
    // Stays -1 when the program could not be started or ended without exiting, which no real exit
    // code can equal.
    int status = -1;
    std::string output;  // standard output and error
};

// Goes through the shell, with standard error merged into the pipe so that messages from both
// streams can be checked. Paths in the arguments need Quoted.
CliRun RunCli(const std::string& arguments) {
    CliRun run;
    FILE* pipe = popen((std::string(KUVO3_CLI) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    // The loop above has read the pipe to its end; closing it earlier could stop a program that is
    // still writing. pclose returns a wait status, from which the exit code has to be extracted.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep the shell from splitting or expanding the path, provided the path has no
// single quote itself.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The names a run left in a folder that are its own: outputs and partial files.
std::vector<std::string> StandFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Any name containing "stands" counts, so input files must be kept out of the folder
        // examined.
        if (name.find("stands") != std::string::npos) names.push_back(name);
    }
    return names;
}

class StandsRun : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the outputs of one test cannot reach
    // another. The drivers must be registered before WriteQuality asks for GTiff by name.
    void SetUp() override {
        GDALAllRegister();
        WriteMaps(dir / "maps", pixels, 0, kRows);
        WriteQuality(dir / "maps/quality.tif", pixels.quality);
    }
    TempDir dir;
    const Pixels pixels = FixturePixels();
};

// The stands are written in degrees, so they must be brought back to the maps' system before
// pixels are picked. Stand B reaches past the grid and holds 13 centres: 0.13 ha mapped out of an
// area of 0.1476 ha.
TEST_F(StandsRun, StandsInAnotherSystemGetTheSumsOfThePixelsWhoseCentresTheyHold) {
    WriteStands(dir / "stands.gpkg", "GPKG", 4326, kStands);
    const CliRun run = RunCli("--maps-dir " + Quoted(dir / "maps") + " --stands " + Quoted(dir / "stands.gpkg"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "Stand totals of 3 stands written to " + (dir / "maps/stands.csv").string() + " and " +
                              (dir / "maps/stands.gpkg").string() + ".\n");
    EXPECT_EQ(ReadFile(dir / "maps/stands.csv"), ExpectedCsv(pixels, true, false));

    // The GeoPackage: the stands in the maps' system, the figures unrounded, empty ones null.
    GDALDatasetH dataset = GDALOpenEx((dir / "maps/stands.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_NE(dataset, nullptr);
    OGRLayerH layer = GDALDatasetGetLayerByName(dataset, "stands");
    ASSERT_NE(layer, nullptr);
    char* wkt = nullptr;
    OSRExportToWkt(OGR_L_GetSpatialRef(layer), &wkt);
    const auto same = SameCoordinateSystem(wkt, "EPSG:3067");
    // OSRExportToWkt allocates the text for the caller, who frees it once the comparison is done.
    CPLFree(wkt);
    EXPECT_TRUE(same.ok() && *same);
    ASSERT_EQ(OGR_L_GetFeatureCount(layer, TRUE), 3);
    OGR_L_ResetReading(layer);
    // Features are expected in input order, so they are paired with kStands one by one.
    for (const FixtureStand& stand : kStands) {
        SCOPED_TRACE(stand.id);
        OGRFeatureH feature = OGR_L_GetNextFeature(layer);
        ASSERT_NE(feature, nullptr);
        // Tells a null field from 0 by returning no value for null. The lambda reads the current
        // feature and must not be used after that feature is destroyed.
        const auto field = [&](const char* name) {
            const int i = OGR_F_GetFieldIndex(feature, name);
            EXPECT_GE(i, 0) << name;
            return OGR_F_IsFieldSetAndNotNull(feature, i) ? std::optional(OGR_F_GetFieldAsDouble(feature, i)) : std::nullopt;
        };
        const Expected e = ExpectedFigures(stand, pixels, true);
        EXPECT_STREQ(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "stand")), stand.id.c_str());
        // figures[4] is the mean Vol, present when the stand holds a pixel with data. Stand C has
        // none and must show nulls beside a mapped area of 0.
        if (e.figures[4]) {
            EXPECT_NEAR(*field("total_Vol_m3"), e.total_vol, 1e-9);
            EXPECT_NEAR(*field("HGM"), *e.hgm, 1e-9);
        } else {
            EXPECT_EQ(field("total_Vol_m3"), std::nullopt);
            EXPECT_EQ(field("HGM"), std::nullopt);
            EXPECT_EQ(field("mapped_ha"), 0.0);
        }
        EXPECT_NEAR(*field("area_ha"), stand.Area() / 10000, 1e-9);
        // The feature still owns this geometry, so it is not destroyed separately. Its corners
        // went to degrees and back, hence the tolerance.
        EXPECT_NEAR(OGR_G_Area(OGR_F_GetGeometryRef(feature)), stand.Area(), 1e-4);
        OGR_F_Destroy(feature);
    }
    GDALClose(dataset);
}

TEST_F(StandsRun, AShapefileWithItsIdFieldNamedGivesTheSameTotals) {
    WriteStands(dir / "in/stands.shp", "ESRI Shapefile", 3857, kStands);
    // The field was created as nr and is asked for as NR, so the name must match regardless of
    // case. The rows then start with 11, 12 and 13 instead of the letters.
    const CliRun run = RunCli("--maps-dir " + Quoted(dir / "maps") + " --stands " + Quoted(dir / "in/stands.shp") +
                           " --stand-id NR");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(dir / "maps/stands.csv"), ExpectedCsv(pixels, true, true));
}

TEST_F(StandsRun, AJoinedMosaicIsTotalledLikeTheSingleMap) {
    WriteStands(dir / "stands.gpkg", "GPKG", 4326, kStands);
    // The seam at 7000020 cuts through stand B, whose pixels lie in rows 2 to 4, so its sums need
    // both parts. No quality raster is written for them, hence the false passed to ExpectedCsv.
    WriteMaps(dir / "parts/part-1-of-2", pixels, 0, 3);
    WriteMaps(dir / "parts/part-2-of-2", pixels, 3, 2);
    // The join has to come first: until then the folder holds only the two part folders and no map
    // of its own.
    const CliRun join = RunCli("--maps-dir " + Quoted(dir / "parts") + " --join-parts");
    ASSERT_EQ(join.status, 0) << join.output;
    const CliRun run = RunCli("--maps-dir " + Quoted(dir / "parts") + " --stands " + Quoted(dir / "stands.gpkg"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(dir / "parts/stands.csv"), ExpectedCsv(pixels, false, false));
}

TEST_F(StandsRun, RefusalsNameTheCauseAndLeaveNoOutput) {
    WriteStands(dir / "stands.gpkg", "GPKG", 4326, kStands);
    // With no stands given, the point is feature 1, as the expected message says.
    WriteStands(dir / "points.gpkg", "GPKG", 3067, {}, {"POINT(500010 7000010)"});
    // The id A lands on features 1 and 2 although their nr values differ, so only the stand field
    // repeats.
    WriteStands(dir / "twice.gpkg", "GPKG", 3067, {kStands[0], kStands[0]});
    WriteFile(dir / "broken.gpkg", "not a GeoPackage\n");
    std::filesystem::create_directories(dir / "empty");
    const std::string maps = " --maps-dir " + Quoted(dir / "maps");
    // Status 1 is expected for input that cannot be used and 2 for options that do not go
    // together.
    const struct {
        const char* name;
        std::string arguments;
        int status;
        std::string message;
    } cases[] = {
        {"no maps", "--maps-dir " + Quoted(dir / "empty") + " --stands " + Quoted(dir / "stands.gpkg"), 1,
         (dir / "empty").string() + " holds no maps (Vol.tif or Vol.vrt); run --map first."},
        {"unknown id field", maps + " --stands " + Quoted(dir / "stands.gpkg") + " --stand-id kuvio", 1,
         "no field \"kuvio\" for --stand-id; its fields are \"stand\", \"nr\"."},
        {"points", maps + " --stands " + Quoted(dir / "points.gpkg"), 1, "feature 1: a Point, not a polygon"},
        {"same id twice", maps + " --stands " + Quoted(dir / "twice.gpkg"), 1,
         "feature 2: stand \"A\" stands on " + (dir / "twice.gpkg").string() + " feature 1 too"},
        {"not a vector file", maps + " --stands " + Quoted(dir / "broken.gpkg"), 1,
         (dir / "broken.gpkg").string() + ": GDAL cannot open it as a vector file"},
        {"with a step", maps + " --stands " + Quoted(dir / "stands.gpkg") + " --map", 2, "--stands runs no step"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = RunCli(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // The cases share one maps folder, so a file left by one refusal would make the later
        // cases fail too.
        EXPECT_EQ(StandFilesIn(dir / "maps"), std::vector<std::string>());
    }
}

}  // namespace
}  // namespace kuvo3
