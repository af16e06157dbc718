#include "common/text_items.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace kuvo3 {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\x1a'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

TextItemReader::TextItemReader(std::string contents) : text_(std::move(contents)) {}

bool TextItemReader::AtEnd() const {
    for (std::size_t i = pos_; i < text_.size(); ++i) {
        if (!IsBlank(text_[i]) && !IsLineEnd(text_[i])) return false;
    }
    return true;
}

void TextItemReader::SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
}

void TextItemReader::SkipBlankLines() {
    // Between records, and at the start, blank lines and blanks carry no item.
    while (pos_ < text_.size() && (IsBlank(text_[pos_]) || IsLineEnd(text_[pos_]))) ++pos_;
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
    if (text_[pos_] == '"') {
        const std::size_t close = text_.find('"', pos_ + 1);
        const std::size_t end = close == std::string::npos ? text_.size() : close;
        item = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = close == std::string::npos ? text_.size() : close + 1;
        // Anything between the closing quote and the delimiter is passed over.
        while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_])) ++pos_;
    } else {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_])) ++pos_;
        std::size_t end = pos_;
        while (end > start && IsBlank(text_[end - 1])) --end;
        item = text_.substr(start, end - start);
    }

    after_comma_ = false;
    if (pos_ < text_.size()) {
        if (text_[pos_] == ',') {
            after_comma_ = true;
            ++pos_;
        } else if (text_[pos_] == '\r') {
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        } else if (text_[pos_] == '\n') {
            ++pos_;
        }
    }
    return item;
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
