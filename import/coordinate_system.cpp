/*
 * Decides whether the files of a survey agree on one coordinate system. The first definition
 * found, or the given one, becomes the reference, and each later file that records a system is
 * compared with it through GDAL, which is loaded only when two texts differ.
 */
#include "import/coordinate_system.h"

#include "common/message_text.h"
#include "common/system_paths.h"
#include "import/gdal_library.h"

namespace kuvo3::import {

Result<bool> SameCoordinateSystem(const std::string& a, const std::string& b) {
    // Equal texts count as the same system without asking GDAL, so even a definition it does not
    // know matches itself.
    if (a == b) return true;
    const auto loaded = LoadGdal();
    if (!loaded) return Failure{loaded.error()};
    const GdalLibrary& gdal = **loaded;
    // Both handles are made before either text is parsed, and no path returns until both are
    // destroyed below.
    OGRSpatialReferenceH first = gdal.OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH second = gdal.OSRNewSpatialReference(nullptr);
    Result<bool> same = false;
    if (gdal.OSRSetFromUserInput(first, a.c_str()) != OGRERR_NONE) {
        same = Failure{"the coordinate system " + QuotedMessageItem(a) + " is not known to GDAL"};
    } else if (gdal.OSRSetFromUserInput(second, b.c_str()) != OGRERR_NONE) {
        same = Failure{"the coordinate system " + QuotedMessageItem(b) + " is not known to GDAL"};
    } else {
        same = gdal.OSRIsSame(first, second) != 0;
    }
    gdal.OSRDestroySpatialReference(first);
    gdal.OSRDestroySpatialReference(second);
    return same;
}

Result<std::optional<std::string>> SystemOfFiles(std::span<const PointFile> files,
                                                 const std::optional<std::string>& given) {
    std::optional<std::string> system = given;
    const PointFile* from = nullptr;  // the file that gave it; none for `given`
    for (const PointFile& file : files) {
        // A file that records no system neither fails nor changes the reference.
        if (!file.crs) continue;
        if (!system) {
            system = file.crs;
            from = &file;
            continue;
        }
        const auto same = SameCoordinateSystem(*system, *file.crs);
        // The path is that of the file being compared, even when the definition GDAL rejects is
        // the reference.
        if (!same) return Failure{DisplayPath(file.path) + ": " + same.error()};
        if (*same) continue;
        const std::string other = from != nullptr ? DisplayPath(from->path) + " records " + QuotedMessageItem(*system)
                                                  : "the survey's system is " + QuotedMessageItem(*system) +
                                                        " (--crs or import.txt)";
        return Failure{DisplayPath(file.path) + " records the coordinate system " + QuotedMessageItem(*file.crs) +
                       ", but " + other + "; the files of one root must share one system"};
    }
    // Still empty when nothing was given and no file records a system.
    return system;
}

}  // namespace kuvo3::import
