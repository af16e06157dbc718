#pragma once

#include <string_view>
#include <vector>

#include "common/result.h"
#include "validation/attribute.h"

namespace kuvo3::validation {

// One plot's line of the results file, with the estimates as the file writes them.
struct ResultsLine {
    long long plot = 0;
    double x = 0.0;
    double y = 0.0;
    AttributeValues estimates;  // an empty field is missing
    int line = 0;
};

struct ResultsTable {
    std::vector<ResultsLine> lines;         // one per plot number: the last line of a repeated number
    std::vector<long long> repeated_plots;  // plot numbers that stood on several lines
    std::vector<ResultsLine> set_aside;     // the earlier lines of those, in file order
    std::vector<int> unreadable_lines;      // lines that are not plot lines
};

// Reads the results file's text: the header line "Plot_ID, X, Y, Vol, G, N, HGM, DGM"
// (names compared without blanks), then one line per plot. Fails when the header is not
// that one, or when a field after the plot number holds a number that is not finite
// ("inf", "NaN", "1e999"; the message names its line and field).
Result<ResultsTable> ReadResultsTable(std::string_view text);

}  // namespace kuvo3::validation
