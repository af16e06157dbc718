#include "import/gdal_library.h"

#include <string>

#include "import/shared_library.h"

namespace kuvo3::import {
namespace {

Result<GdalLibrary> Load() {
    // Kept loaded for the life of the process: GDAL keeps its drivers and caches in it.
    auto gdal = LoadFunctions<GdalLibrary>(KUVO3_GDAL_SONAME, "GDAL", [](void* handle, GdalLibrary& g, std::string& missing) {
#define KUVO3_GDAL_BIND(name) \
    if (!BindFunction(handle, #name, g.name)) missing += missing.empty() ? #name : ", " #name;
        KUVO3_GDAL_FUNCTIONS(KUVO3_GDAL_BIND)
#undef KUVO3_GDAL_BIND
    });
    if (!gdal) return gdal;
    gdal->GDALAllRegister();
    gdal->CPLSetErrorHandler(gdal->CPLQuietErrorHandler);
    return gdal;
}

}  // namespace

Result<const GdalLibrary*> LoadGdal() {
    static const Result<GdalLibrary> loaded = Load();
    if (!loaded) return Failure{loaded.error()};
    return &*loaded;
}

}  // namespace kuvo3::import
