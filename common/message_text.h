#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kuvo3 {

// The longest part of an input item that a message quotes, in characters.
inline constexpr std::size_t kMessageItemChars = 60;

// The most significant digits of a number in a message.
inline constexpr int kMessageDigits = 15;

// `text` made safe for a one-line message: control characters (C0, DEL and C1) and bytes
// that are not valid UTF-8 are written as \xNN (one escape per byte); everything else,
// backslashes included, stays as it is. Nothing is cut.
std::string EscapeForMessage(std::string_view text);

// An input item as a message shows it: escaped as by EscapeForMessage and cut to its first
// 60 characters (an escape counts as one), followed by "…" when it was longer.
std::string MessageItem(std::string_view item);

// MessageItem in double quotes: "text".
std::string QuotedMessageItem(std::string_view item);

// A number as a message shows it: at most 15 significant digits (the shortest text that
// reads back as the same value when that needs no more), in plain decimal form (2500000.5,
// 0.00001, 123456789012); only a magnitude of 1e21 or more, or below 1e-15, is written with
// an exponent (1e+308). Minus zero is written 0.
std::string MessageNumber(double value);

// A number in plain decimal form, never with an exponent: the shortest text that reads
// back as the same value (100000, 0.00001, 2500000.5); minus zero is written 0. Status
// texts show plot numbers this way.
std::string PlainDecimal(double value);

}  // namespace kuvo3
