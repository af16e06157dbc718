/*
 * Writes stand models as a text of sections and reads such a text back. ParseModelsText cuts the
 * text into lines and hands each to ModelsParser, which gathers one section at a time and checks
 * it as a whole when the next header or the end of the text closes it. The parser starts from the
 * fixed models and replaces one for each complete section. The first failure ends the reading, and
 * the caller then gets that failure and no models. ReadModelsFile puts a size check and the
 * reading of the file in front of this.
 */
#include "estimation/models_file.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "common/file_io.h"
#include "common/message_text.h"
#include "common/number_format.h"
#include "common/system_paths.h"
#include "common/trim_blanks.h"

namespace kuvo3 {
namespace {

// 1,048,576 bytes; a file of exactly this size is still read.
constexpr std::size_t kLargestModelsFile = std::size_t{1} << 20;

// A figure: its shortest exact text, empty when it is not a number.
std::string FigureText(double value) { return std::isfinite(value) ? ShortestDecimal(value) : std::string(); }

// A whole text as a double, or nothing.
std::optional<double> ReadDouble(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "1.5x" stops at the x and gives nothing. from_chars skips no
    // leading blanks, so callers trim first, and it accepts "nan" and "inf", so callers that need
    // a finite number test for it themselves.
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
    return value;
}

std::optional<ModelAttribute> AttributeNamed(std::string_view name) {
    for (ModelAttribute attribute : kModelAttributes) {
        if (ModelAttributeName(attribute) == name) return attribute;
    }
    return std::nullopt;
}

// One section as it is read.
struct Section {
    ModelAttribute attribute = ModelAttribute::Vol;
    // Line of the section's header, kept because line_ has moved on by the time the section is
    // closed.
    int line = 0;
    bool form = false;
    // One slot per coefficient, b0 first; an empty slot means not read yet, which a plain 0 could
    // not tell apart from a coefficient of 0.
    std::vector<std::optional<double>> coefficients;
    std::optional<double> variance;
    ModelFit fit;
    // Set by n, a figure or a range; a section with none of them is complete too and hands no fit
    // to its model.
    bool has_fit = false;
};

class ModelsParser {
public:
    explicit ModelsParser(std::string_view name) : name_(name) {}

    // Takes one line already trimmed by the caller, so a '#' or '[' after leading blanks still
    // counts as the first character. An empty result means the line was accepted.
    std::optional<Failure> Line(int number, std::string_view text) {
        line_ = number;
        if (text.empty() || text.front() == '#') return std::nullopt;
        if (text.front() == '[') return StartSection(text);
        if (!section_) return Fail("a value stands before the first section ([Vol], [G], [N], [HGM] or [DGM])");
        // Only the first '=' separates, so "a = b = c" gives the key "a" and the value "b = c".
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) return Fail("a line must read KEY = VALUE");
        const std::string_view key = TrimBlanks(text.substr(0, equals));
        const std::string_view value = TrimBlanks(text.substr(equals + 1));
        return Value(key, value);
    }

    Result<StandModels> Finish() {
        // The last section has no header after it to close it, so its missing parts come to light
        // only here.
        if (auto failure = CloseSection()) return *failure;
        return models_;
    }

private:
    std::optional<Failure> Fail(const std::string& what) const {
        return Failure{name_ + ", line " + std::to_string(line_) + ": " + what + "."};
    }

    std::optional<Failure> StartSection(std::string_view text) {
        // The section before is completed first: it would be lost when section_ is replaced below,
        // and its missing parts are reported ahead of any fault in the new header.
        if (auto failure = CloseSection()) return failure;
        // This also stops a lone "[", for which size() - 2 in the next step would wrap around.
        if (text.back() != ']') return Fail("a section line must read [NAME]");
        const std::string_view name = TrimBlanks(text.substr(1, text.size() - 2));
        const auto attribute = AttributeNamed(name);
        if (!attribute) return Fail("unknown section " + QuotedMessageItem(std::string(name)) + "; the sections are Vol, G, N, HGM and DGM");
        if (models_.calibrated[static_cast<std::size_t>(*attribute)] || seen_[static_cast<std::size_t>(*attribute)]) {
            return Fail("the section [" + std::string(name) + "] stands twice");
        }
        seen_[static_cast<std::size_t>(*attribute)] = true;
        section_ = Section{};
        section_->attribute = *attribute;
        section_->line = line_;
        // One slot more than the form has terms, for the intercept: a form with two terms gets b0,
        // b1 and b2. The size also bounds the index that Value accepts.
        section_->coefficients.assign(FormOf(*attribute).terms.size() + 1, std::nullopt);
        return std::nullopt;
    }

