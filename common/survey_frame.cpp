#include "common/survey_frame.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/message_text.h"
#include "common/system_paths.h"
#include "common/text_items.h"

namespace kuvo3 {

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

Result<std::optional<SurveyFrame>> ReadSurveyFrame(const std::filesystem::path& root) {
    const auto path = root / kImportRecordName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::optional<SurveyFrame>();
    const auto text = ReadWholeFile(path);
    if (!text) return Failure{DisplayPath(path) + ": cannot be read"};
    const std::string recorded = text->substr(0, text->find_first_of("\r\n"));
    const auto refused = [&] {
        return Failure{DisplayPath(path) + " records " + QuotedMessageItem(recorded) +
                       ", not a shift or reprojection; remove the file and import everything again"};
    };
    if (recorded.starts_with("shift ")) {
        const std::string numbers = recorded.substr(6);
        const auto comma = numbers.find(',');
        if (comma == std::string::npos) return refused();
        const auto dx = ParseNumber(numbers.substr(0, comma));
        const auto dy = ParseNumber(numbers.substr(comma + 1));
        if (!dx || !dy || !std::isfinite(*dx) || !std::isfinite(*dy)) return refused();
        // The survey's system, when known, on a later line.
        std::optional<std::string> system;
        const std::string_view rest = std::string_view(*text).substr(recorded.size());
        const auto at = rest.find("\ncrs ");
        if (at != std::string_view::npos) {
            const std::string_view line = rest.substr(at + 5);
            system = std::string(line.substr(0, line.find_first_of("\r\n")));
        }
        return std::optional<SurveyFrame>(SurveyFrame{*dx, *dy, system});
    }
    if (recorded.starts_with("reproject ")) {
        const auto systems = SplitReprojection(recorded.substr(10));
        if (!systems || systems->second.empty()) return refused();
        return std::optional<SurveyFrame>(SurveyFrame{0, 0, systems->second});
    }
    return refused();
}

}  // namespace kuvo3
