#pragma once

// Two small plots whose Step 3 results lines are worked out by hand, field by field: the
// pulse tiles, the terrain they stand on and the expected estimates.
//
// The terrain is flat at 100 m and every echo stands at 100 m plus a height that is a
// multiple of 0.25 below 28 m: the elevation offset of 0.18 then rounds alike in the
// terrain cell and in the echo (both lie between 64 and 128, on the same single-precision
// grid), so every height above the terrain is exactly the height chosen below, and every
// sum of heights is exact.

#include <vector>

#include "pulses/raw_pulse.h"
#include "terrain/zmodel.h"

namespace kuvo3::testing::worked_plots {

constexpr double kGround = 100.0;

// Tile 000_000 holds plot 1 (and plot 3), tile 001_000 plot 2.
constexpr double kPlot1X = 2514050.0;
constexpr double kPlot1Y = 6855050.0;
constexpr double kPlot2X = 2514150.0;
constexpr double kPlot2Y = 6855050.0;

// Distance values: last minus first of 10 keeps the first echo as recorded with its own
// height; 1 puts the last echo in its place; -10 keeps it without a height (0).
constexpr float kOwnFirstEcho = 10.0F;
constexpr float kLastEchoForFirst = 1.0F;
constexpr float kFirstEchoWithoutHeight = -10.0F;

// A flat terrain at 100 m over the tiles 000_000 to 002_001, in 10 m cells.
inline TerrainModel FlatTerrain() {
    TerrainModel model;
    model.header = {30, 20, 2514000, 6855000, 10, -9999, "flat.bin"};
    model.grid.ncols = 30;
    model.grid.nrows = 20;
    model.grid.cells.assign(30 * 20, static_cast<float>(kGround + 0.18));
    return model;
}

// A pulse whose first echo stands at (first_x, first_y) `first_h` above the ground and
// whose last echo at (last_x, last_y) `last_h` above it; `d` is last minus first distance.
inline RawPulse Echoes(double first_x, double first_y, double first_h, double last_x, double last_y, double last_h,
                       float d) {
    RawPulse p;
    p.first_x = first_x;
    p.first_y = first_y;
    p.first_z = static_cast<float>(kGround + first_h);
    p.first_range = 500.0F;
    p.last_x = last_x;
    p.last_y = last_y;
    p.last_z = static_cast<float>(kGround + last_h);
    p.last_range = 500.0F + d;
    return p;
}

// A pulse with both echoes at one spot of a 5 x 4 lattice of 3 m about the centre
// (all within 8.5 m of it): spot 0 is 6 m west and 6 m south, spot 19 6 m east, 3 m north.
inline RawPulse Vertical(double centre_x, double centre_y, int spot, double first_h, double last_h, float d) {
    const double x = centre_x + 3.0 * (spot % 5 - 2);
    const double y = centre_y + 3.0 * (spot / 5 - 2);
    return Echoes(x, y, first_h, x, y, last_h, d);
}

// Plot 1: twenty pulses inside the circle, each first echo with its own height, and four
// pulses of the tile 20 m or more from the centre, which the plot leaves out.
//
// First-echo sample (n = 20): 0.5 1 1.5 2 | 4 6 8 10 12 13 14 15 16 17 18 19 20 21 22 24.
//   Above 2 m (2 itself is not): 16 heights, sum 239, from rank 5 on.
//   hf_mean = 239 / 16 = 14.9375, f_cover = 16 / 20 = 0.8.
//   Running sums from rank 5: 4 10 18 28 40 53 67 82 98 115 133 152 172 193 215 239.
//   level  target  reached at  height  proportion
//   0.05   11.95   18 (rank 7)    8     3/16
//   0.1    23.9    28             10    4/16
//   0.2    47.8    53             13    6/16
//   0.3    71.7    82             15    8/16
//   0.4    95.6    98             16    9/16
//   0.5    119.5   133            18    11/16 = 0.6875
//   0.6    143.4   152            19    12/16
//   0.7    167.3   172            20    13/16
//   0.8    191.2   193            21    14/16
//   0.9    215.1   239            24    16/16
//   0.95   227.05  (ranks run out)  0   0
// Last-echo sample (n = 20): 0 0 .25 .5 .75 1 1.25 1.5 1.75 2 | 3 4 5 6 7 8 9 10 11 12.
//   Above 2 m: 10 heights, sum 75, sum of squares 645.
//   hl_mean = 7.5, l_cover = 0.5, variance = (10 * 645 - 75^2) / (10 * 9) = 9.1667,
//   hl_cv = 3.027650 / 7.5 = 0.4036867.
//   Running sums: 3 7 12 18 25 33 42 52 63 75; level 0.7 (target 52.5) is reached at 63:
//   hl70 = 11, pl70 = 9/10.
// Features: hf05 8, hf20 13, hf50 18, hf60 19, hf80 21, pf50 0.6875, hl70 11, pl70 0.9.
//   Vol = e^(0.704 ln 18 + 0.788 + 1.09 sqrt .8 + 0.735 ln 7.5 + 0.267 ln .5 + 0.01834)
//       = e^5.111971 = 165.9972                                       -> 166.0
//   G   = (1.329 ln 14.9375 - 0.795 + 1.342 * .8 + 2.27 sqrt .5 - 1.773 / 8)^2 + 0.16186
//       = 5.255557^2 + 0.16186 = 27.78274                           -> 27.8
//   N   = 11376.75 + 1556.143 * .25 + 1036.063 * .64 - 4.214 * 56.25 - 5777.637 * .47266
//         - 5755.064 / .9 - 1471.856 sqrt .4036867 = 2131.313       -> 2131
//   HGM = (0.594 sqrt 21 + 0.95 + 0.055 * 19)^2 + 0.03034 = 22.28090 -> 22.3
//   DGM = e^(0.44 sqrt 11 + 2.97 - 0.383 sqrt 13 - 0.337 * .64 + 0.409 sqrt 18
//         - 1.9 sqrt .9 - 0.052 / .5 + 0.008885) = 14.44482        -> 14.4
// Had the two percentile tables been swapped (hf50 = 9, hl70 = 12 ...), the line would read
// 101.9, 25.5, 1342, 12.7, 24.6.
inline std::vector<RawPulse> Plot1Tile() {
    const double first_h[20] = {0.5, 1, 1.5, 2, 4, 6, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24};
    const double last_h[20] = {0, 0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<RawPulse> pulses;
    // Listed in an order other than the sorted one, so that the sort has work to do.
    for (int k = 0; k < 20; ++k) {
        const int i = (k * 7) % 20;
        pulses.push_back(Vertical(kPlot1X, kPlot1Y, k, first_h[i], last_h[i], kOwnFirstEcho));
        if (k % 5 == 2) {  // tall trees outside the circle
            const double away = 20.0 + k;
            pulses.push_back(Vertical(kPlot1X + away, kPlot1Y, 12, 26.0, 25.0, kOwnFirstEcho));
        }
    }
    pulses.push_back(Vertical(kPlot1X, kPlot1Y - 40.0, 0, 27.0, 26.0, kOwnFirstEcho));
    return pulses;
}

// Plot 2: the echo selection and the crossed membership at work.
//   a) twelve pulses inside, each first echo with its own height (first / last):
//      3/0 5/.5 7/1 9/2.5 11/3.5 12/4.5 14/6 15/7 16/8.5 18/10 20/12 22/14;
//   b) two pulses whose first echo (25 m, 15 m east, outside) is replaced by the last
//      echo inside (1.5 and 16.5): both samples get the last echo's height;
//   c) two pulses inside whose first echo keeps no height (0), last 5.5 and 9.5;
//   d) a first echo inside (17) with its last echo 15 m south (13): the last-echo sample
//      gets 13, the first-echo sample nothing;
//   e) a last echo inside (.25) with its first echo 15 m west (19): the first-echo sample
//      gets 19, the last-echo sample nothing;
//   f) two pulses with both echoes outside.
// pulse_count 18, first_count 17, last_count 17.
// First-echo sample: 0 0 1.5 | 3 5 7 9 11 12 14 15 16 16.5 18 19 20 22.
//   14 above 2 m, sum 187.5: hf_mean = 13.392857, f_cover = 14/17.
//   Running sums from rank 4: 3 8 15 24 35 47 61 76 92 108.5 126.5 145.5 165.5 187.5.
//   level 0.05 (9.375) at 15: hf05 = 7; 0.1 (18.75) at 24; 0.2 (37.5) at 47: hf20 = 12;
//   0.3 (56.25) at 61; 0.4 (75) at 76; 0.5 (93.75) at 108.5: hf50 = 16.5, pf50 = 10/14;
//   0.6 (112.5) at 126.5: hf60 = 18; 0.7 (131.25) at 145.5; 0.8 (150) at 165.5: hf80 = 20.
// Last-echo sample: 0 .5 1 1.5 | 2.5 3.5 4.5 5.5 6 7 8.5 9.5 10 12 13 14 16.5.
//   13 above 2 m, sum 112.5, sum of squares 1197.75: hl_mean = 8.653846, l_cover = 13/17,
//   variance = (13 * 1197.75 - 112.5^2) / (13 * 12) = 18.682692, hl_cv = 0.4994713.
//   Running sums from rank 5: 2.5 6 10.5 16 22 29 37.5 47 57 69 82 96 112.5; levels
//   0.05 to 0.6 are reached at 6, 16, 29, 37.5, 47, 57, 69, and 0.7 (78.75) at 82:
//   hl70 = 13, pl70 = 11/13.
// Estimates: Vol 197.0724 -> 197.1, G 30.30562 -> 30.3, N 1884.398 -> 1884,
//   HGM 21.15768 -> 21.2, DGM 17.38561 -> 17.4.
// Swapped tables would give 138.5, 27.6, 2150, 14.7, 22.7.
inline std::vector<RawPulse> Plot2Tile() {
    const double x = kPlot2X;
    const double y = kPlot2Y;
    std::vector<RawPulse> pulses;
    pulses.push_back(Echoes(x + 15, y + 15, 24, x + 15, y + 15, 20, kOwnFirstEcho));  // f
    const double a[12][2] = {{3, 0},  {5, 0.5}, {7, 1},    {9, 2.5}, {11, 3.5}, {12, 4.5},
                             {14, 6}, {15, 7},  {16, 8.5}, {18, 10}, {20, 12},  {22, 14}};
    for (int k = 0; k < 12; ++k) pulses.push_back(Vertical(x, y, 19 - k, a[k][0], a[k][1], kOwnFirstEcho));  // a
    pulses.push_back(Echoes(x + 15, y, 25, x - 1, y + 1, 1.5, kLastEchoForFirst));                           // b
    pulses.push_back(Echoes(x - 1, y - 15, 25, x + 1, y - 1, 16.5, -kLastEchoForFirst));  // b, d = -1
    pulses.push_back(Vertical(x, y, 2, 18, 5.5, kFirstEchoWithoutHeight));                // c
    pulses.push_back(Vertical(x, y, 3, 23, 9.5, kFirstEchoWithoutHeight));                // c
    pulses.push_back(Echoes(x + 2, y + 2, 17, x, y - 15, 13, kOwnFirstEcho));             // d
    pulses.push_back(Echoes(x - 15, y, 19, x - 2, y + 2, 0.25, kOwnFirstEcho));           // e
    pulses.push_back(Echoes(x - 20, y - 20, 21, x - 20, y - 20, 19, kOwnFirstEcho));      // f
    return pulses;
}

// The tile files of the two plots, and the estimate fields of their results lines
// (everything after X and Y, the line end included).
inline constexpr const char* kPlot1TileName = "000_000.bin";
inline constexpr const char* kPlot2TileName = "001_000.bin";
inline constexpr const char* kPlot1Fields = "166.0,27.8,2131,22.3,14.4,\r\n";
inline constexpr const char* kPlot2Fields = "197.1,30.3,1884,21.2,17.4,\r\n";

}  // namespace kuvo3::testing::worked_plots
