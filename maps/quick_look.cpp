#include "maps/quick_look.h"

namespace kuvo3 {

std::optional<Failure> WriteQuickLook(const std::filesystem::path&, const MapLayer&) { return std::nullopt; }

}  // namespace kuvo3
