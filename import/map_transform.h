#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"

namespace kuvo3::import {

// How input coordinates become map coordinates of the tile grid: a shift added to every X
// and Y, or a reprojection between two coordinate reference systems through PROJ
// (X east and Y north on both sides, whatever axis order the systems define).
class MapTransform {
public:
    static MapTransform Shift(double dx, double dy);
    // `spec` is "FROM:TO", each an authority and a code ("EPSG:3067:EPSG:2392"), or two
    // PROJ definitions joined by "::" .
    static Result<MapTransform> Reproject(const std::string& spec);

    // Transforms the points in place. A point PROJ cannot transform becomes infinite.
    void Apply(std::span<double> x, std::span<double> y) const;

    // The text recorded in import.txt: "shift DX,DY" or "reproject FROM:TO".
    std::string Describe() const;

    bool is_shift() const { return !projection_; }
    // The two coordinate reference systems of a reprojection ("" for a shift).
    std::string source_crs() const;
    std::string target_crs() const;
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
