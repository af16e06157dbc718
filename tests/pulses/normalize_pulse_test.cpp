/*
 * Tests how NormalizePulse turns a raw pulse into heights above the terrain. The difference
 * between the two ranges decides whether the first echo is replaced by the last one, keeps its own
 * height or gets height 0. The terrain is a tiny grid with a different value in each cell, so a
 * lookup in the wrong cell changes the height. RecordingUi collects the messages, which show the
 * warning of a last echo below zero and also count the lookups, since a point outside the grid
 * gives one message per lookup.
 */
#include "pulses/normalize_pulse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/recording_ui.h"
#include "terrain/zmodel_height.h"

namespace kuvo3 {
namespace {

using testing::RecordingUi;

// A 4 x 3 grid of 1 m cells: columns centred on x = 100..103, rows ending at y = 200..202.
TerrainModel SmallModel() {
    TerrainModel model;
    model.header.ncols = 4;
    model.header.nrows = 3;
    model.header.x_origin = 100;
    model.header.y_origin = 200;
    model.header.cell_size = 1;
    model.grid.ncols = 4;
    model.grid.nrows = 3;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Cells are stored row by row. Cell (1, 1) holds 87.3 + 1.37 + 0.291 = 88.961 and cell
            // (2, 2) holds 90.622, the grounds under the two echoes of Raw.
            model.grid.cells.push_back(static_cast<float>(87.3 + 1.37 * column + 0.291 * row));
        }
    }
    return model;
}

// Positions inside the small grid and far outside it.
constexpr double kLastX = 101.2, kLastY = 200.5;    // column 1, row 1
constexpr double kFirstX = 102.1, kFirstY = 201.5;  // column 2, row 2
constexpr double kOutsideX = 50, kOutsideY = 50;

// The expected height, a difference in double rounded once to float, so that the tests can ask for
// exact equality.
float HeightAbove(float z, float ground) {
    return static_cast<float>(static_cast<double>(z) - static_cast<double>(ground));
}

// Only the ranges vary between calls. The last echo stands 89.917 - 88.961 = 0.956 above its
// ground and the first 104.123 - 90.622 = 13.501 above its own, so mixing up the echoes is
// visible.
RawPulse Raw(float first_range, float last_range) {
    RawPulse raw;
    raw.first_x = kFirstX;
    raw.first_y = kFirstY;
    raw.first_z = 104.123F;
    raw.first_range = first_range;
    raw.last_x = kLastX;
    raw.last_y = kLastY;
    raw.last_z = 89.917F;
    raw.last_range = last_range;
    return raw;
}

// What the echo selection does with the first echo.
enum class Selection {
    LastEchoStandsIn,  // replaced by the last echo, with its height
    OwnHeight,         // kept, with its own height above the terrain
    NoHeight,          // kept, height 0
};

struct SelectionCase {
    const char* name;
    float first_range;
    float last_range;
    Selection selection;
};

// Here d is last_range - first_range. The table fixes these bands: 3 <= d < 40 keeps the first
// echo with its own height; d = 40 and -40 <= d <= -3 keep it with height 0; the rest, -3 < d < 3,
// d > 40 and d < -40, let the last echo stand in. nextafter gives the closest float beside a
// limit, so swapping a strict comparison for a loose one fails.
const SelectionCase kSelectionCases[] = {
    {"d = 0", 250.5F, 250.5F, Selection::LastEchoStandsIn},
    {"d just below 3", 100.0F, std::nextafter(103.0F, 0.0F), Selection::LastEchoStandsIn},
    {"d = 3", 100.0F, 103.0F, Selection::OwnHeight},
    {"d = 17.25", 100.0F, 117.25F, Selection::OwnHeight},
    {"d just below 40", 100.0F, std::nextafter(140.0F, 0.0F), Selection::OwnHeight},
    {"d = 40", 100.0F, 140.0F, Selection::NoHeight},
    {"d just above 40", 100.0F, std::nextafter(140.0F, 200.0F), Selection::LastEchoStandsIn},
    {"d = 55", 100.0F, 155.0F, Selection::LastEchoStandsIn},
    {"d just above -3", 100.0F, std::nextafter(97.0F, 200.0F), Selection::LastEchoStandsIn},
    {"d = -3", 100.0F, 97.0F, Selection::NoHeight},
    {"d = -20", 100.0F, 80.0F, Selection::NoHeight},
    {"d = -40", 100.0F, 60.0F, Selection::NoHeight},
    {"d just below -40", 100.0F, std::nextafter(60.0F, 0.0F), Selection::LastEchoStandsIn},
    {"d = -75", 100.0F, 25.0F, Selection::LastEchoStandsIn},
};

