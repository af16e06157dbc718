#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kuvo3::validation {

// The five stand attributes of a results line, in the results file's order.
enum class Attribute { Vol, G, N, HGM, DGM };

inline constexpr std::size_t kAttributeCount = 5;
inline constexpr std::array<Attribute, kAttributeCount> kAttributes = {Attribute::Vol, Attribute::G, Attribute::N,
                                                                       Attribute::HGM, Attribute::DGM};

constexpr std::size_t Index(Attribute a) { return static_cast<std::size_t>(a); }

// "Vol", "G", "N", "HGM", "DGM".
std::string_view AttributeName(Attribute a);
// "m3/ha", "m2/ha", "stems/ha", "m", "cm".
std::string_view AttributeUnit(Attribute a);
// "stem volume", "basal area", ...
std::string_view AttributeMeaning(Attribute a);

// The attribute of a name, matched without regard to case ("vol", "HGM").
std::optional<Attribute> AttributeFromName(std::string_view name);

// One value per attribute, each possibly missing.
using AttributeValues = std::array<std::optional<double>, kAttributeCount>;

}  // namespace kuvo3::validation
