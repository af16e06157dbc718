// The plots of a results file as points a GIS places on the survey's own coordinates.
#include "export/plot_export.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "maps/gdal_raster.h"
#include "support/temp_dir.h"

namespace kuvo3 {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Plot 7 has all its estimates, plot 12 has none, and plot 300 has a negative N that must come
// through unchanged. The header's spaces after the commas are not part of the names the output is
// read by.
const char* const kResults =
    "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n"
    "7,2515050.5,6857050.25,184.2,25.9,1020,18.1,21.3\r\n"
    "12,2515150,6857150.75,,,,,\r\n"
    "300,2515250.125,6857250,0.5,0.1,-3,1.2,0.7\r\n";

// One feature read back, in the same shape for all four formats. The optionals tell a missing
// value from a real 0, which a plain double could not.
struct Point {
    long long plot = 0;
    std::string id;
    double x = 0;
    double y = 0;
    std::optional<double> vol;
    std::optional<double> n;
    std::optional<double> n_first;
    std::optional<double> vol_field;
    std::optional<double> hgm_field;
    bool has_g_field = false;
};

struct Layer {
    std::vector<Point> points;
    std::string system;  // as WKT; "" for none
};

// Copies the first layer into plain values, so the result needs no GDAL handle after the close. A
// file that does not open fails the test and gives an empty layer; EXPECT is used because ASSERT
// needs a function returning void.
Layer Read(const std::filesystem::path& path) {
    Layer layer;
    GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    EXPECT_NE(dataset, nullptr) << path;
    if (dataset == nullptr) return layer;
    OGRLayerH plots = GDALDatasetGetLayer(dataset, 0);
    // The layer owns this reference, so it is not released here. The exported WKT is the caller's
    // and is copied before CPLFree.
    if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(plots)) {
        char* wkt = nullptr;
        OSRExportToWkt(srs, &wkt);
        layer.system = wkt;
        CPLFree(wkt);
    }
    OGR_L_ResetReading(plots);
    while (OGRFeatureH f = OGR_L_GetNextFeature(plots)) {
        const OGRFeatureDefnH definition = OGR_F_GetDefnRef(f);
        // Gives -1 for a column the layer lacks, which the checks for optional columns below rely
        // on.
        const auto field = [&](const char* name) { return OGR_FD_GetFieldIndex(definition, name); };
        Point p;
        p.plot = OGR_F_GetFieldAsInteger64(f, field("plot"));
        if (field("id") >= 0) p.id = OGR_F_GetFieldAsString(f, field("id"));
        const auto value = [&](const char* name) -> std::optional<double> {
            const int i = field(name);
            // An empty CSV cell can read as a set but empty string, which GetFieldAsDouble would
            // turn into 0. Testing the text too makes an empty cell and a real null both nullopt.
            if (!OGR_F_IsFieldSetAndNotNull(f, i) || std::string(OGR_F_GetFieldAsString(f, i)).empty()) return std::nullopt;
            return OGR_F_GetFieldAsDouble(f, i);
        };
        p.vol = value("Vol");
        if (field("n_first") >= 0) p.n_first = value("n_first");
        p.n = value("N");
        if (field("Vol_field") >= 0) p.vol_field = value("Vol_field");
        if (field("HGM_field") >= 0) p.hgm_field = value("HGM_field");
        p.has_g_field = field("G_field") >= 0;
        // The geometry belongs to the feature, so its coordinates are taken before the feature is
        // destroyed. A layer without geometry gives them from its X and Y columns.
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
            p.x = OGR_G_GetX(g, 0);
            p.y = OGR_G_GetY(g, 0);
        } else {
            p.x = OGR_F_GetFieldAsDouble(f, field("X"));
            p.y = OGR_F_GetFieldAsDouble(f, field("Y"));
        }
        layer.points.push_back(p);
        OGR_F_Destroy(f);
    }
    GDALClose(dataset);
    return layer;
}

