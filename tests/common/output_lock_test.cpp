/*
 * Checks how runs are kept apart on shared outputs: a results file has one writer, a root's pulse
 * tiles have several readers or one importer, and a named lock file has one holder. A lock lasts
 * as long as the object that took it, so the tests use blocks to decide when it is let go. Both
 * sides of a conflict live in the test process, which is why the expected refusals carry its own
 * getpid(). Taking tiles also works through a commit journal left by a cut-off import.
 */
#include "common/output_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/commit_journal.h"
#include "support/temp_dir.h"

namespace kuvo3 {
namespace {

TEST(OutputLock, ASecondWriterOfAFileIsRefusedNamingTheFirstUntilTheFirstLetsGo) {
    testing::TempDir dir;
    const auto path = dir / "results.txt";
    testing::WriteFile(path, "lines of an earlier run\r\n");
    {
        auto first = OutputLock::TakeFile(path, "the results file");
        ASSERT_TRUE(first) << first.error();
        // Two objects of one process must conflict as well. A lock owned per process, as POSIX
        // fcntl record locks are, would let this second take through.
        const auto second = OutputLock::TakeFile(path, "the results file");
        ASSERT_FALSE(second);
        // The holder as the system's lock table names it: this process, its command line
        // (quoted, cut to 60 characters) and when it started.
        const std::string expected = "Cannot write the results file " + path.string() +
                                     ": another run is writing it (process " + std::to_string(getpid()) + ", \"";
        // rfind with position 0 matches at the start or not at all, so a result of 0 means that
        // the message begins with the expected text.
        EXPECT_EQ(second.error().rfind(expected, 0), 0U) << second.error();
        EXPECT_NE(second.error().find("\", started 20"), std::string::npos) << second.error();
        EXPECT_NE(second.error().find("). Wait until it has ended."), std::string::npos) << second.error();
        EXPECT_EQ(testing::ReadFile(path), "lines of an earlier run\r\n") << "taking the lock leaves the file as it is";
    }
    // Let go with the object: the file is anyone's again.
    EXPECT_TRUE(OutputLock::TakeFile(path, "the results file"));
}

TEST(OutputLock, AFileThatCannotBeOpenedIsLeftToTheStepToName) {
    testing::TempDir dir;
    // A folder, and a file in a folder that does not exist: no lock, no failure here.
    EXPECT_TRUE(OutputLock::TakeFile(dir.path(), "the results file"));
    EXPECT_TRUE(OutputLock::TakeFile(dir / "no/such/results.txt", "the results file"));
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(OutputLock, ReadersShareARootsTilesAndAnImportHasThemAlone) {
    testing::TempDir root;
    const std::string process = "(process " + std::to_string(getpid()) + ", \"";
    {
        auto step3 = OutputLock::TakeTiles(root.path(), OutputLock::TileUse::Read);
        auto map = OutputLock::TakeTiles(root.path(), OutputLock::TileUse::Read);
        ASSERT_TRUE(step3) << step3.error();
        ASSERT_TRUE(map) << map.error() << " (readers share)";
        // Both readers are still in scope, so the import meets two shared holders. It has to be
        // refused at once: waiting for them would hang this single thread.
        const auto import = OutputLock::TakeTiles(root.path(), OutputLock::TileUse::Import);
        ASSERT_FALSE(import);
        EXPECT_EQ(import.error().rfind("Cannot import into " + root.path().string() +
                                           ": another run is using its pulse tiles " + process,
                                       0),
                  0U)
            << import.error();
    }
    {
        auto import = OutputLock::TakeTiles(root.path(), OutputLock::TileUse::Import);
        ASSERT_TRUE(import) << import.error() << " (the readers have let go)";
        for (const auto use : {OutputLock::TileUse::Read, OutputLock::TileUse::Import}) {
            const auto other = OutputLock::TakeTiles(root.path(), use);
            ASSERT_FALSE(other);
            EXPECT_NE(other.error().find(process), std::string::npos) << other.error();
        }
        const auto reader = OutputLock::TakeTiles(root.path(), OutputLock::TileUse::Read);
        // The loop above has asserted that a Read take is refused, so error() is used here without
        // another check. The wording differs from the import's refusal because this holder is
        // writing, not reading.
        EXPECT_EQ(reader.error().rfind("Cannot read the pulse tiles of " + root.path().string() +
                                           ": an import is writing them " + process,
                                       0),
                  0U)
            << reader.error();
    }
    // A root that does not exist yet has nothing to lock.
    EXPECT_TRUE(OutputLock::TakeTiles(root / "new", OutputLock::TileUse::Import));
    EXPECT_FALSE(std::filesystem::exists(root / "new"));
}

TEST(OutputLock, ALockFileNamesItsHolderForASecondRun) {
    testing::TempDir dir;
    auto first = OutputLock::Take(dir / ".lock", "The maps folder");
    ASSERT_TRUE(first) << first.error();
    const auto second = OutputLock::Take(dir / ".lock", "The maps folder");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().rfind("The maps folder is being written by another run (process " +
                                       std::to_string(getpid()) + ", \"",
                                   0),
              0U)
        << second.error();
    // A lock file can be held while its text is still empty; the refusal then needs words to put
    // in the holder's place.
    EXPECT_EQ(LockHolderText(""), "a process that has not named itself yet");
}

TEST(OutputLock, TakingARootsTilesFinishesTheMovesOfACutOffImport) {
    testing::TempDir root;
    // Two finished files, one of them already moved into place before the cut.
    testing::WriteFile(root / "bin/a.bin.tmp7-0", "new a");
    testing::WriteFile(root / "bin/a.bin", "old a");
    testing::WriteFile(root / "bin/b.bin", "new b");
    // The journal pairs a temporary path with its final path. The temporary file of b.bin is gone
    // because its move was done, so finishing must accept a missing source and go on to a.bin,
    // listed second, whose move replaces an existing file.
    ASSERT_TRUE(WriteCommitJournal(root.path(), {{root / "bin/b.bin.tmp7-1", root / "bin/b.bin"},
                                                 {root / "bin/a.bin.tmp7-0", root / "bin/a.bin"}})
                    .ok());
    // A take for reading is enough to finish the moves; otherwise a reader could see old and new
    // tiles mixed.
    ASSERT_TRUE(OutputLock::TakeTiles(root.path(), OutputLock::TileUse::Read).ok());
    EXPECT_EQ(testing::ReadFile(root / "bin/a.bin"), "new a");
    EXPECT_EQ(testing::ReadFile(root / "bin/b.bin"), "new b");
    EXPECT_FALSE(std::filesystem::exists(root / kCommitJournalName));

    // A journal that is not one is never acted on: the reader is refused, naming it.
    testing::WriteFile(root / kCommitJournalName, "kuvo3 tiles commit 1\n5 a.bin\n99999999 x");
    // The 5 equals the length of a.bin, while 99999999 is followed by a single character, so the
    // second entry promises far more text than there is.
    const auto refused = OutputLock::TakeTiles(root.path(), OutputLock::TileUse::Read);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find(".kuvo3-tiles-commit: damaged; remove it"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace kuvo3
