/*
 * Runs the fixed stand models and the given ones over the plots' features, sets both against the
 * field values, and lays the outcome out as text or HTML. For a measured attribute, CompareModels
 * gathers one list of pairs per model and has ComputeFigures work on each list once it is
 * complete. ComparisonCells then turns the result into rows of strings that both output functions
 * share, so a column changed there changes in the terminal and in the report.
 */
#include "validation/model_comparison.h"

#include <cmath>
#include <vector>

#include "validation/accuracy_table.h"
#include "validation/report_html.h"

namespace kuvo3::validation {

ModelComparison CompareModels(const FieldTable& field, const FeaturesTable& features, const StandModels& models) {
    ModelComparison comparison;
    for (const FieldPlot& plot : field.plots) {
        // Counted in a pass of its own, so a plot without features counts once and not once per
        // attribute; the attribute loop below skips such a plot without counting it.
        if (features.plots.find(plot.plot) == features.plots.end()) ++comparison.field_plots_without_features;
    }
    for (Attribute a : kAttributes) {
        AttributeComparison& c = comparison.attributes[Index(a)];
        // The cast is right only while Attribute and ModelAttribute number the same attributes
        // alike.
        const auto attribute = static_cast<ModelAttribute>(Index(a));
        const ModelForm& form = FormOf(attribute);
        c.calibrated = models.calibrated[Index(a)];
        c.fit = models.models[Index(a)].fit;
        c.fixed.attribute = c.calibrated_figures.attribute = a;
        c.fixed.measured = c.calibrated_figures.measured = field.columns[Index(a)].has_value();
        if (!c.fixed.measured) continue;
        for (const FieldPlot& plot : field.plots) {
            if (!plot.values[Index(a)]) continue;
            const auto found = features.plots.find(plot.plot);
            if (found == features.plots.end()) continue;
            const double fixed = EstimateAttribute(form, FixedStandModels().models[Index(a)], found->second);
            const double calibrated = EstimateAttribute(form, models.models[Index(a)], found->second);
            // A plot undefined for either model is dropped from both lists, so the two sets of
            // figures rest on the same plots: with 10 plots and one NaN from the calibrated model,
            // both lists hold 9.
            if (std::isnan(fixed) || std::isnan(calibrated)) continue;
            c.fixed.pairs.push_back({plot.plot, *plot.values[Index(a)], fixed, std::nullopt});
            c.calibrated_figures.pairs.push_back({plot.plot, *plot.values[Index(a)], calibrated, std::nullopt});
        }
        ComputeFigures(c.fixed);
        ComputeFigures(c.calibrated_figures);
    }
    return comparison;
}

namespace {

std::vector<std::vector<std::string>> ComparisonCells(const ModelComparison& comparison) {
    std::vector<std::vector<std::string>> rows = {{"attribute", "unit", "models", "n", "fixed RMSE", "RMSE %", "R2",
                                                   "calibrated RMSE", "RMSE %", "R2", "fit n", "left-one-out RMSE"}};
    for (const AttributeComparison& c : comparison.attributes) {
        if (!c.fixed.measured) continue;
        // Guards the reads of c.fit below: without a calibration, or without its own figures, the
        // last two columns show a dash.
        const bool fit = c.calibrated && c.fit;
        rows.push_back({std::string(AttributeName(c.fixed.attribute)), std::string(AttributeUnit(c.fixed.attribute)),
                        c.calibrated ? "calibrated" : "fixed only", std::to_string(c.fixed.n),
                        FigureText(c.fixed.rmse, "0.00", "-"), FigureText(c.fixed.rmse_pct, "0.0", "-"),
                        FigureText(c.fixed.r2, "0.000", "-"), FigureText(c.calibrated_figures.rmse, "0.00", "-"),
                        FigureText(c.calibrated_figures.rmse_pct, "0.0", "-"),
                        FigureText(c.calibrated_figures.r2, "0.000", "-"), fit ? std::to_string(c.fit->n) : "-",
                        fit ? FigureText(c.fit->loo_rmse, "0.00", "-") : "-"});
    }
    return rows;
}

}  // namespace

std::string ModelComparisonText(const ModelComparison& comparison) {
    return AlignedTableText(ComparisonCells(comparison), 3);
}

std::string ModelComparisonRows(const ModelComparison& comparison) {
    const auto rows = ComparisonCells(comparison);
    std::string html = "<table id=\"models\">";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        html += "<tr>";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::string cell = HtmlEscape(rows[r][c]);
            // Row 0 is the header; columns 0 to 2 hold text, and from n on the cells get the class
            // that the page's style aligns right.
            html += r == 0 ? "<th>" + cell + "</th>" : c < 3 ? "<td>" + cell + "</td>" : "<td class=\"num\">" + cell + "</td>";
        }
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

}  // namespace kuvo3::validation
