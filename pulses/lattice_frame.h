#pragma once

#include <cstdint>
#include <vector>

namespace kuvo3 {

// Which plot circles of a lattice hold a point, looked up rather than tested, for lattices
// of more than about 5.6 m: there a point lies within the plot radius of at most the
// centres of a frame of 4 x 4 lattice points about the lattice square that holds it.
//
// Lattice coordinates: u = (x - x0) / step east and v = (y0 - y) / step south of a
// lattice point (x0, y0), so that lattice point (column, row) lies at whole (u, v). A
// point with floor(u) = column and floor(v) = row has the frame of lattice points from
// (column - low, row - low), `side` a side; frame point (i, j) (row i, column j) is bit
// i * side + j. The lattice square is cut into kSquares x kSquares small squares, and for
// each the table says which frame circles surely hold all its points and which may hold
// some of them; the others surely hold none. "Surely" leaves a margin of far more than the
// rounding of the lattice coordinates and of centres a hair off their lattice points
// (kLatticeHair), and InsidePlot's square decides within it without its root.
class LatticeFrame {
public:
    using Lanes = std::uint16_t;
    static constexpr std::int32_t kSquares = 64;
    static constexpr std::int32_t kMaxSide = 4;

    // The frame of lattices `step` metres apart; empty (Usable() false) for a step that
    // needs a frame of more than kMaxSide a side, or one not a positive number.
    explicit LatticeFrame(double step);

    bool Usable() const { return side_ > 0; }
    std::int32_t side() const { return side_; }
    std::int32_t low() const { return low_; }

    // The circles of the frame of small square (a, b) (a east, b south, 0 ... kSquares - 1)
    // that surely hold it, and those that may.
    struct Square {
        Lanes inside = 0;
        Lanes unsure = 0;
    };
    const Square& At(std::int32_t a, std::int32_t b) const {
        return squares_[static_cast<std::size_t>(b) * kSquares + static_cast<std::size_t>(a)];
    }

private:
    std::int32_t side_ = 0;
    std::int32_t low_ = 0;
    std::vector<Square> squares_;
};

// How far a centre may lie off its lattice point for LatticeFrame's verdicts to hold.
inline constexpr double kLatticeHair = 1e-7;

}  // namespace kuvo3
