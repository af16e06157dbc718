/*
 * Draws the results plots over the terrain and an optional layer, and turns mouse, wheel and key
 * input into selection, zoom and pan. The setters store the data and ask for a repaint; painting
 * and hit testing then both derive their coordinates from Transform, so what is drawn and what is
 * clicked agree for the same size. Zoom and pan are kept as a factor and an offset in map units,
 * applied to an extent worked out anew on each call. The pane and the exported images share Paint,
 * which leaves filling the background to its callers.
 */
#include "app/window/results_map.h"

#include <QLinearGradient>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kuvo3::window {
namespace {

// The smallest radius of a plot circle on screen, so that a plot can always be seen and hovered.
constexpr double kMinimumRadius = 3.0;

const QColor kBackground(244, 244, 240);
const QColor kOutline(40, 40, 40);
const QColor kSelection(220, 30, 30);
const QColor kNegative(200, 0, 200);

// The columns of the results file, for rows read without a header.
const std::vector<std::string>& ResultsColumns() {
    static const std::vector<std::string> columns = {"Plot_ID", "X", "Y", "Vol", "G", "N", "HGM", "DGM"};
    return columns;
}

}  // namespace

ResultsMap::ResultsMap(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ResultsMap"));
    // Without tracking, move events arrive only while a button is held, and hovering would show no
    // tooltip. The focus policy lets the pane receive the Home key after a click or Tab.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(240, 180);
}

void ResultsMap::SetTerrain(const TerrainModel& model) {
    shade_ = ShadeTerrain(model);
    update();
}

void ResultsMap::SetRows(const std::vector<ResultsRow>& rows, const std::vector<std::string>& names) {
    plots_.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ResultsRow& row = rows[i];
        // Rows without a usable centre get no plot. The finite test matters because a field such
        // as "nan" or "inf" parses as a number and would spoil the extent of all plots.
        if (!row.x || !row.y || !std::isfinite(*row.x) || !std::isfinite(*row.y)) continue;
        // Plots carry the index of their row, which can differ from their place in plots_: if row
        // 1 of three has no centre, the plots are rows 0 and 2. Look plots up by row, not by
        // position.
        plots_.push_back({i, QPointF(*row.x, *row.y), row.estimates,
                          QString::fromStdString(RowDescription(names.empty() ? ResultsColumns() : names, row))});
    }
    // A selection whose row no longer has a plot is dropped; one that still has a plot is kept,
    // although the row may now hold other data.
    if (selected_ && std::none_of(plots_.begin(), plots_.end(), [&](const Plot& p) { return p.row == *selected_; })) {
        selected_.reset();
    }
    update();
}

void ResultsMap::SetBackground(std::optional<LayerImage> layer) {
    background_ = std::move(layer);
    update();
}

void ResultsMap::SetEstimate(std::size_t estimate) {
    // An index past the end becomes the last estimate, since estimate_ is used elsewhere to index
    // the names, units and plot values without a check.
    estimate_ = std::min(estimate, kEstimateNames.size() - 1);
    update();
}

void ResultsMap::SetSelected(std::optional<std::size_t> row) {
    selected_ = row;
    update();
}

QRectF ResultsMap::MapArea(const QSize& size) {
    // A pane of 400 x 300 gives an area of 288 x 284 at (8, 8), which leaves a margin between the
    // map and the legend. The lower bound of 1 keeps the area from being empty or negative in a
    // tiny pane.
    return QRectF(kMargin, kMargin, std::max(1, size.width() - kLegendWidth - 2 * kMargin),
                  std::max(1, size.height() - 2 * kMargin));
}

std::optional<MapTransform> ResultsMap::Transform(const QSize& size) const {
    std::vector<QPointF> centres;
    centres.reserve(plots_.size());
    for (const Plot& plot : plots_) centres.push_back(plot.centre);
    // The plots decide the extent when there are any; the terrain, then the layer, only stand in
    // for them. A terrain larger than the plotted region is therefore cut off at zoom 1, not
    // fitted.
    std::optional<MapExtent> extent = PlotsExtent(centres);
    if (!extent && !shade_.image.isNull()) extent = shade_.extent;
    if (!extent && background_) extent = background_->extent;
    if (!extent) return std::nullopt;
    return MapTransform(ZoomedExtent(*extent, zoom_, pan_), MapArea(size));
}

