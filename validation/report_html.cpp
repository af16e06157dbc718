/*
 * Builds the validation report as one HTML string, with the style sheet inline and the pictures as
 * base64 data, so the page loads nothing from elsewhere. ReportHtml sets the order: sources,
 * accuracy table, notes, a section per measured attribute and, if there is one, the model
 * comparison. The helpers return finished fragments that are appended as they are. Plain text
 * therefore has to pass through HtmlEscape exactly once, where it enters a fragment; escaping a
 * fragment again would show its tags as text.
 */
#include "validation/report_html.h"

#include <cmath>

#include "common/number_format.h"
#include "validation/accuracy_table.h"
#include "validation/base64.h"

namespace kuvo3::validation {

namespace {

// The class names here are the ones the code below writes into its tags (num, negative, pictures,
// notes, sources); renaming one means changing both places.
constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 24px; color: #222; max-width: 1200px; }
h1 { font-size: 22px; } h2 { font-size: 18px; margin-top: 28px; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; margin: 8px 0 16px 0; }
th, td { border: 1px solid #bbb; padding: 3px 8px; }
th { background: #eef; } td.num { text-align: right; font-variant-numeric: tabular-nums; }
td.negative { color: #c00; font-weight: bold; }
.pictures { display: flex; flex-wrap: wrap; gap: 12px; }
figure { margin: 0; } figcaption { font-size: 12px; color: #555; }
ul.notes li { margin: 3px 0; }
.sources { color: #555; font-size: 13px; }
)";

// The text is escaped but cls goes into the tag as it stands, so callers pass fixed class names.
// Two classes can be given at once: "num negative" keeps the right alignment and adds the red of
// td.negative.
std::string Cell(const std::string& text, const char* cls = "num") {
    return std::string("<td class=\"") + cls + "\">" + HtmlEscape(text) + "</td>";
}

// The header row is written by hand and the cells are appended one by one, so the 12 headings and
// the 12 cells must stay in the same order. Attributes the field did not measure get no row.
std::string AccuracyRows(const std::array<AttributeAccuracy, kAttributeCount>& accuracy) {
    std::string html =
        "<table id=\"accuracy\"><tr><th>attribute</th><th>unit</th><th>n</th><th>observed mean</th>"
        "<th>estimated mean</th><th>bias</th><th>bias %</th><th>RMSE</th><th>RMSE %</th><th>R&sup2;</th>"
        "<th>left out</th><th>negative estimates</th></tr>\n";
    for (const AttributeAccuracy& a : accuracy) {
        if (!a.measured) continue;
        html += "<tr><td>" + HtmlEscape(AttributeName(a.attribute)) + "</td><td>" + HtmlEscape(AttributeUnit(a.attribute)) +
                "</td>" + Cell(std::to_string(a.n)) + Cell(FigureText(a.observed_mean, "0.00", "-")) +
                Cell(FigureText(a.estimated_mean, "0.00", "-")) + Cell(FigureText(a.bias, "0.00", "-")) +
                Cell(FigureText(a.bias_pct, "0.0", "-")) + Cell(FigureText(a.rmse, "0.00", "-")) +
                Cell(FigureText(a.rmse_pct, "0.0", "-")) + Cell(FigureText(a.r2, "0.000", "-")) +
                Cell(std::to_string(a.left_out.total())) +
                Cell(std::to_string(a.negative_estimates), a.negative_estimates > 0 ? "num negative" : "num") +
                "</tr>\n";
    }
    return html + "</table>\n";
}

std::string WorstRows(const AttributeAccuracy& a, std::size_t count, const PlotIds& ids) {
    const std::vector<PairedValue> worst = WorstPlots(a, count);
    // An attribute can be measured and still have no pairs, for example when its plots were all
    // left out; a sentence then takes the place of an empty table.
    if (worst.empty()) return "<p>No plots to compare.</p>\n";
    std::string html = "<table class=\"worst\"><tr><th>plot</th><th>observed</th><th>estimated</th>"
                       "<th>estimated &minus; observed</th><th>% of observed</th></tr>\n";
    for (const PairedValue& p : worst) {
        const double residual = p.estimated - p.observed;
        // The percentage has no meaning for an observed 0, so NAN takes the place of a division by
        // zero. Otherwise an observed 20 and an estimated 25 give a residual of 5 and 25.0 %.
        const double pct = p.observed != 0.0 ? 100.0 * residual / p.observed : NAN;
        html += "<tr>" + Cell(PlotName(p.plot, ids)) +
                Cell(FormatNumber(p.observed, "0.00")) +
                Cell(FormatNumber(p.estimated, "0.0"), p.estimated < 0.0 ? "num negative" : "num") +
                Cell(FormatNumber(residual, "0.00")) + Cell(FigureText(pct, "0.0", "-")) + "</tr>\n";
    }
    return html + "</table>\n";
}

}  // namespace

// Works in a single pass over the input, so the ampersands it writes are not escaped again: a<b &
// c becomes a&lt;b &amp; c. Both kinds of quote are replaced because the result also goes inside
// attribute values, such as the alt text of a picture. Other bytes pass unchanged, which keeps
// UTF-8 text whole.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// A picture embedded as a data URI, with its caption.
std::string FigureHtml(const ReportPicture& picture) {
    return "<figure><img alt=\"" + HtmlEscape(picture.caption) + "\" src=\"data:image/png;base64," +
           Base64(picture.png) + "\"><figcaption>" + HtmlEscape(picture.caption) + "</figcaption></figure>\n";
}

}  // namespace

std::string ReportHtml(const ReportContent& content) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>KUVO3 validation against field measurements</title>\n<style>";
    html += kStyle;
    html += "</style>\n</head>\n<body>\n<h1>KUVO3 estimates against field measurements</h1>\n";
    html += "<p class=\"sources\">Field table: " + HtmlEscape(content.field_source) +
            "<br>Results file: " + HtmlEscape(content.results_source) + "</p>\n";
    html += "<p>Bias is the mean of estimated &minus; observed; bias % and RMSE % are in percent of the observed "
            "mean; R&sup2; is 1 &minus; residual sum of squares / total sum of squares of the observed values. "
            "The estimates are read as the results file writes them.</p>\n";
    html += AccuracyRows(content.accuracy);
    // An empty note list leaves out the whole ul element, not just its items.
    if (!content.notes.empty()) {
        html += "<ul class=\"notes\">\n";
        for (const std::string& note : content.notes) html += "<li>" + HtmlEscape(note) + "</li>\n";
        html += "</ul>\n";
    }
    for (const AttributeAccuracy& a : content.accuracy) {
        if (!a.measured) continue;
        // Escaped once here because the name is used twice below, as the section's id and in its
        // heading.
        const std::string name = HtmlEscape(AttributeName(a.attribute));
        html += "<section id=\"" + name + "\">\n<h2>" + name + ", " + HtmlEscape(AttributeMeaning(a.attribute)) + " (" +
                HtmlEscape(AttributeUnit(a.attribute)) + ")</h2>\n<div class=\"pictures\">\n";
        for (const ReportPicture& picture : content.pictures[Index(a.attribute)]) {
            html += FigureHtml(picture);
        }
        html += "</div>\n<h3>The " + std::to_string(content.worst_count) + " largest differences</h3>\n";
        html += WorstRows(a, content.worst_count, content.plot_ids);
        html += "</section>\n";
    }
    // An empty models_table is the sign that no models were compared; the sources and model
    // pictures are then not looked at either.
    if (!content.models_table.empty()) {
        html += "<section id=\"models\">\n<h2>Fixed and calibrated models</h2>\n";
        html += "<p class=\"sources\">Models file: " + HtmlEscape(content.models_source) +
                "<br>Features: " + HtmlEscape(content.features_source) + "</p>\n";
        html += "<p>Both estimates are computed from the plots' features, on the plots where both are defined. The "
                "left-one-out RMSE is the calibration's own: each plot of the fit estimated by the fit of the "
                "others.</p>\n";
        // Already HTML with its cells escaped, as ModelComparisonRows returns it, so it must not
        // be escaped here.
        html += content.models_table;
        for (Attribute a : kAttributes) {
            const auto& pictures = content.model_pictures[Index(a)];
            // An attribute without model pictures gets no heading, though the table above may
            // still have a row for it.
            if (pictures.empty()) continue;
            html += "<h3>" + HtmlEscape(AttributeName(a)) + "</h3>\n<div class=\"pictures\">\n";
            for (const ReportPicture& picture : pictures) {
                html += FigureHtml(picture);
            }
            html += "</div>\n";
        }
        html += "</section>\n";
    }
    html += "</body>\n</html>\n";
    return html;
}

}  // namespace kuvo3::validation
