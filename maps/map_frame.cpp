/*
 * Settles the shift and coordinate system of a root's maps. Without a survey record the shift
 * stays zero and the asked system is taken unchecked; with one, the recorded shift applies and a
 * recorded system takes precedence.
 */
#include "maps/map_frame.h"

#include "common/message_text.h"
#include "common/survey_frame.h"
#include "common/system_paths.h"
#include "maps/gdal_raster.h"

namespace kuvo3 {

Result<MapFrame> FrameOfMaps(const std::filesystem::path& root, const std::optional<std::string>& crs) {
    const auto recorded = ReadSurveyFrame(root);
    if (!recorded) return Failure{recorded.error()};
    MapFrame frame{0, 0, crs};
    if (!*recorded) return frame;
    frame.dx = (*recorded)->dx;
    frame.dy = (*recorded)->dy;
    if (const auto& system = (*recorded)->crs) {
        if (crs) {
            const auto same = SameCoordinateSystem(*crs, *system);
            if (!same) return Failure{same.error()};
            if (!*same) {
                return Failure{"--crs " + QuotedMessageItem(*crs) + " contradicts the coordinate system " +
                               QuotedMessageItem(*system) + " that " + DisplayPath(root / kImportRecordName) +
                               " records for the survey; leave --crs out."};
            }
        }
        // Reached when nothing was asked or both agree; the recorded wording is kept either way.
        frame.crs = system;
    }
    return frame;
}

}  // namespace kuvo3