std::optional<QPointF> ResultsMap::PlotCentre(std::size_t row, const QSize& size) const {
    const auto transform = Transform(size);
    if (!transform) return std::nullopt;
    for (const Plot& plot : plots_) {
        if (plot.row == row) return transform->ToPixel(plot.centre.x(), plot.centre.y());
    }
    return std::nullopt;
}

std::optional<std::size_t> ResultsMap::PlotAt(const QPointF& pixel, const QSize& size) const {
    const auto transform = Transform(size);
    if (!transform) return std::nullopt;
    // Must match the radius in Paint, or the area that reacts would differ from the circle drawn.
    const double radius = std::max(kPlotRadius * transform->PixelsPerUnit(), kMinimumRadius);
    std::optional<std::size_t> nearest;
    double nearest_distance = std::numeric_limits<double>::infinity();
    for (const Plot& plot : plots_) {
        const QPointF centre = transform->ToPixel(plot.centre.x(), plot.centre.y());
        const double distance = std::hypot(pixel.x() - centre.x(), pixel.y() - centre.y());
        // The strict comparison lets the first of two equally near plots win, so that the answer
        // does not waver between overlapping circles.
        if (distance <= radius && distance < nearest_distance) {
            nearest = plot.row;
            nearest_distance = distance;
        }
    }
    return nearest;
}

QString ResultsMap::HoverText(const QPointF& pixel) const {
    const auto row = PlotAt(pixel, size());
    if (!row) return {};
    for (const Plot& plot : plots_) {
        if (plot.row == *row) return plot.line;
    }
    return {};
}

std::optional<std::pair<double, double>> ResultsMap::LegendRange() const {
    std::vector<std::optional<double>> values;
    values.reserve(plots_.size());
    for (const Plot& plot : plots_) {
        const auto& value = plot.estimates[estimate_];
        // Negative values would stretch the ramp below 0, so 4, -1 and 10 pass on only 4 and 10.
        // NaN fails the comparison too and is left out.
        if (value && *value >= 0) values.push_back(value);
    }
    return ValueRange(values);
}

std::size_t ResultsMap::NegativeCount() const {
    return static_cast<std::size_t>(std::count_if(plots_.begin(), plots_.end(), [&](const Plot& plot) {
        return plot.estimates[estimate_] && *plot.estimates[estimate_] < 0;
    }));
}

QColor ResultsMap::NegativeColour() { return kNegative; }

QString ResultsMap::LegendTitle() const {
    return QString::fromUtf8(kEstimateNames[estimate_]) + QStringLiteral(" (") +
           QString::fromUtf8(kEstimateUnits[estimate_]) + QStringLiteral(")");
}

QString ResultsMap::FormatValue(double value) const {
    // N is written as a whole number, the other estimates with one decimal.
    return QString::number(value, 'f', estimate_ == 2 ? 0 : 1);
}

std::pair<QString, QString> ResultsMap::LegendLabels() const {
    const auto range = LegendRange();
    // The notice goes into the first text because PaintLegend draws only that one when there is no
    // range.
    if (!range) return {QStringLiteral("no values"), QString()};
    return {FormatValue(range->second), FormatValue(range->first)};
}

QImage ResultsMap::Render(const QSize& size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(kBackground);
    QPainter painter(&image);
    Paint(painter, size);
    return image;
}