    // Files one key of the open section; Line has made sure that there is one. The kinds of key
    // are tried in turn and each branch returns, so the end is reached only by an unknown key.
    std::optional<Failure> Value(std::string_view key, std::string_view value) {
        Section& s = *section_;
        const ModelForm& form = FormOf(s.attribute);
        const std::string attribute(ModelAttributeName(s.attribute));
        if (key == "form") {
            // Compared character for character, since coefficients fitted to other terms would
            // give wrong estimates without any sign of it.
            if (value != FormText(form)) {
                return Fail("the " + attribute + " model's form is not the one this program evaluates (" + FormText(form) + ")");
            }
            s.form = true;
            return std::nullopt;
        }
        // A lone "b" has no index and falls through to the unknown keys.
        if (key.size() >= 2 && key.front() == 'b') {
            std::size_t index = 0;
            const auto [stop, error] = std::from_chars(key.data() + 1, key.data() + key.size(), index);
            if (error != std::errc() || stop != key.data() + key.size() || index >= s.coefficients.size()) {
                return Fail("the " + attribute + " model has the coefficients b0 to b" +
                            std::to_string(s.coefficients.size() - 1) + ", not " + QuotedMessageItem(std::string(key)));
            }
            const auto number = ReadDouble(value);
            if (!number || !std::isfinite(*number)) return Fail(std::string(key) + " must be a finite number");
            if (s.coefficients[index]) return Fail(std::string(key) + " stands twice");
            s.coefficients[index] = *number;
            return std::nullopt;
        }
        if (key == "variance") {
            const auto number = ReadDouble(value);
            // NaN passes the comparison with 0, so the test for a finite number is needed beside
            // it.
            if (!number || !std::isfinite(*number) || *number < 0) {
                return Fail("the variance must be a finite number of at least 0");
            }
            s.variance = *number;
            return std::nullopt;
        }
        if (key.starts_with("range.")) {
            const auto feature = ModelFeatureNamed(key.substr(6));
            bool read_by_model = false;
            // An unknown feature name matches no term, so past the check below `feature` is known
            // to hold a value and can be read.
            for (const ModelTerm& term : form.terms) read_by_model = read_by_model || (feature && term.feature == *feature);
            if (!read_by_model) return Fail("the " + attribute + " model reads no feature " + QuotedMessageItem(std::string(key.substr(6))));
            // MIN ends at the first blank and further blanks before MAX are trimmed: "1.5   20"
            // gives 1.5 and 20. With "1 2 3" the second part is "2 3", which ReadDouble refuses.
            const std::size_t blank = value.find(' ');
            const auto low = blank == std::string_view::npos ? std::nullopt : ReadDouble(value.substr(0, blank));
            const auto high = blank == std::string_view::npos ? std::nullopt : ReadDouble(TrimBlanks(value.substr(blank)));
            if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || *low > *high) {
                return Fail("a range must read MIN MAX, two finite numbers, the smaller first");
            }
            s.fit.ranges.push_back({*feature, *low, *high});
            s.has_fit = true;
            return std::nullopt;
        }
        // Points at the fit's field for this key, or is null when the key is none of the four
        // figures.
        double* figure = key == "r2" ? &s.fit.r2 : key == "rmse" ? &s.fit.rmse : key == "loo_rmse" ? &s.fit.loo_rmse
                       : key == "condition" ? &s.fit.condition : nullptr;
        if (figure != nullptr) {
            // An empty value is how FigureText writes a figure that is not finite, so it is read
            // back as NaN and not refused.
            const auto number = value.empty() ? std::optional<double>(std::numeric_limits<double>::quiet_NaN()) : ReadDouble(value);
            if (!number) return Fail(std::string(key) + " must be a number or empty");
            *figure = *number;
            s.has_fit = true;
            return std::nullopt;
        }
        if (key == "n") {
            std::size_t n = 0;
            const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), n);
            // A sign, a fraction or a number too large for the type is refused: "12.0" stops at
            // the point.
            if (error != std::errc() || stop != value.data() + value.size() || value.empty()) {
                return Fail("n must be a whole number");
            }
            s.fit.n = n;
            s.has_fit = true;
            return std::nullopt;
        }
        return Fail("unknown key " + QuotedMessageItem(std::string(key)));
    }

    std::optional<Failure> CloseSection() {
        if (!section_) return std::nullopt;
        // Taking the section out leaves none open, so closing again does nothing.
        const Section s = *std::exchange(section_, std::nullopt);
        const ModelForm& form = FormOf(s.attribute);
        const std::string where = name_ + ", section [" + std::string(ModelAttributeName(s.attribute)) + "] (line " +
                                  std::to_string(s.line) + "): ";
        if (!s.form) return Failure{where + "the form line is missing."};
        StandModel model;
        // Goes up from b0, so the lowest missing coefficient is the one named, and position k of
        // the model holds bk.
        for (std::size_t k = 0; k < s.coefficients.size(); ++k) {
            if (!s.coefficients[k]) return Failure{where + "the coefficient b" + std::to_string(k) + " is missing."};
            model.coefficients.push_back(*s.coefficients[k]);
        }
        // Only a form with a back transform needs the variance; for the others a missing one
        // becomes 0.
        if (HasBackTransform(form) && !s.variance) return Failure{where + "the variance is missing."};
        model.residual_variance = s.variance.value_or(0.0);
        if (s.has_fit) model.fit = s.fit;
        const auto a = static_cast<std::size_t>(s.attribute);
        // Reached only after every check has passed, so an attribute is marked calibrated here
        // only with a complete model.
        models_.models[a] = std::move(model);
        models_.calibrated[a] = true;
        return std::nullopt;
    }

    std::string name_;
    int line_ = 0;
    std::optional<Section> section_;
    std::array<bool, kModelAttributeCount> seen_{};
    StandModels models_ = FixedStandModels();
};

}  // namespace

