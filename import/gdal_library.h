#pragma once

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdalwarper.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "common/result.h"

namespace kuvo3::import {

// The GDAL functions kuvo3-import calls. GDAL is loaded the first time a command needs it
// (a raster, ground points to grid) rather than when the program starts: linked in, it
// and the hundred libraries it needs cost every kuvo3-import command a tenth of a second
// before its first line, most of them importing points that never touch it.
#define KUVO3_GDAL_FUNCTIONS(X) \
    X(GDALAllRegister)          \
    X(GDALOpen)                 \
    X(GDALClose)                \
    X(GDALGetGeoTransform)      \
    X(GDALGetProjectionRef)     \
    X(GDALGetRasterXSize)       \
    X(GDALGetRasterYSize)       \
    X(GDALGetRasterBand)        \
    X(GDALGetRasterNoDataValue) \
    X(GDALSetRasterNoDataValue) \
    X(GDALRasterIO)             \
    X(GDALCreateWarpOptions)    \
    X(GDALDestroyWarpOptions)   \
    X(GDALAutoCreateWarpedVRT)  \
    X(GDALGridCreate)           \
    X(CPLSetErrorHandler)       \
    X(CPLQuietErrorHandler)     \
    X(CPLGetLastErrorMsg)       \
    X(CPLMalloc)                \
    X(CSLSetNameValue)          \
    X(VSIFree)                  \
    X(OSRNewSpatialReference)   \
    X(OSRDestroySpatialReference) \
    X(OSRSetFromUserInput)      \
    X(OSRExportToWkt)           \
    X(OSRIsSame)                \
    X(GDALOpenEx)               \
    X(GDALDatasetGetLayerCount) \
    X(GDALDatasetGetLayer)      \
    X(OGR_L_GetLayerDefn)       \
    X(OGR_L_GetSpatialRef)      \
    X(OGR_L_ResetReading)       \
    X(OGR_L_GetNextFeature)     \
    X(OGR_FD_GetFieldCount)     \
    X(OGR_FD_GetFieldDefn)      \
    X(OGR_Fld_GetNameRef)       \
    X(OGR_F_GetFID)             \
    X(OGR_F_IsFieldSetAndNotNull) \
    X(OGR_F_GetFieldAsString)   \
    X(OGR_F_GetGeometryRef)     \
    X(OGR_F_Destroy)            \
    X(OGR_G_IsEmpty)            \
    X(OGR_G_GetGeometryType)    \
    X(OGR_GT_Flatten)           \
    X(OGR_G_GetX)               \
    X(OGR_G_GetY)               \
    X(OGR_G_CreateGeometry)     \
    X(OGR_G_Centroid)           \
    X(OGR_G_DestroyGeometry)

struct GdalLibrary {
#define KUVO3_GDAL_MEMBER(name) decltype(&::name) name = nullptr;
    KUVO3_GDAL_FUNCTIONS(KUVO3_GDAL_MEMBER)
#undef KUVO3_GDAL_MEMBER
};

// GDAL, loaded once per process with its drivers registered and its own error printing
// silenced (the callers word GDAL's last message into theirs). A failure names the
// library and the system's reason, with the package that provides it.
Result<const GdalLibrary*> LoadGdal();

}  // namespace kuvo3::import
