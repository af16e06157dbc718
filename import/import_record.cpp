#include "import/import_record.h"

#include "common/file_io.h"
#include "common/message_text.h"
#include "common/system_paths.h"

namespace kuvo3::import {

Result<bool> CheckRecordedTransform(const std::filesystem::path& root, const MapTransform& transform) {
    const auto path = root / kImportRecordName;
    const std::string line = transform.Describe();
    const auto existing = ReadWholeFile(path);
    if (!existing) return false;
    const std::string recorded = existing->substr(0, existing->find_first_of("\r\n"));
    if (recorded == line) return true;
    return Failure{DisplayPath(path) + " records \"" + recorded + "\" for the data already imported under this root, "
                   "and this import uses \"" + line + "\"; use the same, or remove the file and import everything again"};
}

Result<std::optional<MapTransform>> ReadRecordedTransform(const std::filesystem::path& root) {
    const auto path = root / kImportRecordName;
    const auto existing = ReadWholeFile(path);
    if (!existing) return std::optional<MapTransform>();
    const std::string recorded = existing->substr(0, existing->find_first_of("\r\n"));
    const auto refused = [&] {
        return Failure{DisplayPath(path) + " records " + QuotedMessageItem(recorded) +
                       ", not a shift or reprojection; remove the file and import everything again"};
    };
    if (recorded.starts_with("shift ")) {
        auto shift = ParseShift(recorded.substr(6));
        if (!shift) return refused();
        return std::optional<MapTransform>(*shift);
    }
    if (recorded.starts_with("reproject ")) {
        auto reprojection = MapTransform::Reproject(recorded.substr(10));
        if (!reprojection) return Failure{DisplayPath(path) + ": " + reprojection.error()};
        return std::optional<MapTransform>(*reprojection);
    }
    return refused();
}

Result<bool> StageTransformRecord(const std::filesystem::path& root, const MapTransform& transform,
                                  StagedFiles& staged) {
    const auto recorded = CheckRecordedTransform(root, transform);
    if (!recorded || *recorded) return recorded;
    return staged.Stage(root / kImportRecordName, transform.Describe() + "\r\n");
}

Result<bool> RecordTransform(const std::filesystem::path& root, const MapTransform& transform) {
    StagedFiles staged;
    const auto done = StageTransformRecord(root, transform, staged);
    if (!done) return done;
    return staged.Commit();
}

}  // namespace kuvo3::import