std::string FormatModelsText(const StandModels& models, std::string_view comments) {
    std::string text;
    std::size_t start = 0;
    // Empty comment lines are kept and a final line break adds none: "a\n\nb\n" gives three lines.
    // The prefix on each keeps the parser from taking comment text for a section or a value.
    while (start < comments.size()) {
        std::size_t end = comments.find('\n', start);
        if (end == std::string_view::npos) end = comments.size();
        text += "# " + std::string(comments.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    for (ModelAttribute attribute : kModelAttributes) {
        const auto a = static_cast<std::size_t>(attribute);
        // Left out of the text, so reading it back gives this attribute its fixed model.
        if (!models.calibrated[a]) continue;
        const StandModel& model = models.models[a];
        const ModelForm& form = FormOf(attribute);
        text += "\n[" + std::string(ModelAttributeName(attribute)) + "]\n";
        text += "form = " + FormText(form) + "\n";
        for (std::size_t k = 0; k < model.coefficients.size(); ++k) {
            text += "b" + std::to_string(k) + " = " + ShortestDecimal(model.coefficients[k]) + "\n";
        }
        text += "variance = " + ShortestDecimal(model.residual_variance) + "\n";
        if (!model.fit) continue;
        const ModelFit& fit = *model.fit;
        text += "n = " + std::to_string(fit.n) + "\n";
        text += "r2 = " + FigureText(fit.r2) + "\n";
        text += "rmse = " + FigureText(fit.rmse) + "\n";
        text += "loo_rmse = " + FigureText(fit.loo_rmse) + "\n";
        text += "condition = " + FigureText(fit.condition) + "\n";
        for (const FeatureRange& range : fit.ranges) {
            text += "range." + std::string(ModelFeatureName(range.feature)) + " = " + ShortestDecimal(range.min) + " " +
                    ShortestDecimal(range.max) + "\n";
        }
    }
    return text;
}

Result<StandModels> ParseModelsText(std::string_view text, std::string_view name) {
    ModelsParser parser{name};
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // Blank and comment lines count too, so the number in a message is the line's place in the
        // file, from 1.
        ++number;
        std::string_view line = text.substr(start, end - start);
        // Lets a text with CR LF line ends read like one with LF alone.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto failure = parser.Line(number, TrimBlanks(line))) return *failure;
        start = end + 1;
    }
    return parser.Finish();
}

Result<StandModels> ReadModelsFile(const std::filesystem::path& path) {
    const std::string name = DisplayPath(path);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // When the size cannot be found the check is passed over, and ReadWholeFile decides whether
    // the file can be read.
    if (!error && size > kLargestModelsFile) {
        return Failure{"The models file " + name + " is too large to be a models file."};
    }
    const auto text = ReadWholeFile(path);
    if (!text) return Failure{"The models file " + name + " cannot be read."};
    return ParseModelsText(*text, name);
}

std::string CalibratedNames(const StandModels& models) {
    std::string names;
    for (ModelAttribute attribute : kModelAttributes) {
        if (!models.calibrated[static_cast<std::size_t>(attribute)]) continue;
        if (!names.empty()) names += ", ";
        names += ModelAttributeName(attribute);
    }
    return names.empty() ? "none" : names;
}

}  // namespace kuvo3
