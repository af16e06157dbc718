#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kuvo3::validation {

// A comma-separated table: a header row and data rows of text fields.
struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> row_lines;  // the line number (from 1) on which each row starts
};

// Reads a CSV text: a UTF-8 byte-order mark is skipped; lines end with CR LF, LF or CR;
// a field in double quotes may hold commas, line ends and doubled quotes ("");
// blanks around a field are dropped (not inside quotes); blank lines are skipped.
// The first non-blank line is the header. Fails on a quote left open, naming its line.
Result<CsvTable> ParseCsv(std::string_view text);

}  // namespace kuvo3::validation
