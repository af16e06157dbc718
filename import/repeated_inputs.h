#pragma once

#include <filesystem>
#include <vector>

#include "common/result.h"

namespace kuvo3::import {

// Refuses a list of input files in which one file stands twice, under the same name or
// another (a link), or two files hold the same bytes (a copy): their points would be
// imported twice. The message names both.
Result<bool> RefuseRepeatedInputs(const std::vector<std::filesystem::path>& paths);

}  // namespace kuvo3::import
