#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "validation/attribute.h"
#include "validation/csv_table.h"

namespace kuvo3::validation {

// Which columns of a field table hold the plot number and the attributes.
struct FieldColumns {
    std::optional<std::string> id;  // nothing: the first column
    std::array<std::optional<std::string>, kAttributeCount> attributes;
    bool attributes_named = false;  // false: each attribute is read from a column of its own name, if any
};

// Reads the --columns text "Vol=COL,G=COL,..." (any subset of the five, names of
// attributes without regard to case). Fails on an unknown attribute, a pair without
// '=', an empty column name or an attribute named twice.
Result<FieldColumns> ParseColumnMapping(std::string_view text);

// One field-measured plot.
struct FieldPlot {
    long long plot = 0;
    AttributeValues values;  // a blank or non-numeric cell is missing
    int line = 0;
};

struct FieldTable {
    std::string id_column;
    std::array<std::optional<std::string>, kAttributeCount> columns;  // the column read per attribute
    std::vector<FieldPlot> plots;  // one per plot number: the last row of a repeated number
    std::vector<long long> repeated_plots;  // plot numbers that stood on several rows
    std::vector<int> rows_without_plot;     // lines whose id is not a whole number
};

// Picks the columns out of a parsed CSV. Fails when a named column is missing (the
// message names it and lists the columns present) or when no attribute column is found.
Result<FieldTable> ReadFieldTable(const CsvTable& csv, const FieldColumns& columns);

// A whole plot number from a text ("17", "017", "17.0"); nothing for anything else.
std::optional<long long> WholePlotNumber(std::string_view text);

}  // namespace kuvo3::validation
