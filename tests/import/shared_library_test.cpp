/*
 * Checks that a library that cannot be loaded gives an error a user can act on, and that GDAL and
 * PROJ load with the functions looked at here.
 */
#include "import/shared_library.h"

#include <gtest/gtest.h>

#include "import/gdal_library.h"
#include "import/proj_library.h"

namespace kuvo3::import {
namespace {

TEST(SharedLibraryTest, AMissingLibraryNamesItselfAndItsPackage) {
    const auto missing = OpenSharedLibrary("libkuvo3nothing.so.7", "Nothing");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("Nothing cannot be loaded (libkuvo3nothing.so.7"), std::string::npos)
        << missing.error();
    // The package name is made from the library's file name: libkuvo3nothing.so.7 loses its .so.
    // and becomes libkuvo3nothing7.
    EXPECT_NE(missing.error().find("sudo apt-get install libkuvo3nothing7"), std::string::npos) << missing.error();
}

TEST(SharedLibraryTest, GdalAndProjLoadWithEveryFunction) {
    const auto gdal = LoadGdal();
    ASSERT_TRUE(gdal) << gdal.error();
    EXPECT_NE((*gdal)->GDALOpen, nullptr);
    EXPECT_NE((*gdal)->OSRExportToWkt, nullptr);
    const auto proj = LoadProj();
    ASSERT_TRUE(proj) << proj.error();
    EXPECT_NE((*proj)->proj_trans_generic, nullptr);
    // Loaded once: the same functions the second time.
    EXPECT_EQ(*LoadGdal(), *gdal);
}

}  // namespace
}  // namespace kuvo3::import
