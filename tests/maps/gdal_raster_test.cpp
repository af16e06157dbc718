/*
 * Writes small GeoTIFFs through GdalDataset and checks what a later open finds in them, partly
 * through GDAL's own C calls. Where pixels are written the order is create, write rows, build
 * overviews, close; the path is opened again only after the close, so the checks see the file and
 * not the writer's state. Create, open and read return a result asked with ok(), while the steps
 * on an open dataset return an optional that holds a value only on failure.
 */
#include "maps/gdal_raster.h"

#include <gtest/gtest.h>

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "support/temp_dir.h"

namespace kuvo3 {
namespace {

TEST(GdalRaster, WritesAndReadsBackFloat32WithNanNodataTransformAndCrs) {
    testing::TempDir dir;
    // GDAL's order: west edge, pixel width, row rotation, north edge, column rotation, pixel
    // height. The height is negative because rows run south: 2 rows of 20 m reach from 6857300
    // down to 6857260.
    const GeoTransform transform{2515000.0, 20.0, 0.0, 6857300.0, 0.0, -20.0};
    auto created = GdalDataset::CreateFloat32GeoTiff(dir / "a.tif", 3, 2, transform, std::string("EPSG:3067"));
    ASSERT_TRUE(created.ok()) << created.error();
    const float values[] = {1.5F, NAN, -3.25F, 1e30F, 0.0F, 7.0F};
    ASSERT_FALSE(created->WriteRows(0, 1, values).has_value());
    // The second row starts at index 3, one full width of 3 columns into the array.
    ASSERT_FALSE(created->WriteRows(1, 1, values + 3).has_value());
    ASSERT_FALSE(created->BuildOverviews().has_value());
    ASSERT_FALSE(created->Close().has_value());

    auto opened = GdalDataset::Open(dir / "a.tif");
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->columns(), 3);
    EXPECT_EQ(opened->rows(), 2);
    EXPECT_EQ(opened->transform(), transform);
    EXPECT_NE(opened->projection().find("ETRS89"), std::string::npos);
    const auto read = opened->ReadAll();
    ASSERT_TRUE(read.ok());
    for (std::size_t i = 0; i < 6; ++i) {
        // NaN is unequal to itself, so the empty pixel needs its own test.
        if (std::isnan(values[i])) {
            EXPECT_TRUE(std::isnan((*read)[i]));
        } else {
            EXPECT_EQ((*read)[i], values[i]) << i;
        }
    }
}

// Overviews halve the raster until one fits in a 256-pixel tile; a raster that fits in one
// tile has none.
TEST(GdalRaster, OverviewsStopWhereOneFitsInATile) {
    testing::TempDir dir;
    const GeoTransform transform{2515000.0, 5.0, 0.0, 6857300.0, 0.0, -5.0};
    // 600 x 300 halves to 300 x 150, still too wide, then to 150 x 75: two overviews. 257 is one
    // pixel too wide and needs one; 256 just fits.
    for (const auto& [columns, rows, expected] : {std::tuple{600, 300, 2}, std::tuple{257, 40, 1}, std::tuple{256, 256, 0},
                                                  std::tuple{80, 80, 0}}) {
        // Only the width is in the name, so the cases need different widths to get a file each.
        const auto path = dir / ("r" + std::to_string(columns) + ".tif");
        auto created = GdalDataset::CreateFloat32GeoTiff(path, columns, rows, transform, std::nullopt);
        ASSERT_TRUE(created.ok()) << created.error();
        const std::vector<float> row(static_cast<std::size_t>(columns), 1.0F);
        for (int r = 0; r < rows; ++r) ASSERT_FALSE(created->WriteRows(r, 1, row.data()).has_value());
        ASSERT_FALSE(created->BuildOverviews().has_value());
        ASSERT_FALSE(created->Close().has_value());
        GDALDatasetH opened = GDALOpen(path.c_str(), GA_ReadOnly);
        ASSERT_NE(opened, nullptr);
        GDALRasterBandH band = GDALGetRasterBand(opened, 1);
        ASSERT_EQ(GDALGetOverviewCount(band), expected) << columns << " x " << rows;
        if (expected > 0) {
            // Overviews count from 0, so the last one is the smallest; with none expected the
            // index would be -1, hence the condition.
            GDALRasterBandH smallest = GDALGetOverview(band, expected - 1);
            EXPECT_LE(std::max(GDALGetRasterBandXSize(smallest), GDALGetRasterBandYSize(smallest)), 256);
        }
        GDALClose(opened);
    }
}

TEST(GdalRaster, NoCrsWritesNoneAndAnUnknownCrsIsAFailureLeavingNoFile) {
    testing::TempDir dir;
    const GeoTransform transform{0, 10, 0, 100, 0, -10};
    auto plain = GdalDataset::CreateFloat32GeoTiff(dir / "plain.tif", 2, 2, transform, std::nullopt);
    ASSERT_TRUE(plain.ok());
    ASSERT_FALSE(plain->Close().has_value());
    EXPECT_EQ(GdalDataset::Open(dir / "plain.tif")->projection(), "");

    auto unknown = GdalDataset::CreateFloat32GeoTiff(dir / "bad.tif", 2, 2, transform, std::string("EPSG:999999"));
    ASSERT_FALSE(unknown.ok());
    EXPECT_NE(unknown.error().find("EPSG:999999"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.tif"));

    auto missing = GdalDataset::Open(dir / "none.tif");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("none.tif"), std::string::npos);
}

}  // namespace
}  // namespace kuvo3
