#pragma once

#include "common/result.h"
#include "drawing/canvas.h"
#include "validation/accuracy.h"

#include "validation/plot_ids.h"

namespace kuvo3::validation {

inline constexpr int kPlotWidth = 560;
inline constexpr int kPlotHeight = 480;

// Estimated against observed with the 1:1 line; n, bias % and RMSE % in the title.
// Negative estimates are drawn as red triangles and the zero line is shown.
Result<drawing::Canvas> ScatterPicture(const AttributeAccuracy& accuracy);

// Residuals (estimated - observed) against the plots' observed HGM, with the zero line;
// where the field measured no HGM at all, against the observed value of the attribute
// itself. Pairs without an observed HGM are left out of the first kind. The points of the
// ten largest differences are labelled with their plot numbers.
Result<drawing::Canvas> ResidualPicture(const AttributeAccuracy& accuracy, const PlotIds& ids = {});

}  // namespace kuvo3::validation