TEST(NormalizePulse, SelectsTheFirstEchoByTheRangeDifference) {
    const TerrainModel model = SmallModel();
    const float last_ground = model.grid.at(1, 1);
    const float first_ground = model.grid.at(2, 2);
    for (const auto& c : kSelectionCases) {
        SCOPED_TRACE(c.name);
        const RawPulse raw = Raw(c.first_range, c.last_range);
        RecordingUi ui;
        const Pulse p = NormalizePulse(raw, model, ui);

        EXPECT_TRUE(ui.events.empty());
        // Whether an echo is in a sample depends on a plot's centre, which NormalizePulse is not
        // given, so both marks stay false.
        EXPECT_FALSE(p.first_in_sample);
        EXPECT_FALSE(p.last_in_sample);
        EXPECT_EQ(p.last_x, raw.last_x);
        EXPECT_EQ(p.last_y, raw.last_y);
        EXPECT_EQ(p.last_z, raw.last_z);
        EXPECT_EQ(p.last_h, HeightAbove(raw.last_z, last_ground));
        switch (c.selection) {
            case Selection::LastEchoStandsIn:
                EXPECT_EQ(p.first_x, raw.last_x);
                EXPECT_EQ(p.first_y, raw.last_y);
                EXPECT_EQ(p.first_z, raw.last_z);
                EXPECT_EQ(p.first_h, p.last_h);
                break;
            case Selection::OwnHeight:
                EXPECT_EQ(p.first_x, raw.first_x);
                EXPECT_EQ(p.first_y, raw.first_y);
                EXPECT_EQ(p.first_z, raw.first_z);
                EXPECT_EQ(p.first_h, HeightAbove(raw.first_z, first_ground));
                break;
            case Selection::NoHeight:
                EXPECT_EQ(p.first_x, raw.first_x);
                EXPECT_EQ(p.first_y, raw.first_y);
                EXPECT_EQ(p.first_z, raw.first_z);
                EXPECT_EQ(p.first_h, 0.0F);
                break;
        }
    }
}

// The lookups of a pulse are counted through the messages of points outside the grid.
TEST(NormalizePulse, LooksUpTheTerrainOncePerHeightItForms) {
    const TerrainModel model = SmallModel();
    struct Placement {
        const char* name;
        bool last_outside;
        bool first_outside;
    };
    const Placement placements[] = {
        {"both outside", true, true},
        {"last outside", true, false},
        {"first outside", false, true},
    };
    for (const auto& c : kSelectionCases) {
        for (const auto& where : placements) {
            SCOPED_TRACE(std::string(c.name) + ", " + where.name);
            RawPulse raw = Raw(c.first_range, c.last_range);
            if (where.last_outside) {
                raw.last_x = kOutsideX;
                raw.last_y = kOutsideY;
            }
            if (where.first_outside) {
                raw.first_x = kOutsideX + 1;
                raw.first_y = kOutsideY;
            }
            std::size_t expected = 0;
            // A replaced first echo is looked up at the last echo's position, so its own position
            // outside the grid costs nothing: with only the first echo outside, 0 messages are
            // expected. A first echo of height 0 needs no lookup either.
            switch (c.selection) {
                case Selection::LastEchoStandsIn:  // the last echo's position, twice
                    expected = where.last_outside ? 2 : 0;
                    break;
                case Selection::OwnHeight:  // each echo's own position
                    expected = (where.last_outside ? 1U : 0U) + (where.first_outside ? 1U : 0U);
                    break;
                case Selection::NoHeight:  // the last echo's position only
                    expected = where.last_outside ? 1 : 0;
                    break;
            }
            RecordingUi ui;
            const Pulse p = NormalizePulse(raw, model, ui);
            // The constructor makes `expected` copies of the message, so number and text are
            // checked together and a stray warning would fail too.
            EXPECT_EQ(ui.Messages(), std::vector<std::string>(expected, kOutsideZmodelMessage));
            // Outside the grid the ground is 0: the height is the elevation itself.
            if (where.last_outside) {
                EXPECT_EQ(p.last_h, raw.last_z);
            }
        }
    }
}

