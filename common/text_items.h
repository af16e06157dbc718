#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kuvo3 {

// Reads the items of a text file of the system's form: items separated by commas or
// line ends (CR LF or LF; a CR on its own is part of its item), blanks around an item
// ignored, blank lines skipped. An item in double quotes may hold commas; it ends at its
// closing quote or at the line end, whichever comes first, and never spans lines.
class TextItemReader {
public:
    explicit TextItemReader(std::string contents);

    // True when nothing but blanks and line ends is left.
    bool AtEnd() const;

    // The next item, or nothing at the end of the text.
    std::optional<std::string> NextItem();

private:
    void SkipBlanks();
    void SkipBlankLines();

    std::string text_;
    std::size_t pos_ = 0;
    bool after_comma_ = false;  // the last item ended at a comma, not at a line end
};

// `text` with its ASCII letters in lower case, for names compared without regard to case.
std::string AsciiLower(std::string_view text);

// A plain decimal number ("12", "-3.5", ".5", "1e3"), finite; nothing for anything else.
std::optional<double> ParseNumber(std::string_view item);

}  // namespace kuvo3
