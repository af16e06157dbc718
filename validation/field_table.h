#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "validation/attribute.h"
#include "validation/csv_table.h"
#include "validation/plot_ids.h"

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

// The cells of an attribute column that hold something other than a number (a blank cell
// is only missing): how many, and the first few with their lines.
struct TextCells {
    std::size_t count = 0;
    std::vector<std::pair<int, std::string>> first;  // line and cell, at most kTextCellsNamed
};
inline constexpr std::size_t kTextCellsNamed = 3;

struct FieldTable {
    std::string id_column;
    std::array<std::optional<std::string>, kAttributeCount> columns;  // the column read per attribute
    std::vector<FieldPlot> plots;  // one per plot number: the last row of a repeated number
    std::vector<long long> repeated_plots;  // plot numbers that stood on several rows
    std::vector<int> rows_without_plot;     // lines whose id is neither a field plot id nor a whole number
    std::array<TextCells, kAttributeCount> text_cells;  // per attribute
};

// Picks the columns out of a parsed CSV. A row's plot is the plot number whose field plot
// id (in `ids`, as the plots import numbered text ids) its id cell holds, else the whole
// number the cell holds. Fails when a named column is missing (the
// message names it and lists the columns present), when no attribute column is found, or
// when an attribute cell holds a number that is not finite ("inf", "NaN", "1e999"; the
// message names its line and column).
Result<FieldTable> ReadFieldTable(const CsvTable& csv, const FieldColumns& columns, const PlotIds& ids = {});

// Reads the field table file at `path` with the --id and --columns of a command (the
// mapping text, or nothing for columns named as the attributes), the field plot ids of the
// plot numbers taken from `ids`. A failure names the file.
Result<FieldTable> ReadFieldTableFile(const std::filesystem::path& path, const std::optional<std::string>& id_column,
                                      const std::optional<std::string>& mapping, const PlotIds& ids = {});

// True when `text` reads as a number, but not a finite one: "inf", "-Infinity", "NaN",
// "1e999". Such a value cannot count in any figure.
bool IsNonFiniteNumber(std::string_view text);

// A whole plot number from a text ("17", "017", "17.0"); nothing for anything else.
std::optional<long long> WholePlotNumber(std::string_view text);

}  // namespace kuvo3::validation