TEST(NormalizePulse, WarnsOfALastEchoBelowZeroBeforeItsLookups) {
    const TerrainModel model = SmallModel();
    RawPulse raw = Raw(100.0F, 100.0F);  // last echo stands in: two lookups
    raw.last_x = kOutsideX;
    raw.last_y = kOutsideY;
    raw.last_z = -7.15255721e-09F;  // what the tile's -0.180000007 becomes at load
    RecordingUi ui;
    const Pulse p = NormalizePulse(raw, model, ui);
    // The warning comes once, before both lookups, though the negative elevation is used for both
    // echoes.
    EXPECT_EQ(ui.Messages(), (std::vector<std::string>{"!", kOutsideZmodelMessage, kOutsideZmodelMessage}));
    // The pulse is normalised all the same.
    EXPECT_EQ(p.last_h, raw.last_z);
    EXPECT_EQ(p.first_h, raw.last_z);
}

TEST(NormalizePulse, AWarningDoesNotChangeTheHeights) {
    const TerrainModel model = SmallModel();
    RawPulse raw = Raw(100.0F, 110.0F);
    // The ranges give d = 10, so each echo keeps its own height; the last one ends near -0.5 -
    // 88.961 = -89.461.
    raw.last_z = -0.5F;
    RecordingUi ui;
    const Pulse p = NormalizePulse(raw, model, ui);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"!"});
    EXPECT_EQ(p.last_h, HeightAbove(-0.5F, model.grid.at(1, 1)));
    EXPECT_EQ(p.first_h, HeightAbove(raw.first_z, model.grid.at(2, 2)));
}

TEST(NormalizePulse, NoWarningForALastEchoAtOrAboveZero) {
    const TerrainModel model = SmallModel();
    // -0.0 compares equal to 0 and so is not below it; 7.74860354e-09 is what -0.179999992 becomes
    // once 0.18 is added at load.
    for (const float z : {0.0F, -0.0F, 7.74860354e-09F, 0.18F}) {
        SCOPED_TRACE(z);
        RawPulse raw = Raw(100.0F, 110.0F);
        raw.last_z = z;
        RecordingUi ui;
        NormalizePulse(raw, model, ui);
        EXPECT_TRUE(ui.events.empty());
    }
    // The first echo's elevation plays no part in the warning.
    RawPulse raw = Raw(100.0F, 110.0F);
    raw.first_z = -3.0F;
    RecordingUi ui;
    NormalizePulse(raw, model, ui);
    EXPECT_TRUE(ui.events.empty());
}

TEST(NormalizePulse, AnEchoBelowTheTerrainHasANegativeHeight) {
    const TerrainModel model = SmallModel();
    RawPulse raw = Raw(100.0F, 110.0F);
    // 80 - 88.961 is about -8.96: the height stays negative and is not clamped to 0.
    raw.last_z = 80.0F;
    RecordingUi ui;
    const Pulse p = NormalizePulse(raw, model, ui);
    EXPECT_LT(p.last_h, 0.0F);
    EXPECT_EQ(p.last_h, HeightAbove(80.0F, model.grid.at(1, 1)));
}

}  // namespace
}  // namespace kuvo3
