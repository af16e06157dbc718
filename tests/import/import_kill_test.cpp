// An import killed at any point of moving its files into place: the next run that takes
// the root sees all the old files or all the new ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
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

// Single-return pulses over 3 x 2 tiles, their heights set by `base`, of class
// `classification`.
std::string Survey(double base, std::uint8_t classification = 1) {
    std::vector<testing::LasTestPoint> points;
    for (int i = 0; i < 600; ++i) {
        const double x = kX0 + 5.0 + 0.48 * i;
        const double y = kY0 + 5.0 + (i % 2) * 100.0 + (i % 7);
        points.push_back({x, y, base + i % 13, 1.0 + 0.001 * i, 1, 1, 1, classification});
    }
    return testing::LasBytes(points, testing::LasLayout{1});
}

// kuvo3-import `command` into `root` with `arguments` after it, killed before its rename
// number `stop` (none: -1).
int ImportInto(const std::filesystem::path& root, const std::vector<std::string>& command, int stop) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (stop >= 0) {
            setenv("LD_PRELOAD", KUVO3_RENAME_STOPPER, 1);
            setenv("KUVO3_STOP_AT_RENAME", std::to_string(stop).c_str(), 1);
        }
        std::vector<std::string> words{KUVO3_IMPORT, command.front(), "--root=" + root.string()};
        words.insert(words.end(), command.begin() + 1, command.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv.front(), argv.data());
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

// One kind of import run over a root made by the same run with other data.
struct KilledImport {
    const char* name;
    std::vector<std::string> old_run;
    std::vector<std::string> new_run;
    std::size_t files;  // what the old run leaves in the root
    int renames;        // the journal's and the files' that change
};

TEST(ImportKillTest, AnImportKilledAtAnyRenameLeavesTheOldFilesOrTheNew) {
    if (testing::kAddressSanitizer) GTEST_SKIP() << "the rename stopper is not preloaded under AddressSanitizer";
    testing::TempDir dir;
    testing::WriteFile(dir / "old.las", Survey(100));
    testing::WriteFile(dir / "new.las", Survey(120));
    testing::WriteFile(dir / "old-ground.las", Survey(100, 2));
    testing::WriteFile(dir / "new-ground.las", Survey(120, 2));
    const auto plots = [&](const char* name, int n) {
        std::string table = "id,x,y\n";
        for (int i = 1; i <= n; ++i) {
            table += std::to_string(i) + "," + std::to_string(kX0 + 20.0 * i) + "," + std::to_string(kY0 + 30.0) + "\n";
        }
        testing::WriteFile(dir / name, table);
        return (dir / name).string();
    };
    const std::vector<KilledImport> runs{
        // six tiles and import.txt (which stays)
        {"points", {"points", (dir / "old.las").string()}, {"points", (dir / "new.las").string()}, 7, 7},
        // the terrain model's raster and header, and import.txt
        {"dtm",
         {"dtm", "--out", "dtm/g.hdr", "--from-ground", (dir / "old-ground.las").string()},
         {"dtm", "--out", "dtm/g.hdr", "--from-ground", (dir / "new-ground.las").string()},
         3,
         3},
        // the plot location file, the plot ids and import.txt
        {"plots", {"plots", plots("old.csv", 3)}, {"plots", plots("new.csv", 5)}, 3, 3},
    };
    for (const KilledImport& run : runs) {
        SCOPED_TRACE(run.name);
        const auto base = dir / run.name;
        ASSERT_EQ(ImportInto(base / "old", run.old_run, -1), 0);
        const auto old_files = Seen(base / "old");
        std::filesystem::copy(base / "old", base / "new", std::filesystem::copy_options::recursive);
        ASSERT_EQ(ImportInto(base / "new", run.new_run, -1), 0);
        const auto new_files = Seen(base / "new");
        ASSERT_EQ(old_files.size(), run.files);
        ASSERT_NE(old_files, new_files);

        int stop = 0;
        for (;; ++stop) {
            SCOPED_TRACE("killed before rename " + std::to_string(stop));
            const auto root = base / ("killed" + std::to_string(stop));
            std::filesystem::copy(base / "old", root, std::filesystem::copy_options::recursive);
            const int exit = ImportInto(root, run.new_run, stop);
            if (exit == 0) {
                EXPECT_EQ(Seen(root), new_files);
                break;
            }
            ASSERT_EQ(exit, 128 + SIGKILL);
            // The next run that takes the root finishes a cut-off move before it reads.
            ASSERT_TRUE(OutputLock::TakeTiles(root, OutputLock::TileUse::Read).ok());
            const auto seen = Seen(root);
            EXPECT_TRUE(seen == old_files || seen == new_files);
            // The journal is the first rename: once it is in place, the new files are.
            if (stop >= 1) {
                EXPECT_TRUE(seen == new_files);
            }
            EXPECT_FALSE(std::filesystem::exists(root / kCommitJournalName));
        }
        EXPECT_EQ(stop, run.renames);
    }
}

}  // namespace
}  // namespace kuvo3::import
