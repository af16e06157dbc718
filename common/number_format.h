#pragma once

#include <string>
#include <string_view>

namespace kuvo3 {

// Formats a number with a digit pattern such as "0", "0.0", "0.00", "000", "#" or "#.0".
// Before the point, the count of '0' is the least number of integer digits ("#" alone
// allows none, so a value that rounds to zero gives an empty text); after the point,
// every character is one decimal. The value is rounded to those decimals, a half going
// away from zero; whether a value is a half is decided on its 15-significant-digit decimal
// form (2.675 -> 2.68 with "0.00"). The mark is a point, there are no separators, and a
// negative value starts with '-', unless it rounds to zero, which is written unsigned.
std::string FormatNumber(double value, std::string_view pattern);

// The shortest decimal text that reads back as the same double (7, 2.5, 2514123.456).
std::string ShortestDecimal(double value);

}  // namespace kuvo3
