#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/window/hillshade.h"
#include "app/window/map_geometry.h"
#include "app/window/map_layer_image.h"
#include "app/window/results_rows.h"
#include "terrain/zmodel.h"

namespace kuvo3::window {

// The map pane of the results view: the terrain model as a grey hillshade, every plot as
// a circle of its true radius at its centre, filled by the chosen estimate on a colour
// ramp, with the ramp's legend and a scale bar. Hovering a plot shows its results line;
// clicking one selects it.
class ResultsMap final : public QWidget {
public:
    // The width of the legend at the right edge, in pixels.
    static constexpr int kLegendWidth = 96;
    // The margin around the map area, in pixels.
    static constexpr int kMargin = 8;

    explicit ResultsMap(QWidget* parent = nullptr);

    // Shades the terrain model under the plots.
    void SetTerrain(const TerrainModel& model);
    // A layer of a map run under the plots, over the hillshade (nothing: none).
    void SetBackground(std::optional<LayerImage> layer);
    const std::optional<LayerImage>& Background() const { return background_; }
    // The plots: one per row that has a centre; `names` are the file's column names, for
    // the tooltips (the results file's own when empty).
    void SetRows(const std::vector<ResultsRow>& rows, const std::vector<std::string>& names = {});
    // Which estimate fills the circles: an index into kEstimateNames.
    void SetEstimate(std::size_t estimate);
    std::size_t Estimate() const { return estimate_; }
    // Highlights the plot of row `row` (nothing: none).
    void SetSelected(std::optional<std::size_t> row);
    std::optional<std::size_t> Selected() const { return selected_; }
    // Called with the row of a plot the user clicks.
    void SetOnPlotClicked(std::function<void(std::size_t)> clicked) { on_plot_clicked_ = std::move(clicked); }

    // The map area of a pane of `size`: the pane less its margins and the legend.
    static QRectF MapArea(const QSize& size);
    // The map coordinates drawn in a pane of `size`; nothing when there is nothing to draw.
    std::optional<MapTransform> Transform(const QSize& size) const;
    // The centre of the plot of `row` in a pane of `size`, in pixels.
    std::optional<QPointF> PlotCentre(std::size_t row, const QSize& size) const;
    // The row of the plot under `pixel` in a pane of `size` (the nearest when circles overlap).
    std::optional<std::size_t> PlotAt(const QPointF& pixel, const QSize& size) const;
    // The text shown when the pointer rests at `pixel`: the plot's line, a column per line
    // with its name and unit, or empty.
    QString HoverText(const QPointF& pixel) const;
    // The range of the chosen estimate that the ramp spans (its values of 0 and more);
    // nothing when no plot has one. Negative estimates lie outside the ramp and are drawn
    // in a colour of their own, with a legend entry.
    std::optional<std::pair<double, double>> LegendRange() const;
    // The texts of the legend: its title, and the values written at its top and bottom.
    QString LegendTitle() const;
    std::pair<QString, QString> LegendLabels() const;
    // How many plots have a negative value of the chosen estimate.
    std::size_t NegativeCount() const;
    // The colour of a plot with a negative estimate.
    static QColor NegativeColour();
    // The map drawn into an image of `size`, as the pane shows it.
    QImage Render(const QSize& size) const;
    // The map for a file: `title` above it, a north arrow, the legend with its unit, the
    // scale bar, and `footer` (the results file's name and the date) below.
    QImage RenderForFile(const QSize& size, const QString& title, const QString& footer) const;

    // Zoom and pan: the wheel zooms about the pointer, dragging pans, Home (or a double
    // click) shows every plot again.
    void ZoomAt(const QPointF& pixel, double factor);
    void PanBy(const QPointF& pixels);
    void FitAll();
    double Zoom() const { return zoom_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Plot {
        std::size_t row = 0;
        QPointF centre;
        std::array<std::optional<double>, 5> estimates;
        QString line;
    };

    void Paint(QPainter& painter, const QSize& size) const;
    void PaintLegend(QPainter& painter, const QSize& size) const;
    void PaintScaleBar(QPainter& painter, const MapTransform& transform, const QRectF& area) const;
    QString FormatValue(double value) const;

    Hillshade shade_;
    std::optional<LayerImage> background_;
    std::vector<Plot> plots_;
    std::size_t estimate_ = 0;
    std::optional<std::size_t> selected_;
    std::function<void(std::size_t)> on_plot_clicked_;
    double zoom_ = 1;
    QPointF pan_;  // map units
    std::optional<QPointF> press_;  // where the left button went down
    QPointF last_drag_;
    bool dragged_ = false;
};

}  // namespace kuvo3::window
