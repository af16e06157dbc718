#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"

namespace kuvo3::import {

// How input coordinates become map coordinates of the tile grid: a shift added to every X
// and Y, or a reprojection between two coordinate reference systems through PROJ
// (X east and Y north on both sides, whatever axis order the systems define), followed by
// the shift that brings the reprojected survey into the grid, if it needs one.
class MapTransform {
public:
    static MapTransform Shift(double dx, double dy);
    // `spec` is "FROM:TO", each an authority and a code ("EPSG:3067:EPSG:2392"), or two
    // PROJ definitions joined by "::" .
    static Result<MapTransform> Reproject(const std::string& spec);

    // The same transform with (dx, dy) more added after it.
    MapTransform WithShift(double dx, double dy) const;

    // Transforms the points in place. A point PROJ cannot transform becomes infinite.
    void Apply(std::span<double> x, std::span<double> y) const;

    // The transform in words: "shift DX,DY", "reproject FROM:TO" or
    // "reproject FROM:TO, then shift DX,DY".
    std::string Describe() const;

    bool is_shift() const { return !projection_; }
    // The two coordinate reference systems of a reprojection ("" for a shift).
    std::string source_crs() const;
    std::string target_crs() const;
    // The shift: the whole transform, or what follows a reprojection.
    double dx() const { return dx_; }
    double dy() const { return dy_; }

    // The coordinate system of the survey's own coordinates, where the outputs go once the
    // shift is undone: the one set (what the input files or --crs give, or import.txt
    // records), else a reprojection's target; nothing when unknown. Kept on one line.
    std::optional<std::string> survey_system() const;
    void SetSurveySystem(const std::string& definition);

private:
    struct Projection;
    MapTransform() = default;

    double dx_ = 0;
    double dy_ = 0;
    std::shared_ptr<const Projection> projection_;
    std::optional<std::string> system_;
};

// Reads "DX,DY" (two plain decimals); nothing for anything else.
std::optional<MapTransform> ParseShift(const std::string& text);

}  // namespace kuvo3::import
