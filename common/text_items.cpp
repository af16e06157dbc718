#include "common/text_items.h"

#include <cctype>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace kuvo3 {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\x1a'; }

// The length of the line end at `pos`: 2 for CR LF, 1 for LF, 0 for anything else
// (a CR on its own is an ordinary character of an item).
std::size_t LineEndAt(const std::string& text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    if (text[pos] == '\n') return 1;
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') return 2;
    return 0;
}

}  // namespace

TextItemReader::TextItemReader(std::string contents) : text_(std::move(contents)) {}

bool TextItemReader::AtEnd() const {
    std::size_t i = pos_;
    while (i < text_.size()) {
        if (IsBlank(text_[i])) {
            ++i;
        } else if (const std::size_t end = LineEndAt(text_, i); end > 0) {
            i += end;
        } else {
            return false;
        }
    }
    return true;
}

void TextItemReader::SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
}

void TextItemReader::SkipBlankLines() {
    // Between records, and at the start, blank lines and blanks carry no item.
    while (pos_ < text_.size()) {
        if (IsBlank(text_[pos_])) {
            ++pos_;
        } else if (const std::size_t end = LineEndAt(text_, pos_); end > 0) {
            pos_ += end;
        } else {
            break;
        }
    }
}

std::optional<std::string> TextItemReader::NextItem() {
    if (after_comma_) {
        SkipBlanks();
    } else {
        SkipBlankLines();
    }
    if (pos_ >= text_.size()) {
        if (!after_comma_) return std::nullopt;
        after_comma_ = false;
        return std::string();  // a comma at the very end leaves one empty item
    }

    std::string item;
    const auto at_delimiter = [&](std::size_t i) { return text_[i] == ',' || LineEndAt(text_, i) > 0; };
    if (text_[pos_] == '"') {
        // A quoted item ends at its closing quote or at the line end, whichever comes first.
        std::size_t end = pos_ + 1;
        while (end < text_.size() && text_[end] != '"' && LineEndAt(text_, end) == 0) ++end;
        item = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end < text_.size() && text_[end] == '"' ? end + 1 : end;
        // Anything between the closing quote and the delimiter is passed over.
        while (pos_ < text_.size() && !at_delimiter(pos_)) ++pos_;
    } else {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !at_delimiter(pos_)) ++pos_;
        std::size_t end = pos_;
        while (end > start && IsBlank(text_[end - 1])) --end;
        item = text_.substr(start, end - start);
    }

    after_comma_ = false;
    if (pos_ < text_.size()) {
        if (text_[pos_] == ',') {
            after_comma_ = true;
            ++pos_;
        } else {
            pos_ += LineEndAt(text_, pos_);
        }
    }
    return item;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<double> ParseNumber(std::string_view item) {
    if (item.empty()) return std::nullopt;
    // Only plain decimals: digits, one point, a leading sign and an exponent.
    for (char c : item) {
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!allowed) return std::nullopt;
    }
    const std::string text(item);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace kuvo3
