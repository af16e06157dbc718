/*
 * Turns a root's import record into the offset and coordinate system that tie its grid to the
 * survey. ReadSurveyFrame takes the first line as the record and picks a case by its leading word;
 * the helpers parse the rest. Later lines may add the other half: a system after a shift, or a
 * shift after a reprojection. An absent record is a success that holds nothing, while a malformed
 * one is a Failure.
 */
#include "common/survey_frame.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/message_text.h"
#include "common/system_paths.h"
#include "common/text_items.h"

namespace kuvo3 {

// A "::" is looked for first and its first occurrence splits. Otherwise exactly three colons are
// needed and the middle one splits: "A:1:B:2" has them at 1, 3 and 5, so the cut is at 3.
std::optional<std::pair<std::string, std::string>> SplitReprojection(const std::string& spec) {
    const auto twin = spec.find("::");
    if (twin != std::string::npos) return std::pair{spec.substr(0, twin), spec.substr(twin + 2)};
    std::vector<std::size_t> colons;
    for (std::size_t i = 0; i < spec.size(); ++i) {
        if (spec[i] == ':') colons.push_back(i);
    }
    if (colons.size() != 3) return std::nullopt;
    return std::pair{spec.substr(0, colons[1]), spec.substr(colons[1] + 1)};
}

namespace {

// "DX,DY" as two finite numbers.
std::optional<std::pair<double, double>> ParseShiftNumbers(const std::string& numbers) {
    const auto comma = numbers.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto dx = ParseNumber(numbers.substr(0, comma));
    const auto dy = ParseNumber(numbers.substr(comma + 1));
    // ParseNumber takes no blanks, so "1.5, 2" is refused for the space after the comma.
    if (!dx || !dy || !std::isfinite(*dx) || !std::isfinite(*dy)) return std::nullopt;
    return std::pair{*dx, *dy};
}

// The rest of the first line after the first that starts with `prefix`, if any.
std::optional<std::string> LaterLine(std::string_view text, std::string_view prefix) {
    // The newline ties the prefix to the start of a line, so `text` must begin at or before the
    // line end that closes the record.
    const std::string start = "\n" + std::string(prefix);
    const auto at = text.find(start);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(at + start.size());
    return std::string(line.substr(0, line.find_first_of("\r\n")));
}

}  // namespace

Result<std::optional<SurveyFrame>> ReadSurveyFrame(const std::filesystem::path& root) {
    const auto path = root / kImportRecordName;
    std::error_code error;
    // A path that cannot be examined also counts as having no record.
    if (!std::filesystem::is_regular_file(path, error)) return std::optional<SurveyFrame>();
    const auto text = ReadWholeFile(path);
    if (!text) return Failure{DisplayPath(path) + ": cannot be read"};
    const std::string recorded = text->substr(0, text->find_first_of("\r\n"));
    const std::string_view rest = std::string_view(*text).substr(recorded.size());
    const auto refused = [&] {
        return Failure{DisplayPath(path) + " records " + QuotedMessageItem(recorded) +
                       ", not a shift or reprojection; remove the file and import everything again"};
    };
    if (recorded.starts_with("shift ")) {
        const auto shift = ParseShiftNumbers(recorded.substr(6));
        if (!shift) return refused();
        // The survey's system, when known, on a later line.
        return std::optional<SurveyFrame>(SurveyFrame{shift->first, shift->second, LaterLine(rest, "crs ")});
    }
    if (recorded.starts_with("reproject ")) {
        const auto systems = SplitReprojection(recorded.substr(10));
        if (!systems || systems->second.empty()) return refused();
        SurveyFrame frame{0, 0, systems->second};
        // The shift that brought the reprojected survey into the grid, on a later line.
        if (const auto numbers = LaterLine(rest, "shift ")) {
            // A shift line that is present but malformed refuses the whole record instead of
            // leaving the shift at zero.
            const auto shift = ParseShiftNumbers(*numbers);
            if (!shift) return refused();
            frame.dx = shift->first;
            frame.dy = shift->second;
        }
        return std::optional<SurveyFrame>(frame);
    }
    return refused();
}

}  // namespace kuvo3
