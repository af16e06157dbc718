/*
 * Checks how paths in drive-letter or backslash style become paths on this system. A drive letter
 * or a leading backslash leads to the root, a relative path to the base folder, and a path
 * starting with a slash stays as it is. The remaining tests cover the fixed file names, an
 * explicitly given root and the form of a path shown to the user.
 */
#include "common/system_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kuvo3 {
namespace {

namespace fs = std::filesystem;

TEST(MapSystemPath, MapsEveryKindOfPath) {
    const fs::path root = "/srv/kuvo3";
    const fs::path base = "/home/user/models";
    struct Case {
        const char* path;
        fs::path expected;
    };
    const Case cases[] = {
        {"c:\\data\\kuvo3_alat.txt", root / "data" / "kuvo3_alat.txt"},
        {"C:\\data\\kuvo3_alat.txt", root / "data" / "kuvo3_alat.txt"},
        {"d:\\terrain\\dem.bin", root / "terrain" / "dem.bin"},
        {"Z:/terrain/dem.bin", root / "terrain" / "dem.bin"},
        {"c:data\\dem.bin", root / "data" / "dem.bin"},
        {"c:\\", root},
        {"c:", root},
        {"\\data\\dem.bin", root / "data" / "dem.bin"},
        {"dem.bin", base / "dem.bin"},
        {"sub\\dem.bin", base / "sub" / "dem.bin"},
        {"sub/dem.bin", base / "sub" / "dem.bin"},
        {"/var/data/dem.bin", fs::path("/var/data/dem.bin")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Normalising evens out dots and doubled separators but keeps a trailing one, so "c:\" has
        // to give "/srv/kuvo3", not "/srv/kuvo3/", which compares as a different path.
        EXPECT_EQ(MapSystemPath(c.path, root, base).lexically_normal(), c.expected.lexically_normal());
    }
}

TEST(MapSystemPath, TheFixedFilesLieUnderTheRoot) {
    const fs::path root = "/srv/kuvo3";
    EXPECT_EQ(MapSystemPath(kPlotLocationFile, root, root), root / "data" / "kuvo3_alat.txt");
    EXPECT_EQ(MapSystemPath(kPlotHeightsFile, root, root), root / "data" / "kuvo3_alat_heights.txt");
    EXPECT_EQ(MapSystemPath(kResultsFile, root, root), root / "data" / "Regression_results.txt");
}

TEST(ResolveRoot, AGivenRootWins) {
    EXPECT_EQ(ResolveRoot(std::optional<std::string>("/some/root")), fs::path("/some/root"));
}

TEST(DisplayPath, ShowsTheNormalForm) {
    EXPECT_EQ(DisplayPath(fs::path("/a/./b/../c.txt")), "/a/c.txt");
    EXPECT_EQ(DisplayPath(fs::path("/srv/kuvo3") / "data" / "x.txt"), "/srv/kuvo3/data/x.txt");
    // A line feed in a folder name is shown as the four characters \x0A, so a displayed path stays
    // on one line.
    EXPECT_EQ(DisplayPath(fs::path("/srv/a\nb/x.txt")), "/srv/a\\x0Ab/x.txt");
}

}  // namespace
}  // namespace kuvo3
