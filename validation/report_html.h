#pragma once

#include <array>
#include <string>
#include <vector>

#include "validation/accuracy.h"
#include "validation/plot_ids.h"

namespace kuvo3::validation {

// A PNG picture for the report, with its caption.
struct ReportPicture {
    std::string caption;
    std::string png;  // the PNG bytes, embedded as a data URI
};

struct ReportContent {
    std::string field_source;    // the field table's path as given
    std::string results_source;  // the results file's path as given
    std::array<AttributeAccuracy, kAttributeCount> accuracy;
    std::vector<std::string> notes;
    std::array<std::vector<ReportPicture>, kAttributeCount> pictures;  // per attribute
    std::size_t worst_count = 10;
    PlotIds plot_ids;  // the field plot ids of the plot numbers, where the root keeps them
    // With a models file: the comparison of fixed and calibrated models (an HTML table),
    // its sources and, per attribute, its pictures side by side; empty without one.
    std::string models_table;
    std::string models_source;
    std::string features_source;
    std::array<std::vector<ReportPicture>, kAttributeCount> model_pictures;
};

// One self-contained HTML page: the accuracy table, the notes, and per measured
// attribute its pictures and its worst plots; then, with a models file, the comparison of
// the fixed and the calibrated models. Needs no network and no other file.
std::string ReportHtml(const ReportContent& content);

// Text made safe for HTML (& < > " ').
std::string HtmlEscape(std::string_view text);

}  // namespace kuvo3::validation
