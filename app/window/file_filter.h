#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kuvo3::window {

// Turns a bar-separated filter of description|pattern pairs ("Text (*.txt)|*.txt|All|*.*")
// into the name filters of a Qt file dialog, one entry per pair: "Text (*.txt)", "All (*.*)".
// A description that already ends with its own pattern list in brackets is kept as it is;
// otherwise the pattern list is appended in brackets. Patterns separated by ';' become
// blank-separated; a pair without a pattern matches every file ("*"). An empty filter
// gives no entries.
std::vector<std::string> ToQtNameFilters(std::string_view filter);

}  // namespace kuvo3::window
