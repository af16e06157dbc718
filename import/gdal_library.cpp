#include "import/gdal_library.h"

#include <string>

#include "import/shared_library.h"

namespace kuvo3::import {
namespace {

Result<GdalLibrary> Load() {
    // Kept loaded for the life of the process: GDAL keeps its drivers and caches in it.
    const auto handle = OpenSharedLibrary(KUVO3_GDAL_SONAME, "GDAL");
    if (!handle) return Failure{handle.error()};
    GdalLibrary gdal;
    std::string missing;
#define KUVO3_GDAL_BIND(name) \
    if (!BindFunction(*handle, #name, gdal.name)) missing += missing.empty() ? #name : ", " #name;
    KUVO3_GDAL_FUNCTIONS(KUVO3_GDAL_BIND)
#undef KUVO3_GDAL_BIND
    if (!missing.empty()) return Failure{std::string(KUVO3_GDAL_SONAME) + " lacks " + missing};
    gdal.GDALAllRegister();
    gdal.CPLSetErrorHandler(gdal.CPLQuietErrorHandler);
    return gdal;
}

}  // namespace

Result<const GdalLibrary*> LoadGdal() {
    static const Result<GdalLibrary> loaded = Load();
    if (!loaded) return Failure{loaded.error()};
    return &*loaded;
}

}  // namespace kuvo3::import