TEST(PlotExportTest, EveryFormatHoldsThePlotsAtTheSurveysCoordinatesWithTheirEstimates) {
    GDALAllRegister();
    TempDir dir;
    WriteFile(dir / "data/Regression_results.txt", kResults);
    // The export must take this shift off again: plot 7 goes to 2515050.5 - 1630000 = 885050.5 and
    // 6857050.25 - 6227000 = 630050.25.
    WriteFile(dir / "import.txt", "shift 1630000,6227000\r\ncrs EPSG:3067\r\n");
    // Step 3's features: plot 7 on two lines (the last holds all its pulses), none for 300.
    WriteFile(dir / "data/kuvo3_features.csv",
              "plot,X,Y,n_first,n_last,hf_mean\n7,2515050.5,6857050.25,10,9,1\n12,2515150,6857150.75,0,0,\n"
              "7,2515050.5,6857050.25,412,398,1\n");
    WriteFile(dir / "data/plot_ids.csv", "plot,id\r\n7,PEPQ7\r\n12,\"a, \"\"b\"\"\"\r\n300,K-300\r\n");
    // Field values of two plots, one named by its field id, the other by its number.
    WriteFile(dir / "field.csv", "plot,vol,hgm\nPEPQ7,190,18.5\n300,,2\n");
    for (const char* name : {"plots.gpkg", "plots.shp", "plots.geojson", "plots.csv"}) {
        SCOPED_TRACE(name);
        // No coordinate system is given here, so it has to come from import.txt. The mapping pairs
        // a results column with a field table column; G is not paired, so no G_field may appear.
        const ExportOptions options{dir.path(), dir / "data/Regression_results.txt", dir / "out" / name, std::nullopt,
                                    dir / "data/kuvo3_features.csv",
                                    ExportFieldTable{dir / "field.csv", std::nullopt, "Vol=vol,HGM=hgm"}};
        std::filesystem::create_directories(dir / "out");
        const auto exported = ExportPlots(options);
        ASSERT_TRUE(exported.ok()) << exported.error();
        EXPECT_EQ(exported->plots, 3U);
        const Layer layer = Read(dir / "out" / name);
        ASSERT_EQ(layer.points.size(), 3U);
        EXPECT_EQ(layer.points[0].plot, 7);
        EXPECT_EQ(layer.points[0].id, "PEPQ7");
        EXPECT_EQ(layer.points[1].id, "a, \"b\"");
        // The last of plot 7's two lines counts, 412 and not 10. Plot 12 has a line that says 0
        // and plot 300 has no line, so one stays 0 and the other is null.
        EXPECT_EQ(layer.points[0].n_first, 412.0);
        EXPECT_EQ(layer.points[1].n_first, 0.0);
        EXPECT_EQ(layer.points[2].n_first, std::nullopt);
        EXPECT_NEAR(layer.points[0].x, 885050.5, 0.001);
        EXPECT_NEAR(layer.points[0].y, 630050.25, 0.001);
        EXPECT_NEAR(layer.points[2].x, 885250.125, 0.001);
        EXPECT_EQ(layer.points[0].vol, 184.2);
        EXPECT_EQ(layer.points[1].plot, 12);
        EXPECT_EQ(layer.points[1].vol, std::nullopt);  // an empty estimate stays empty, not 0
        EXPECT_EQ(layer.points[2].n, -3.0);
        // The field values joined, null where the field table has none; no G column, no G_field.
        EXPECT_EQ(layer.points[0].vol_field, 190.0);
        EXPECT_EQ(layer.points[0].hgm_field, 18.5);
        EXPECT_EQ(layer.points[1].vol_field, std::nullopt);
        EXPECT_EQ(layer.points[2].vol_field, std::nullopt);
        EXPECT_EQ(layer.points[2].hgm_field, 2.0);
        EXPECT_FALSE(layer.points[0].has_g_field);
        if (std::string(name) != "plots.csv") {
            // Compared by meaning, not as text, since the layer gives WKT and the expected system
            // is a code. The CSV is left out because the table carries no system.
            const auto same = SameCoordinateSystem(layer.system, "EPSG:3067");
            EXPECT_TRUE(same.ok() && *same) << layer.system;
        }
    }
    // Nothing of the work is left beside the files.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
        EXPECT_EQ(entry.path().filename().string().find(".export-"), std::string::npos) << entry.path();
    }
}

// With no import.txt there is no shift to take off, so the results' coordinates go out as they are
// and the option supplies the system. The record written further down must come after these cases,
// which need a root without one.
TEST(PlotExportTest, ALegacyRootKeepsTheResultsCoordinatesAndRefusalsNameTheCause) {
    GDALAllRegister();
    TempDir dir;
    WriteFile(dir / "r.txt", kResults);
    const auto plain = ExportPlots({dir.path(), dir / "r.txt", dir / "p.geojson", std::string("EPSG:3067")});
    ASSERT_TRUE(plain.ok()) << plain.error();
    const Layer layer = Read(dir / "p.geojson");
    ASSERT_EQ(layer.points.size(), 3U);
    EXPECT_NEAR(layer.points[0].x, 2515050.5, 0.001);

    const struct {
        const char* name;
        ExportOptions options;
        const char* message;
    } refused[] = {
        {"extension", {dir.path(), dir / "r.txt", dir / "p.kml", std::nullopt}, "name a .gpkg, .shp, .geojson or .csv"},
        {"no results", {dir.path(), dir / "none.txt", dir / "q.gpkg", std::nullopt}, "Cannot read the results file"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto result = ExportPlots(c.options);
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().find(c.message), std::string::npos) << result.error();
        EXPECT_FALSE(std::filesystem::exists(c.options.out));
    }
    WriteFile(dir / "import.txt", "shift 0,0\r\ncrs EPSG:3067\r\n");
    // The shift is zero, so only the system given can clash with the record. The export must
    // refuse instead of choosing one of the two.
    const auto contradiction = ExportPlots({dir.path(), dir / "r.txt", dir / "c.gpkg", std::string("EPSG:2393")});
    ASSERT_FALSE(contradiction.ok());
    EXPECT_NE(contradiction.error().find("contradicts the coordinate system \"EPSG:3067\""), std::string::npos)
        << contradiction.error();
    EXPECT_FALSE(std::filesystem::exists(dir / "c.gpkg"));
}

}  // namespace
}  // namespace kuvo3
