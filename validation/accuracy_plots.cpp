/*
 * Draws two pictures of an attribute's accuracy: estimates against observed values, and
 * differences against the observed HGM or the observed value itself. Each creates a canvas,
 * gathers the values that set the axis ranges, draws the axes, then clips to the plot area for
 * lines and markers and lifts the clip for the note on negative estimates. The titles and the note
 * use stored figures, so ComputeFigures must have run on the pairs beforehand. If the canvas
 * cannot be created, that failure is returned.
 */
#include "validation/accuracy_plots.h"

#include <optional>
#include <string>
#include <vector>

#include "drawing/axes.h"
#include "validation/accuracy_table.h"

namespace kuvo3::validation {

namespace {

using drawing::AxisRange;
using drawing::Canvas;
using drawing::LineStyle;
using drawing::MarkerShape;
using drawing::MarkerStyle;
using drawing::PlotFrame;

const drawing::Colour kPointColour{0.15, 0.35, 0.75, 0.75};
const drawing::Colour kNegativeColour{0.85, 0.10, 0.10, 0.9};
const MarkerStyle kPoint{MarkerShape::Circle, 7.0, kPointColour, drawing::kWhite, 0.6};
const MarkerStyle kNegativePoint{MarkerShape::TriangleUp, 9.0, kNegativeColour, drawing::kBlack, 0.6};
const LineStyle kOneToOne{drawing::kGrey, 1.5, {6.0, 4.0}};
const LineStyle kZero{kNegativeColour, 1.0, {2.0, 3.0}};
const drawing::TextStyle kPlotLabel{9.0, drawing::Colour{0.2, 0.2, 0.2, 1.0}, false, drawing::HorizontalAlign::Left,
                                    drawing::VerticalAlign::Bottom, 0.0};
// The residual pictures name the plots of this many largest differences.
constexpr std::size_t kLabelledPlots = 10;

std::string UnitText(Attribute a) { return std::string(AttributeName(a)) + " (" + std::string(AttributeUnit(a)) + ")"; }

std::string Title(const AttributeAccuracy& a) {
    return std::string(AttributeName(a.attribute)) + ": n = " + std::to_string(a.n) + ", bias " +
           FigureText(a.bias_pct, "0.0", "-") + " %, RMSE " + FigureText(a.rmse_pct, "0.0", "-") + " %";
}

// The count comes from all pairs of the attribute, so in the residual picture it can include plots
// that are not drawn for want of an HGM.
void NoteNegatives(Canvas& canvas, const PlotFrame& frame, int negatives) {
    if (negatives == 0) return;
    const drawing::TextStyle note{11.0, kNegativeColour, true, drawing::HorizontalAlign::Left,
                                  drawing::VerticalAlign::Top, 0.0};
    canvas.Text({frame.area.x + 6.0, frame.area.y + 6.0},
                std::to_string(negatives) + (negatives == 1 ? " negative estimate" : " negative estimates"), note);
}

}  // namespace

Result<Canvas> ScatterPicture(const AttributeAccuracy& a) {
    Result<Canvas> made = Canvas::Create(kPlotWidth, kPlotHeight);
    if (!made) return made;
    // A reference into the result, so what is drawn here is what the final return hands over.
    Canvas& canvas = *made;

    // Observed and estimated values share one list, and so one range for both axes. Observed
    // values of 10 to 30 with estimates of 5 to 40 make both axes cover at least 5 to 40, which
    // keeps the one-to-one line on the diagonal.
    std::vector<double> values;
    for (const PairedValue& p : a.pairs) {
        values.push_back(p.observed);
        values.push_back(p.estimated);
    }
    // This matters when every value is below zero: the range then still reaches up to the zero
    // line.
    if (a.negative_estimates > 0) values.push_back(0.0);
    const AxisRange range = drawing::PaddedRange(values);
    const PlotFrame frame{drawing::PlotArea(canvas), range, range};
    drawing::DrawAxes(canvas, frame,
                      drawing::AxesStyle{Title(a), "observed " + UnitText(a.attribute),
                                         "estimated " + UnitText(a.attribute), 12.0, true, 5});

    canvas.ClipTo(frame.area);
    // The test looks at the axis, not at the estimates, so the line appears whenever the range
    // goes below zero.
    if (range.min < 0.0) {
        canvas.Line(frame.ToCanvas(range.min, 0.0), frame.ToCanvas(range.max, 0.0), kZero);
    }
    canvas.Line(frame.ToCanvas(range.min, range.min), frame.ToCanvas(range.max, range.max), kOneToOne);
    for (const PairedValue& p : a.pairs) {
        canvas.Marker(frame.ToCanvas(p.observed, p.estimated), p.estimated < 0.0 ? kNegativePoint : kPoint);
    }
    canvas.ResetClip();
    NoteNegatives(canvas, frame, a.negative_estimates);
    return made;
}

Result<Canvas> ResidualPicture(const AttributeAccuracy& a, const PlotIds& ids) {
    Result<Canvas> made = Canvas::Create(kPlotWidth, kPlotHeight);
    if (!made) return made;
    Canvas& canvas = *made;

    // Against the observed HGM where the field measured it, else against the observed value
    // of the attribute itself.
    bool any_hgm = false;
    // One plot with an HGM switches the whole picture to HGM, and pairs without one then have no
    // place on the x axis. With 20 pairs of which 15 have an HGM, 15 points are drawn and the
    // title says n = 15, while the scatter picture says 20.
    for (const PairedValue& p : a.pairs) any_hgm = any_hgm || p.observed_hgm.has_value();
    const auto x_of = [&](const PairedValue& p) -> std::optional<double> {
        if (any_hgm) return p.observed_hgm;
        return p.observed;
    };
    std::vector<double> xs;
    // Starting with 0 keeps the line of no difference in view even when all residuals have the
    // same sign.
    std::vector<double> ys{0.0};
    for (const PairedValue& p : a.pairs) {
        const auto x = x_of(p);
        if (!x) continue;
        xs.push_back(*x);
        ys.push_back(p.estimated - p.observed);
    }
    const PlotFrame frame{drawing::PlotArea(canvas), drawing::PaddedRange(xs), drawing::PaddedRange(ys)};
    const std::string against = any_hgm ? std::string("HGM") : std::string(AttributeName(a.attribute));
    const std::string title = std::string(AttributeName(a.attribute)) + " residuals against observed " + against +
                              " (n = " + std::to_string(xs.size()) + ")";
    drawing::DrawAxes(canvas, frame,
                      drawing::AxesStyle{title, any_hgm ? std::string("observed HGM (m)") : "observed " + UnitText(a.attribute),
                                         "estimated - observed " + UnitText(a.attribute), 12.0, true, 5});
    canvas.ClipTo(frame.area);
    // On this line the estimate equals the observed value, so it takes the style of the scatter
    // picture's diagonal.
    canvas.Line(frame.ToCanvas(frame.x.min, 0.0), frame.ToCanvas(frame.x.max, 0.0), kOneToOne);
    for (const PairedValue& p : a.pairs) {
        const auto x = x_of(p);
        if (!x) continue;
        // The marker follows the sign of the estimate, not of the difference: observed 50 and
        // estimated 20 give an ordinary point at -30, while observed 3 and estimated -1 give a red
        // triangle at -4.
        canvas.Marker(frame.ToCanvas(*x, p.estimated - p.observed), p.estimated < 0.0 ? kNegativePoint : kPoint);
    }
    // The plots of the largest differences, named so that they can be looked up.
    for (const PairedValue& p : WorstPlots(a, kLabelledPlots)) {
        const auto x = x_of(p);
        if (!x) continue;
        const drawing::Point at = frame.ToCanvas(*x, p.estimated - p.observed);
        const auto id = ids.find(p.plot);
        // A plot without an entry in ids is labelled with its number.
        canvas.Text({at.x + 5.0, at.y - 3.0}, id != ids.end() ? id->second : std::to_string(p.plot), kPlotLabel);
    }
    canvas.ResetClip();
    NoteNegatives(canvas, frame, a.negative_estimates);
    return made;
}

}  // namespace kuvo3::validation