QImage ResultsMap::RenderForFile(const QSize& size, const QString& title, const QString& footer) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    const QFontMetricsF metrics(font);
    const double line = metrics.height();
    // The title above, the footer below, the map between.
    painter.setPen(kOutline);
    QFont bold = font;
    bold.setBold(true);
    bold.setPointSizeF(font.pointSizeF() * 1.4);
    painter.setFont(bold);
    const double title_height = QFontMetricsF(bold).height() + 8;
    painter.drawText(QRectF(kMargin, kMargin / 2.0, size.width() - 2 * kMargin, title_height), Qt::AlignLeft | Qt::AlignVCenter,
                     title);
    // Back to the normal font before Paint, because the legend and scale bar measure and draw with
    // whatever font the painter has.
    painter.setFont(font);
    // What the title, the footer and the margins leave for the map: with a height of 600, a title
    // of 30 and a line of 16, that is 600 - 30 - 16 - 16 = 538.
    const QSize map_size(size.width(), std::max(1, static_cast<int>(size.height() - title_height - line - 2 * kMargin)));
    painter.save();
    // Paint lays everything out from (0, 0), so the origin is moved below the title. The restore
    // after the arrow undoes this, as the footer is placed in coordinates of the whole image.
    painter.translate(0, title_height);
    Paint(painter, map_size);
    // A north arrow in the map's top left corner.
    const QRectF area = MapArea(map_size);
    const QPointF tip(area.left() + 24, area.top() + 10);
    painter.setPen(QPen(kOutline, 1.5));
    painter.setBrush(kOutline);
    painter.drawPolygon(QPolygonF({tip, tip + QPointF(-8, 24), tip + QPointF(0, 18), tip + QPointF(8, 24)}));
    painter.drawText(QRectF(tip.x() - 10, tip.y() + 26, 20, line), Qt::AlignCenter, QStringLiteral("N"));
    painter.restore();
    painter.setPen(kOutline);
    painter.drawText(QRectF(kMargin, size.height() - line - kMargin / 2.0, size.width() - 2 * kMargin, line),
                     Qt::AlignLeft | Qt::AlignVCenter, footer);
    return image;
}

void ResultsMap::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    Paint(painter, size());
}

void ResultsMap::Paint(QPainter& painter, const QSize& size) const {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF area = MapArea(size);
    const auto transform = Transform(size);
    if (transform) {
        // The clip keeps zoomed images and circles inside the map area. It has to be undone before
        // the legend, which lies outside that area.
        painter.save();
        painter.setClipRect(area);
        if (!shade_.image.isNull()) {
            // Map y grows upwards and pixel y downwards, so the top left corner pairs x_min with
            // y_max.
            const QPointF top_left = transform->ToPixel(shade_.extent.x_min, shade_.extent.y_max);
            const QPointF bottom_right = transform->ToPixel(shade_.extent.x_max, shade_.extent.y_min);
            // Without smoothing, enlarged cells keep sharp edges instead of blending into their
            // neighbours.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QRectF(top_left, bottom_right), shade_.image);
        }
        if (background_ && !background_->image.isNull()) {
            const QPointF top_left = transform->ToPixel(background_->extent.x_min, background_->extent.y_max);
            const QPointF bottom_right = transform->ToPixel(background_->extent.x_max, background_->extent.y_min);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // The hillshade stays faintly visible through the layer. Full opacity is set again
            // afterwards, or the circles would be translucent as well.
            painter.setOpacity(0.85);
            painter.drawImage(QRectF(top_left, bottom_right), background_->image);
            painter.setOpacity(1.0);
        }
        const auto range = LegendRange();
        const double radius = std::max(kPlotRadius * transform->PixelsPerUnit(), kMinimumRadius);
        const Plot* selected = nullptr;
        for (const Plot& plot : plots_) {
            const QPointF centre = transform->ToPixel(plot.centre.x(), plot.centre.y());
            const auto& value = plot.estimates[estimate_];
            // Tested before the ramp, whose range holds no negative values. A missing or NaN value
            // falls through both tests and leaves the circle hollow.
            if (value && *value < 0) {
                painter.setBrush(kNegative);
            } else if (value && range && std::isfinite(*value)) {
                painter.setBrush(RampColour(*value, range->first, range->second));
            } else {
                painter.setBrush(Qt::NoBrush);
            }
            painter.setPen(QPen(kOutline, 1.0));
            painter.drawEllipse(centre, radius, radius);
            // Only remembered here and ringed after the loop, so that circles drawn later cannot
            // cover the highlight.
            if (selected_ && plot.row == *selected_) selected = &plot;
        }
        if (selected != nullptr) {
            const QPointF centre = transform->ToPixel(selected->centre.x(), selected->centre.y());
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(kSelection, 3.0));
            painter.drawEllipse(centre, radius + 2.0, radius + 2.0);
        }
        painter.restore();
        PaintScaleBar(painter, *transform, area);
    } else {
        painter.setPen(kOutline);
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("No plots and no terrain model to show"));
    }
    painter.setPen(QPen(QColor(160, 160, 160), 1.0));
    // PaintScaleBar leaves a translucent white brush set, with which the frame would wash over the
    // whole map.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
    PaintLegend(painter, size);
}

