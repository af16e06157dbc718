/*
 * Reads a plot,id file into a map from plot number to id, and names a plot by that id or, where
 * the map has none, by its zero-padded number.
 */
#include "validation/plot_ids.h"

#include "common/file_io.h"
#include "common/number_format.h"
#include "common/text_items.h"

namespace kuvo3::validation {

PlotIds ReadPlotIds(const std::filesystem::path& path) {
    PlotIds ids;
    const auto text = ReadWholeFile(path);
    if (!text) return ids;
    // In the loop, at stands on the line break before the next line to read, so a text without a
    // line break gives an empty map.
    std::size_t at = text->find('\n');  // past the header
    while (at != std::string::npos && at + 1 < text->size()) {
        const std::size_t end = text->find('\n', at + 1);
        std::string line = text->substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        const auto number = ParseNumber(line.substr(0, comma));
        if (!number) continue;
        std::string id = line.substr(comma + 1);
        if (id.size() >= 2 && id.front() == '"' && id.back() == '"') {
            std::string plain;
            // Drops the outer quotes and folds a doubled quote into one: "a""b" becomes a"b.
            for (std::size_t i = 1; i + 1 < id.size(); ++i) {
                plain += id[i];
                if (id[i] == '"' && id[i + 1] == '"') ++i;
            }
            id = plain;
        }
        // A later line with the same number replaces the earlier id.
        ids[static_cast<long long>(*number)] = id;
    }
    return ids;
}

std::string PlotName(long long plot, const PlotIds& ids) {
    const auto id = ids.find(plot);
    return id != ids.end() ? id->second : FormatNumber(static_cast<double>(plot), "000");
}

}  // namespace kuvo3::validation
