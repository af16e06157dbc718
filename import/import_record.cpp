/*
 * Keeps a text file in the root that tells which transform and coordinate system its data was
 * imported with, and refuses an import that uses others. RecordText writes the lines and
 * ReadRecord reads them back, so the two must change together. CheckRecordedTransform compares the
 * record with an import's transform, and StageTransformRecord writes only when that check finds
 * something to add. Transforms are compared as text, so the wording of MapTransform::Describe is
 * part of the file format.
 */
#include "import/import_record.h"

#include <string_view>

#include "common/file_io.h"
#include "common/message_text.h"
#include "common/system_paths.h"
#include "import/coordinate_system.h"

namespace kuvo3::import {

namespace {

// The record's lines: the transform ("shift DX,DY" or "reproject FROM:TO"), after a
// reprojection the shift that follows it when there is one ("shift DX,DY"), then the
// survey's coordinate system when known ("crs DEFINITION").
constexpr std::string_view kSystemPrefix = "crs ";
constexpr std::string_view kShiftPrefix = "shift ";
constexpr std::string_view kReprojectPrefix = "reproject ";
// How MapTransform::Describe joins a reprojection and the shift after it.
constexpr std::string_view kThen = ", then ";

// `transform` is one joined text even where the file gives it two lines, so that it compares
// directly with Describe. `system` stays empty without a crs line.
struct Recorded {
    std::string transform;  // as MapTransform::Describe words it
    std::optional<std::string> system;
};

// A file that cannot be read counts as no record. An empty file gives a record with an empty
// transform, which ReadRecordedTransform refuses.
std::optional<Recorded> ReadRecord(const std::filesystem::path& root) {
    const auto text = ReadWholeFile(root / kImportRecordName);
    if (!text) return std::nullopt;
    Recorded recorded;
    std::size_t start = 0;
    for (int line = 0; start < text->size(); ++line) {
        std::size_t end = text->find_first_of("\r\n", start);
        if (end == std::string::npos) end = text->size();
        const std::string item = text->substr(start, end - start);
        // The first line is taken unjudged; ReadRecordedTransform is what parses it.
        if (line == 0) {
            recorded.transform = item;
        } else if (item.starts_with(kSystemPrefix)) {
            recorded.system = item.substr(kSystemPrefix.size());
        } else if (item.starts_with(kShiftPrefix) && recorded.transform.starts_with(kReprojectPrefix)) {
            // Puts back the text RecordText split. A shift line counts only after a reprojection,
            // and lines of other kinds are passed over.
            recorded.transform += std::string(kThen) + item;
        }
        // Skips a whole run of line ends, so CR LF is one break and blank lines between items do
        // not count.
        start = text->find_first_not_of("\r\n", end);
        if (start == std::string::npos) break;
    }
    return recorded;
}

std::string RecordText(const MapTransform& transform) {
    // This branch returns before the crs line, so a reprojection is recorded without a survey
    // system.
    if (!transform.is_shift()) {
        // The reprojection, then the shift after it on a line of its own.
        const std::string words = transform.Describe();
        const auto then = words.find(kThen);
        if (then == std::string::npos) return words + "\r\n";
        // "reproject A:B, then shift 5,7" becomes the lines "reproject A:B" and "shift 5,7".
        return words.substr(0, then) + "\r\n" + words.substr(then + kThen.size()) + "\r\n";
    }
    std::string text = transform.Describe() + "\r\n";
    {
        if (const auto system = transform.survey_system()) text += std::string(kSystemPrefix) + *system + "\r\n";
    }
    return text;
}

}  // namespace

// True means the record already says all this import would write, false that it is absent or lacks
// the system, and a Failure that the two clash. StageTransformRecord relies on the difference
// between true and false.
Result<bool> CheckRecordedTransform(const std::filesystem::path& root, const MapTransform& transform) {
    const auto path = root / kImportRecordName;
    const std::string line = transform.Describe();
    const auto recorded = ReadRecord(root);
    if (!recorded) return false;
    // An exact match of text: the same shift worded differently would be refused.
    if (recorded->transform != line) {
        return Failure{DisplayPath(path) + " records \"" + recorded->transform +
                       "\" for the data already imported under this root, and this import uses \"" + line +
                       "\"; use the same, or remove the file and import everything again"};
    }
    const auto system = transform.is_shift() ? transform.survey_system() : std::nullopt;
    // An import that knows no system passes even where the record has one, and leaves that one in
    // place.
    if (!system) return true;
    if (!recorded->system) return false;  // the system is recorded now
    // Systems are compared by meaning through SameCoordinateSystem, not as text like the
    // transform.
    const auto same = SameCoordinateSystem(*recorded->system, *system);
    if (!same) return Failure{same.error()};
    if (!*same) {
        return Failure{DisplayPath(path) + " records the coordinate system " + QuotedMessageItem(*recorded->system) +
                       " for the data already imported under this root, and this import's is " +
                       QuotedMessageItem(*system) + "; the data of one root must share one system"};
    }
    return true;
}

// No record is a success with an empty optional; a record that cannot be parsed is a Failure, so
// callers can tell the two apart.
Result<std::optional<MapTransform>> ReadRecordedTransform(const std::filesystem::path& root) {
    const auto path = root / kImportRecordName;
    const auto record = ReadRecord(root);
    if (!record) return std::optional<MapTransform>();
    const std::string& recorded = record->transform;
    const auto refused = [&] {
        return Failure{DisplayPath(path) + " records " + QuotedMessageItem(recorded) +
                       ", not a shift or reprojection; remove the file and import everything again"};
    };
    if (recorded.starts_with("shift ")) {
        // 6 is the length of "shift ".
        auto shift = ParseShift(recorded.substr(6));
        if (!shift) return refused();
        if (record->system) shift->SetSurveySystem(*record->system);
        return std::optional<MapTransform>(*shift);
    }
    if (recorded.starts_with(kReprojectPrefix)) {
        std::string spec = recorded.substr(kReprojectPrefix.size());
        std::optional<MapTransform> shift;
        // Searches from the end for the joined shift. "A:B, then shift 5,7" gives the shift "5,7"
        // and leaves "A:B"; the shift is taken out before `spec` is cut.
        if (const auto then = spec.rfind(std::string(kThen) + std::string(kShiftPrefix)); then != std::string::npos) {
            shift = ParseShift(spec.substr(then + kThen.size() + kShiftPrefix.size()));
            if (!shift) return refused();
            spec.resize(then);
        }
        auto reprojection = MapTransform::Reproject(spec);
        if (!reprojection) return Failure{DisplayPath(path) + ": " + reprojection.error()};
        if (shift) *reprojection = reprojection->WithShift(shift->dx(), shift->dy());
        return std::optional<MapTransform>(*reprojection);
    }
    return refused();
}

Result<bool> StageTransformRecord(const std::filesystem::path& root, const MapTransform& transform,
                                  StagedFiles& staged) {
    const auto recorded = CheckRecordedTransform(root, transform);
    // Passes on a clash, or true when there is nothing to add. Otherwise the file is written
    // whole, which loses nothing: any record there has the same transform and no system.
    if (!recorded || *recorded) return recorded;
    return staged.Stage(root / kImportRecordName, RecordText(transform));
}

// Changes nothing unless both transforms are shifts, `transform` has no system yet and `given` has
// one.
void KeepSurveySystem(MapTransform& transform, const MapTransform& given) {
    if (!transform.is_shift() || transform.survey_system()) return;
    if (const auto system = given.survey_system(); system && given.is_shift()) transform.SetSurveySystem(*system);
}

// For a record written on its own: it uses its own StagedFiles, without a journal, and commits at
// once.
Result<bool> RecordTransform(const std::filesystem::path& root, const MapTransform& transform) {
    StagedFiles staged;
    const auto done = StageTransformRecord(root, transform, staged);
    if (!done) return done;
    return staged.Commit();
}

}  // namespace kuvo3::import
