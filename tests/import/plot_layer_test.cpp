// Field plots delivered as a vector layer: points or polygons, text ids, the layer's system.
#include "import/plot_layer.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <string>
#include <vector>

#include "import/import_steps.h"
#include "support/temp_dir.h"

namespace kuvo3::import {
namespace {

using testing::TempDir;

// Both pointers are to string literals in the tests, so nothing has to be freed. An empty id is
// used on purpose in one case.
struct Feature {
    const char* id;
    const char* wkt;  // the geometry
};

// A layer of `features` with a text column "Plot" in `driver` format, in `system`.
void WriteLayer(const std::filesystem::path& path, const char* driver, const std::vector<Feature>& features,
                const char* system) {
    // The ASSERT macros need a function that returns void, and a failure leaves only this
    // function: the calling test goes on and fails later at the import.
    GDALAllRegister();
    // The zero sizes and the unknown data type make a dataset without a raster, for vector layers
    // only.
    GDALDatasetH dataset = GDALCreate(GDALGetDriverByName(driver), path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(dataset, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(srs, system);
    // wkbUnknown leaves the shape open, so a GeoPackage layer can mix points and polygons. A
    // shapefile takes its kind from the first feature.
    OGRLayerH layer = GDALDatasetCreateLayer(dataset, "plots", srs, wkbUnknown, nullptr);
    ASSERT_NE(layer, nullptr);
    OGRFieldDefnH field = OGR_Fld_Create("Plot", OFTString);
    ASSERT_EQ(OGR_L_CreateField(layer, field, TRUE), OGRERR_NONE);
    // The layer has made its own copy of the field definition, so this one can be freed.
    OGR_Fld_Destroy(field);
    for (const Feature& f : features) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(feature, 0, f.id);
        OGRGeometryH geometry = nullptr;
        // The parser moves this pointer forward past the text it has read, so it gets a copy of
        // the pointer and f.wkt keeps its start.
        char* text = const_cast<char*>(f.wkt);
        ASSERT_EQ(OGR_G_CreateFromWkt(&text, srs, &geometry), OGRERR_NONE);
        // "Directly" hands the geometry over to the feature, which frees it in OGR_F_Destroy.
        // Freeing it here as well would free it twice.
        OGR_F_SetGeometryDirectly(feature, geometry);
        ASSERT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
    OSRDestroySpatialReference(srs);
    // Closing writes out what is still buffered, so the import can read the file only after this.
    GDALClose(dataset);
}

// The same two plots go through both formats and must give the same output files, whether the
// first comes as a point or as a polygon.
TEST(PlotLayerTest, PointsAndPolygonsOfAShapefileOrGeoPackageBecomePlotsWithTheirIds) {
    TempDir dir;
    // 20 m on a side from 2514100,6855100, so its centre is 2514110,6855110, the place expected
    // for plot 2.
    const Feature square{"PEPQ2", "POLYGON ((2514100 6855100,2514120 6855100,2514120 6855120,2514100 6855120,2514100 6855100))"};
    // A shapefile holds one kind of shape: there the first plot is a small square around its centre.
    const std::vector<Feature> points_and_polygons = {{"PEPQ1", "POINT (2514050.5 6855060.25)"}, square};
    // The first square is 1 m by 0.5 m, and its centre is 2514050.5,6855060.25, exactly the point
    // used in the GeoPackage.
    const std::vector<Feature> polygons = {
        {"PEPQ1", "POLYGON ((2514050 6855060,2514051 6855060,2514051 6855060.5,2514050 6855060.5,2514050 6855060))"},
        square};
    for (const auto& [name, driver] : {std::pair{"plots.shp", "ESRI Shapefile"}, std::pair{"plots.gpkg", "GPKG"}}) {
        SCOPED_TRACE(name);
        // Each format gets an empty root, so the files checked below can't come from the round
        // before.
        const TempDir root;
        WriteLayer(dir / name, driver, std::string(driver) == "GPKG" ? points_and_polygons : polygons, "EPSG:3067");
        const auto summary = ImportPlots(PlotsRequest{root.path(), MapTransform::Shift(0, 0), {}, dir / name});
        ASSERT_TRUE(summary.ok()) << summary.error();
        // Plots are numbered from 1 in the order of the features. The coordinate file carries only
        // these numbers, and plot_ids.csv ties them to the text ids.
        EXPECT_EQ(testing::ReadFile(root / "data/kuvo3_alat.txt"), "1,2514050.5,6855060.25\r\n2,2514110,6855110\r\n");
        EXPECT_EQ(testing::ReadFile(root / "data/plot_ids.csv"), "plot,id\r\n1,PEPQ1\r\n2,PEPQ2\r\n");
        // The layer's system is the survey's.
        EXPECT_TRUE(testing::ReadFile(root / "import.txt").starts_with("shift 0,0\r\ncrs PROJCS[\"ETRS89 / TM35FIN(E,N)\""))
            << testing::ReadFile(root / "import.txt");
    }
}

TEST(PlotLayerTest, DuplicateIdsAndFeaturesWithoutAPlaceAreRefusedNamingThem) {
    TempDir dir;
    // Messages count features from 1, so the second A1 is feature 3. POINT EMPTY is a geometry
    // object without coordinates and must be treated like none at all. The first message is cut
    // off before the place, which is not compared.
    const struct {
        const char* name;
        std::vector<Feature> features;
        const char* message;
    } cases[] = {
        {"twice.gpkg", {{"A1", "POINT (2514050 6855060)"}, {"B2", "POINT (2514060 6855060)"}, {"A1", "POINT (2514070 6855060)"}},
         "twice.gpkg feature 3: plot \"A1\" stands on "},
        {"empty.gpkg", {{"A1", "POINT EMPTY"}}, "empty.gpkg feature 1 (plot \"A1\"): it has no geometry"},
        {"noid.gpkg", {{"", "POINT (2514050 6855060)"}}, "noid.gpkg feature 1: the plot has no id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir root;
        WriteLayer(dir / c.name, "GPKG", c.features, "EPSG:3067");
        const auto summary = ImportPlots(PlotsRequest{root.path(), MapTransform::Shift(0, 0), {}, dir / c.name});
        ASSERT_FALSE(summary.ok());
        EXPECT_NE(summary.error().find(c.message), std::string::npos) << summary.error();
        // The first file has two good plots before the bad one, and still nothing may be written.
        EXPECT_FALSE(std::filesystem::exists(root / "data"));
    }
    // A layer in another system than the survey's.
    WriteLayer(dir / "kkj.gpkg", "GPKG", {{"A1", "POINT (2514050 6855060)"}}, "EPSG:2393");
    // The coordinates of this layer would suit the survey, so only the system recorded in the
    // layer can give the mismatch away. The survey's system comes with the request, because the
    // root is new and has no import.txt.
    MapTransform survey = MapTransform::Shift(0, 0);
    survey.SetSurveySystem("EPSG:3067");
    const TempDir root;
    const auto other = ImportPlots(PlotsRequest{root.path(), survey, {}, dir / "kkj.gpkg"});
    ASSERT_FALSE(other.ok());
    EXPECT_NE(other.error().find("kkj.gpkg records another coordinate system than the survey's \"EPSG:3067\""),
              std::string::npos)
        << other.error();
}

}  // namespace
}  // namespace kuvo3::import
