/*
 * Prepares text and numbers for one-line messages. Text runs through one loop that takes a UTF-8
 * sequence at a time and either copies it or writes its bytes as escapes; the public text
 * functions differ in the limit they pass and in what they add around the result. MessageNumber
 * reduces a number to digits and a decimal exponent, and that exponent picks the notation, while
 * PlainDecimal hands finite values to std::to_chars directly.
 */
#include "common/message_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kuvo3 {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026 in UTF-8

void AppendEscapedByte(std::string& out, unsigned char byte) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    out += "\\x";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `pos`, or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms, so two-byte
    // sequences need no range check after decoding.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
    // inside the text.
    if (pos + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(byte)) return 0;
        code = (code << 6) | (byte & 0x3Fu);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not valid.
    if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
    if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
    return length;
}

bool IsControl(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return lead < 0x20 || lead == 0x7F;
    // C1 controls U+0080 ... U+009F.
    return sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

// Escapes `text` up to `max_chars` characters; sets `cut` when characters were left over.
std::string Escape(std::string_view text, std::size_t max_chars, bool& cut) {
    std::string out;
    std::size_t chars = 0;
    std::size_t pos = 0;
    cut = false;
    while (pos < text.size()) {
        // Tested only while input remains, so a text of exactly `max_chars` characters is not
        // reported as cut.
        if (chars == max_chars) {
            cut = true;
            break;
        }
        const std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0) {
            AppendEscapedByte(out, static_cast<unsigned char>(text[pos]));
            // Moves on by a single byte, so a valid character right after a broken one is still
            // recognised.
            ++pos;
        } else {
            const std::string_view sequence = text.substr(pos, length);
            if (IsControl(sequence)) {
                // A C1 control has two bytes and gives two escapes, U+0085 becoming \xC2\x85, yet
                // it counts as one character towards the limit.
                for (char c : sequence) AppendEscapedByte(out, static_cast<unsigned char>(c));
            } else {
                out += sequence;
            }
            pos += length;
        }
        ++chars;
    }
    return out;
}

// The decimal digits and exponent of `value` in scientific form with at most
// `max_digits` significant digits, trailing zeros dropped: 2500000.5 -> "25000005", 6.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};

// `magnitude` must be finite and positive: the parsing relies on an 'e' in the text and would take
// a minus sign for a digit. MessageNumber deals with the other values first.
DecimalDigits SignificantDigits(double magnitude, int max_digits) {
    std::array<char, 64> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::scientific);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    auto mantissa_digits = [](std::string_view t) {
        const auto e = t.find('e');
        std::size_t count = 0;
        for (std::size_t i = 0; i < e; ++i) {
            if (t[i] != '.') ++count;
        }
        return count;
    };
    // The shortest form is kept when it fits; otherwise the value is rounded again. 0.1 + 0.2
    // needs 17 digits (0.30000000000000004), so with a limit of 15 it becomes 3.00000000000000e-01
    // and ends as "3" with exponent -1. The precision is one less than the limit because it counts
    // only digits after the point.
    if (mantissa_digits(text) > static_cast<std::size_t>(max_digits)) {
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::scientific,
                               max_digits - 1);
        text = std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    }
    DecimalDigits out;
    const auto e = text.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') out.digits.push_back(text[i]);
    }
    while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
    const std::string_view exponent = text.substr(e + 1);
    // std::from_chars accepts a minus sign but not a plus, so a plus has to be skipped.
    const std::size_t digits_from = exponent.empty() || exponent[0] != '+' ? 0 : 1;
    std::from_chars(exponent.data() + digits_from, exponent.data() + exponent.size(), out.exponent);
    return out;
}

std::string PlainForm(const DecimalDigits& d) {
    const auto count = static_cast<int>(d.digits.size());
    // Digits "1" with exponent -5 get four zeros after the point: 0.00001.
    if (d.exponent < 0) {
        return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    }
    const int integer_digits = d.exponent + 1;
    // All digits lie before the point, so zeros fill the missing places: "123" with exponent 4
    // gives 12300.
    if (count <= integer_digits) {
        return d.digits + std::string(static_cast<std::size_t>(integer_digits - count), '0');
    }
    const auto split = static_cast<std::size_t>(integer_digits);
    return d.digits.substr(0, split) + "." + d.digits.substr(split);
}

std::string ExponentForm(const DecimalDigits& d) {
    std::string text = d.digits.substr(0, 1);
    if (d.digits.size() > 1) text += "." + d.digits.substr(1);
    text += d.exponent < 0 ? "e-" : "e+";
    text += std::to_string(std::abs(d.exponent));
    return text;
}

}  // namespace

std::string EscapeForMessage(std::string_view text) {
    bool cut = false;
    // A character takes at least one byte, so a limit equal to the byte count can't cut anything
    // off.
    return Escape(text, text.size(), cut);
}

std::string MessageItem(std::string_view item) {
    bool cut = false;
    std::string text = Escape(item, kMessageItemChars, cut);
    if (cut) text += kEllipsis;
    return text;
}

std::string QuotedMessageItem(std::string_view item) { return "\"" + MessageItem(item) + "\""; }

std::string MessageNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // Minus zero compares equal to zero, so it leaves here without a sign.
    if (value == 0) return "0";
    const double magnitude = std::fabs(value);
    const DecimalDigits digits = SignificantDigits(magnitude, kMessageDigits);
    // Decided on the exponent after rounding: 999999999999999900000 has 16 digits, rounds to 1e21
    // and is therefore written with an exponent.
    const bool plain = digits.exponent >= -15 && digits.exponent < 21;
    return (value < 0 ? "-" : "") + (plain ? PlainForm(digits) : ExponentForm(digits));
}

std::string PlainDecimal(double value) {
    if (!std::isfinite(value)) return MessageNumber(value);
    if (value == 0) return "0";
    std::array<char, 400> buffer{};  // the longest fixed form of a double has some 330 characters
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace kuvo3
