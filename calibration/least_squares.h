#pragma once

#include <cstddef>
#include <vector>

namespace kuvo3::calibration {

// A design matrix of n rows and p columns, row by row.
struct Design {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<double> values;  // rows * columns

    double at(std::size_t row, std::size_t column) const { return values[row * columns + column]; }
};

// An ordinary least-squares fit y ~ X b.
struct LeastSquaresFit {
    bool solved = false;            // false when X has not full column rank
    std::vector<double> coefficients;
    std::vector<double> residuals;  // y - X b
    std::vector<double> leverages;  // the diagonal of the hat matrix X (X'X)^-1 X'
    double sse = 0;                 // the residual sum of squares
};

// Fits by Householder QR, which keeps the accuracy that the normal equations would lose.
LeastSquaresFit FitLeastSquares(const Design& x, const std::vector<double>& y);

// The condition number of the design with every column scaled to unit length (the
// ratio of its largest to its smallest singular value), by one-sided Jacobi rotations;
// infinite when a column is all zeros or the columns are dependent.
double ScaledConditionNumber(const Design& x);

}  // namespace kuvo3::calibration