void ResultsMap::PaintLegend(QPainter& painter, const QSize& size) const {
    const QRectF panel(size.width() - kLegendWidth, kMargin, kLegendWidth - kMargin, size.height() - 2 * kMargin);
    painter.setPen(kOutline);
    const QFontMetricsF metrics(painter.font());
    const double line = metrics.height();
    painter.drawText(QRectF(panel.left(), panel.top(), panel.width(), line), Qt::AlignLeft, LegendTitle());
    // Starts a line and a half down, below the title, and stays between 20 and 240 pixels high: a
    // panel of 284 with a line height of 16 gives 284 - 48 = 236.
    const QRectF bar(panel.left(), panel.top() + line * 1.5, 16, std::max(20.0, std::min(240.0, panel.height() - line * 3)));
    const auto [top_label, bottom_label] = LegendLabels();
    if (LegendRange()) {
        QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
        for (int i = 0; i <= 8; ++i) {
            const double t = i / 8.0;
            // The gradient runs downwards while values rise upwards, so position 0 takes the
            // colour of 1 and position 1 that of 0. Nine stops approximate the ramp, with linear
            // blending between them.
            gradient.setColorAt(t, RampColour(1.0 - t, 0.0, 1.0));
        }
        painter.setBrush(gradient);
        painter.drawRect(bar);
        // Half the ascent below the edge puts the baseline where the text is roughly centred on
        // the end of the bar.
        painter.drawText(QPointF(bar.right() + 4, bar.top() + metrics.ascent() / 2), top_label);
        painter.drawText(QPointF(bar.right() + 4, bar.bottom() + metrics.ascent() / 2), bottom_label);
    } else {
        painter.drawText(QPointF(panel.left(), bar.top() + metrics.ascent()), top_label);
    }
    // Plots without this estimate are drawn hollow.
    const QRectF hollow(panel.left(), bar.bottom() + line, 16, 16);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(hollow);
    painter.drawText(QPointF(hollow.right() + 4, hollow.center().y() + metrics.ascent() / 2 - 1), QStringLiteral("empty"));
    // Negative estimates lie outside the ramp.
    if (const std::size_t negative = NegativeCount(); negative > 0) {
        const QRectF swatch(panel.left(), hollow.bottom() + line / 2, 16, 16);
        painter.setBrush(kNegative);
        painter.drawEllipse(swatch);
        painter.drawText(QPointF(swatch.right() + 4, swatch.center().y() + metrics.ascent() / 2 - 1),
                         QStringLiteral("below 0 (%1)").arg(negative));
    }
}

