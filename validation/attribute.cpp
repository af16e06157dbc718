/*
 * Maps the stand attributes to their names, units and meanings, and names back to attributes. The
 * lookups index constant tables, and the reverse search compares against the same names, so both
 * directions agree.
 */
#include "validation/attribute.h"

#include <cctype>

namespace kuvo3::validation {

namespace {

// The entries of all three tables stand in the order of the Attribute enumerators, because Index
// is the enumerator's value; reordering one means reordering the others.
constexpr std::array<std::string_view, kAttributeCount> kNames = {"Vol", "G", "N", "HGM", "DGM"};
constexpr std::array<std::string_view, kAttributeCount> kUnits = {"m3/ha", "m2/ha", "stems/ha", "m", "cm"};
constexpr std::array<std::string_view, kAttributeCount> kMeanings = {
    "stem volume", "basal area", "stem number", "basal-area-weighted mean height", "basal-area-weighted mean diameter"};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts are needed: std::tolower is undefined for negative char values other than EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view AttributeName(Attribute a) { return kNames[Index(a)]; }
std::string_view AttributeUnit(Attribute a) { return kUnits[Index(a)]; }
std::string_view AttributeMeaning(Attribute a) { return kMeanings[Index(a)]; }

std::optional<Attribute> AttributeFromName(std::string_view name) {
    for (Attribute a : kAttributes) {
        if (SameIgnoringCase(name, AttributeName(a))) return a;
    }
    return std::nullopt;
}

}  // namespace kuvo3::validation
