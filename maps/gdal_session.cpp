/*
 * Registers GDAL's drivers once and swaps GDAL's printing for silent recording, whose last text
 * GdalReason() reads back.
 */
#include "maps/gdal_session.h"

#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

namespace kuvo3 {

void RegisterGdalDrivers() {
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
}

std::string GdalReason() {
    const char* text = CPLGetLastErrorMsg();
    return text != nullptr && *text != '\0' ? std::string(": ") + text : std::string();
}

QuietGdalErrors::QuietGdalErrors() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // Otherwise text left by an earlier call could pass for this scope's failure.
    CPLErrorReset();
}

QuietGdalErrors::~QuietGdalErrors() { CPLPopErrorHandler(); }

}  // namespace kuvo3
