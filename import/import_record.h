#pragma once

#include <filesystem>
#include <optional>

#include "common/result.h"
#include "import/map_transform.h"
#include "import/staged_files.h"

namespace kuvo3::import {

// The file under the root that records the shift or reprojection of the imported data is
// kImportRecordName (common/system_paths.h).

// Records `transform` in ROOT/import.txt. When the file already records another one, the
// data under the root would not line up: that is refused, naming both.
Result<bool> RecordTransform(const std::filesystem::path& root, const MapTransform& transform);

// The same check, staging the file in `staged` when it does not record the transform yet:
// an import stages it after its outputs, so it is written last and only when they are.
Result<bool> StageTransformRecord(const std::filesystem::path& root, const MapTransform& transform,
                                  StagedFiles& staged);

// The transform ROOT/import.txt records, or nothing when there is no such file; a file that
// records something else is a failure naming it.
Result<std::optional<MapTransform>> ReadRecordedTransform(const std::filesystem::path& root);

// The same check without writing: fine when nothing or the same transform is recorded.
Result<bool> CheckRecordedTransform(const std::filesystem::path& root, const MapTransform& transform);

// Gives `transform` (a shift chosen for the input) the survey's system that `given` (the
// transform of the options and import.txt) names, if any.
void KeepSurveySystem(MapTransform& transform, const MapTransform& given);

}  // namespace kuvo3::import
