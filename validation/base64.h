#pragma once

#include <string>
#include <string_view>

namespace kuvo3::validation {

// Standard base64 (RFC 4648) with '=' padding and no line breaks.
std::string Base64(std::string_view bytes);

}  // namespace kuvo3::validation
