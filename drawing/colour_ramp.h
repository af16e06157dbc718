#pragma once

#include <vector>

#include "drawing/colour.h"

namespace kuvo3::drawing {

// A continuous colour scale: colours at positions from 0 to 1, linear between them.
class ColourRamp {
public:
    struct Stop {
        double position = 0.0;
        Colour colour;
    };

    // Stops in rising order of position; the first is taken as 0 and the last as 1.
    // An empty list gives a ramp that is black everywhere.
    explicit ColourRamp(std::vector<Stop> stops);

    // Perceptually even, dark blue through green to yellow: for magnitudes.
    static ColourRamp Viridis();
    // Blue through white to red: for signed values centred on zero.
    static ColourRamp Diverging();
    // Green lowlands through brown to white peaks: for elevations.
    static ColourRamp Terrain();

    // The colour at t, clamped to 0..1. A NaN gives transparent.
    Colour At(double t) const;

    // The colour of value on the scale running from low to high (low == high gives At(0.5)).
    Colour AtValue(double value, double low, double high) const;

    const std::vector<Stop>& stops() const { return stops_; }

private:
    std::vector<Stop> stops_;
};

}  // namespace kuvo3::drawing