void ResultsMap::PaintScaleBar(QPainter& painter, const MapTransform& transform, const QRectF& area) const {
    // Asks for a length based on a quarter of the map's width: 288 pixels at 2 pixels per unit
    // make 288 / 4 / 2 = 36 units. The drawn width is then computed from the returned length, so
    // bar and label agree.
    const double units = ScaleBarLength(area.width() / 4 / transform.PixelsPerUnit());
    const double pixels = units * transform.PixelsPerUnit();
    const QPointF start(area.left() + 12, area.bottom() - 12);
    const QPointF end(start.x() + pixels, start.y());
    const QString label = QString::number(units, 'g', 6) + QStringLiteral(" m");
    const QFontMetricsF metrics(painter.font());
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.setPen(Qt::NoPen);
    painter.drawRect(QRectF(start.x() - 6, start.y() - metrics.height() - 8, pixels + 12, metrics.height() + 14));
    painter.setPen(QPen(kOutline, 2.0));
    painter.drawLine(start, end);
    painter.drawLine(start, start - QPointF(0, 5));
    painter.drawLine(end, end - QPointF(0, 5));
    painter.drawText(QPointF(start.x(), start.y() - 7), label);
}

void ResultsMap::ZoomAt(const QPointF& pixel, double factor) {
    const auto before = Transform(size());
    // Written as a negation so that a NaN factor is refused along with zero and negative ones.
    if (!before || !(factor > 0)) return;
    const QPointF fixed = before->ToMap(pixel);
    // At a limit the zoom stops changing: 900 times 1.25 is held at 1000.
    zoom_ = std::clamp(zoom_ * factor, 0.25, 1000.0);
    // The point under the pointer stays where it is.
    const auto after = Transform(size());
    // No check is needed, as whether a transform exists depends on the data and not on the zoom.
    const QPointF moved = after->ToMap(pixel);
    // If the pointer was over x = 100 before and over 104 after zooming, pan_ changes by -4, which
    // brings 100 back under it.
    pan_ += fixed - moved;
    update();
}

void ResultsMap::PanBy(const QPointF& pixels) {
    const auto transform = Transform(size());
    if (!transform) return;
    const double units = transform->PixelsPerUnit();
    // The view moves against the drag so that the map follows the pointer; y keeps its sign
    // because the two y axes are opposed. At 2 pixels per unit, dragging 20 right and 10 down adds
    // (-10, 5).
    pan_ += QPointF(-pixels.x() / units, pixels.y() / units);
    update();
}

void ResultsMap::FitAll() {
    zoom_ = 1;
    pan_ = QPointF();
    update();
}

void ResultsMap::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch reports 120, so one notch up multiplies the zoom by 1.25 and one down by
    // 0.8. Finer devices give fractions of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) ZoomAt(event->position(), std::pow(1.25, steps));
    event->accept();
}

void ResultsMap::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Home) {
        FitAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ResultsMap::mouseDoubleClickEvent(QMouseEvent* event) {
    FitAll();
    QWidget::mouseDoubleClickEvent(event);
}

void ResultsMap::mouseMoveEvent(QMouseEvent* event) {
    if (press_ && (event->buttons() & Qt::LeftButton)) {
        const QPointF delta = event->position() - last_drag_;
        // Small jitter of up to 3 pixels still counts as a click. Until then last_drag_ stays at
        // the press point, so the first pan makes up the whole distance; after that even the
        // smallest move pans.
        if (dragged_ || std::hypot(event->position().x() - press_->x(), event->position().y() - press_->y()) > 3) {
            dragged_ = true;
            PanBy(delta);
            last_drag_ = event->position();
        }
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QString text = HoverText(event->position());
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    }
    QWidget::mouseMoveEvent(event);
}

void ResultsMap::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        press_ = event->position();
        last_drag_ = event->position();
        dragged_ = false;
    }
    QWidget::mousePressEvent(event);
}

void ResultsMap::mouseReleaseEvent(QMouseEvent* event) {
    // A click (no drag) selects the plot under the pointer.
    if (event->button() == Qt::LeftButton && press_ && !dragged_) {
        if (const auto row = PlotAt(event->position(), size())) {
            // The selection is set before the callback runs, so Selected already gives the new row
            // there. A click that hits no plot leaves the selection as it was.
            SetSelected(row);
            if (on_plot_clicked_) on_plot_clicked_(*row);
        }
    }
    press_.reset();
    dragged_ = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace kuvo3::window
