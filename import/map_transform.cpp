/*
 * Moves survey coordinates onto the map grid by an optional PROJ reprojection followed by a shift.
 * Reproject prepares the PROJ objects once, and Apply then runs whole arrays through them in
 * place. Copies of a transform share those objects and differ in shift and survey system. PROJ
 * does not allow one PJ to be used by two threads at once, so copies must not run Apply in
 * parallel.
 */
#include "import/map_transform.h"

#include <cmath>
#include <limits>
#include <vector>

#include "common/number_format.h"
#include "common/survey_frame.h"
#include "common/text_items.h"
#include "import/proj_library.h"

namespace kuvo3::import {

// Owns the context and the PJ, while proj points to the loaded library and is not freed. The PJ
// goes before the context it was created in. The null tests let a half-built object be destroyed
// when Reproject returns early.
struct MapTransform::Projection {
    const ProjLibrary* proj = nullptr;
    std::string spec;
    std::string from;
    std::string to;
    PJ_CONTEXT* context = nullptr;
    PJ* pj = nullptr;
    ~Projection() {
        if (pj != nullptr) proj->proj_destroy(pj);
        if (context != nullptr) proj->proj_context_destroy(context);
    }
};

MapTransform MapTransform::Shift(double dx, double dy) {
    MapTransform t;
    t.dx_ = dx;
    t.dy_ = dy;
    return t;
}

Result<MapTransform> MapTransform::Reproject(const std::string& spec) {
    const auto parts = SplitReprojection(spec);
    if (!parts || parts->first.empty() || parts->second.empty()) {
        return Failure{"--reproject wants FROM:TO such as EPSG:3067:EPSG:2392, not \"" + spec + "\""};
    }
    const auto loaded = LoadProj();
    if (!loaded) return Failure{loaded.error()};
    const ProjLibrary& proj = **loaded;
    // Created before the first PROJ call, so each failure return below releases whatever has been
    // stored in it by then.
    auto projection = std::make_shared<Projection>();
    projection->proj = &proj;
    projection->spec = spec;
    projection->from = parts->first;
    projection->to = parts->second;
    projection->context = proj.proj_context_create();
    proj.proj_log_level(projection->context, PJ_LOG_NONE);
    PJ* raw = proj.proj_create_crs_to_crs(projection->context, parts->first.c_str(), parts->second.c_str(), nullptr);
    if (raw == nullptr) {
        return Failure{"PROJ cannot transform from " + parts->first + " to " + parts->second + ": " +
                       proj.proj_context_errno_string(projection->context, proj.proj_context_errno(projection->context))};
    }
    // Gives a new PJ with X east and Y north on both sides, whatever order the systems define. It
    // does not take over raw, which is therefore destroyed whether this succeeds or not.
    projection->pj = proj.proj_normalize_for_visualization(projection->context, raw);
    proj.proj_destroy(raw);
    if (projection->pj == nullptr) return Failure{"PROJ cannot order the axes of " + spec};
    MapTransform t;
    t.projection_ = std::move(projection);
    return t;
}

// Shifts add up: a shift of 100,0 given 50,20 more becomes 150,20. The copy shares the projection
// and keeps the survey system.
MapTransform MapTransform::WithShift(double dx, double dy) const {
    MapTransform t = *this;
    t.dx_ += dx;
    t.dy_ += dy;
    return t;
}

// x and y must have the same length, as the check below reads y with the index of x.
void MapTransform::Apply(std::span<double> x, std::span<double> y) const {
    if (projection_) {
        projection_->proj->proj_trans_generic(projection_->pj, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(),
                                              sizeof(double), y.size(), nullptr, 0, 0, nullptr, 0, 0);
        for (std::size_t i = 0; i < x.size(); ++i) {
            // PROJ marks a failed point with HUGE_VAL. Both coordinates become infinite even if
            // one looks usable, and adding a finite shift afterwards leaves them so.
            if (!(std::isfinite(x[i]) && std::isfinite(y[i]) && std::abs(x[i]) < 1e20 && std::abs(y[i]) < 1e20)) {
                x[i] = y[i] = std::numeric_limits<double>::infinity();
            }
        }
        if (dx_ == 0 && dy_ == 0) return;
    }
    for (double& v : x) v += dx_;
    for (double& v : y) v += dy_;
}

std::optional<std::string> MapTransform::survey_system() const {
    if (system_) return system_;
    if (projection_) return projection_->to;
    return std::nullopt;
}

// Definitions in WKT can span several lines. Each line break becomes a space, which keeps the
// stored text on one line.
void MapTransform::SetSurveySystem(const std::string& definition) {
    std::string line = definition;
    for (char& c : line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    system_ = std::move(line);
}

std::string MapTransform::source_crs() const { return projection_ ? projection_->from : std::string(); }
std::string MapTransform::target_crs() const { return projection_ ? projection_->to : std::string(); }

std::string MapTransform::Describe() const {
    const std::string shift = "shift " + ShortestDecimal(dx_) + "," + ShortestDecimal(dy_);
    if (!projection_) return shift;
    if (dx_ == 0 && dy_ == 0) return "reproject " + projection_->spec;
    return "reproject " + projection_->spec + ", then " + shift;
}

std::optional<MapTransform> ParseShift(const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto dx = ParseNumber(text.substr(0, comma));
    const auto dy = ParseNumber(text.substr(comma + 1));
    if (!dx || !dy) return std::nullopt;
    return MapTransform::Shift(*dx, *dy);
}

}  // namespace kuvo3::import
