#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kuvo3 {

// The system's fixed files, written as the original program names them on drive c:.
inline constexpr std::string_view kPlotLocationFile = "c:\\data\\kuvo3_alat.txt";
inline constexpr std::string_view kPlotHeightsFile = "c:\\data\\kuvo3_alat_heights.txt";
inline constexpr std::string_view kResultsFile = "c:\\data\\Regression_results.txt";
inline constexpr std::string_view kTileFolder = "c:\\data\\als2004\\repros\\bin\\";

// The file under a root in which kuvo3-import records the shift or reprojection of the data
// it imported: a root that holds it was made by kuvo3-import.
inline constexpr const char* kImportRecordName = "import.txt";

// Beside the plot location file on a root made by kuvo3-import: each plot number and the
// field plot id it stands for ("plot,id" header).
inline constexpr const char* kPlotIdsName = "plot_ids.csv";

// The folder that stands for drive c:: `root_option` when given, else the environment
// variable KUVO3_ROOT when set and not empty, else the current folder.
std::filesystem::path ResolveRoot(const std::optional<std::string>& root_option);

// Maps a path written the Windows way onto this machine. Backslashes read as slashes;
// a drive prefix ("c:", any letter, any case) and a path that starts with a backslash
// (the root of the current drive) both map to `root`; a path starting with '/' is an
// absolute path of this machine; any other path is relative to `relative_base`.
std::filesystem::path MapSystemPath(std::string_view path, const std::filesystem::path& root,
                                    const std::filesystem::path& relative_base);

// The text of a path for messages: one line, control characters and bytes that are not
// UTF-8 written as \xNN.
std::string DisplayPath(const std::filesystem::path& path);

}  // namespace kuvo3
