// An import killed at any point of moving its tiles into place: the next run that takes
// the root's tiles sees all the old tiles or all the new ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/commit_journal.h"
#include "common/output_lock.h"
#include "support/child_run.h"
#include "pulses/tile_file.h"
#include "support/las_writer.h"
#include "support/temp_dir.h"

namespace kuvo3::import {
namespace {

// The grid's south-west corner.
constexpr double kX0 = kTileOriginX;
constexpr double kY0 = kTileOriginY;

// Single-return pulses over 3 x 2 tiles, their heights set by `base`.
std::string Survey(double base) {
    std::vector<testing::LasTestPoint> points;
    for (int i = 0; i < 600; ++i) {
        const double x = kX0 + 5.0 + 0.48 * i;
        const double y = kY0 + 5.0 + (i % 2) * 100.0 + (i % 7);
        points.push_back({x, y, base + i % 13, 1.0 + 0.001 * i, 1, 1, 1});
    }
    return testing::LasBytes(points, testing::LasLayout{1});
}

// kuvo3-import points into `root`, killed before its rename number `stop` (none: -1).
int ImportInto(const std::filesystem::path& root, const std::filesystem::path& las, int stop) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (stop >= 0) {
            setenv("LD_PRELOAD", KUVO3_RENAME_STOPPER, 1);
            setenv("KUVO3_STOP_AT_RENAME", std::to_string(stop).c_str(), 1);
        }
        std::string program = KUVO3_IMPORT;
        std::string command = "points";
        std::string root_option = "--root=" + root.string();
        std::string file = las.string();
        char* argv[] = {program.data(), command.data(), root_option.data(), file.data(), nullptr};
        execv(program.c_str(), argv);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The files under `root` that a reader sees (temporary names left by a killed run aside).
std::map<std::string, std::string> Seen(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.find(".tmp") != std::string::npos) continue;
        files[entry.path().lexically_relative(root).string()] = testing::ReadFile(entry.path());
    }
    return files;
}

TEST(ImportKillTest, AnImportKilledAtAnyRenameLeavesTheOldTilesOrTheNew) {
    if (testing::kAddressSanitizer) GTEST_SKIP() << "the rename stopper is not preloaded under AddressSanitizer";
    testing::TempDir dir;
    testing::WriteFile(dir / "old.las", Survey(100));
    testing::WriteFile(dir / "new.las", Survey(120));
    ASSERT_EQ(ImportInto(dir / "old", dir / "old.las", -1), 0);
    const auto old_files = Seen(dir / "old");
    std::filesystem::copy(dir / "old", dir / "new", std::filesystem::copy_options::recursive);
    ASSERT_EQ(ImportInto(dir / "new", dir / "new.las", -1), 0);
    const auto new_files = Seen(dir / "new");
    ASSERT_EQ(old_files.size(), 7U);  // six tiles and import.txt
    ASSERT_NE(old_files, new_files);

    int stop = 0;
    for (;; ++stop) {
        SCOPED_TRACE("killed before rename " + std::to_string(stop));
        const auto root = dir / ("killed" + std::to_string(stop));
        std::filesystem::copy(dir / "old", root, std::filesystem::copy_options::recursive);
        const int exit = ImportInto(root, dir / "new.las", stop);
        if (exit == 0) {
            EXPECT_EQ(Seen(root), new_files);
            break;
        }
        ASSERT_EQ(exit, 128 + SIGKILL);
        // The next reader of the tiles finishes a cut-off move before it reads.
        ASSERT_TRUE(OutputLock::TakeTiles(root, OutputLock::TileUse::Read).ok());
        const auto seen = Seen(root);
        EXPECT_TRUE(seen == old_files || seen == new_files);
        // The journal is the first rename: once it is in place, the new tiles are.
        if (stop >= 1) {
            EXPECT_TRUE(seen == new_files);
        }
        EXPECT_FALSE(std::filesystem::exists(root / kCommitJournalName));
    }
    EXPECT_EQ(stop, 7);  // the journal and the six tiles were each a place to stop (import.txt stays)
}

}  // namespace
}  // namespace kuvo3::import
