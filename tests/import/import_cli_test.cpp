// kuvo3-import as a user runs it: exit codes and the one line on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/las_writer.h"
#include "support/temp_dir.h"

namespace {

using kuvo3::testing::LasBytes;
using kuvo3::testing::LasLayout;
using kuvo3::testing::TempDir;

// The exit code stays apart from a death by signal, so a crash cannot pass for an orderly refusal.
struct Outcome {
    int exit = -1;  // the exit status, or 128 + the signal
    std::string err;
};

// Runs kuvo3-import with `args`, its address space limited to `memory` bytes (0: none).
Outcome RunImport(const std::vector<std::string>& args, const TempDir& dir, std::size_t memory = 0) {
    const auto err_path = dir / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        // From here to _exit the code runs in the child only, so the redirected streams and the
        // memory limit do not touch the test process.
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int out = ::open("/dev/null", O_WRONLY);
        dup2(err, STDERR_FILENO);
        dup2(out, STDOUT_FILENO);
        if (memory != 0) {
            // Set before execv because the limit carries over to the new program. The soft and the
            // hard limit are equal, so it cannot be raised again without privilege.
            const rlimit limit{memory, memory};
            setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv;
        std::string program = KUVO3_IMPORT;
        argv.push_back(program.data());
        // execv wants pointers to writable characters and a null at the end. The copies must
        // outlive the call, since argv only points into them.
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. 127 matches none of the exit codes the tests expect, and
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // test process.
        _exit(127);
    }
    int status = 0;
    // The error file is complete only once the child has ended, so the wait comes before the read.
    // A child killed by signal 9 gives 128 + 9 = 137.
    waitpid(pid, &status, 0);
    Outcome o;
    o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.err = kuvo3::testing::ReadFile(err_path);
    return o;
}

TEST(ImportCliTest, NumberOptionsThatAreNotFiniteAreUsageErrors) {
    TempDir dir;
    kuvo3::testing::WriteFile(dir / "f.las", LasBytes({{2514010, 6855010, 100, 1.0, 1, 1, 1}}, LasLayout{1}));
    const std::string root = (dir / "root").string();
    const std::string las = (dir / "f.las").string();
    // `message` is the text after the program's name; the whole of standard error must equal it,
    // so a second line would fail the case.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"points", "--root", root, "--sensor-height", "nan", las}, "--sensor-height must be a finite number, not NaN"},
        {{"points", "--root", root, "--sensor-height", "inf", las},
         "--sensor-height must be a finite number, not Infinity"},
        {{"points", "--root", root, "--sensor-height=-inf", las},
         "--sensor-height must be a finite number, not -Infinity"},
        {{"dtm", "--root", root, "--out", "g.hdr", "--cell", "nan", "--from-ground", las},
         "--cell must be a finite number, not NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome o = RunImport(c.args, dir);
        EXPECT_EQ(o.exit, 2) << o.err;
        EXPECT_EQ(o.err, std::string("kuvo3-import: ") + c.message + "\n");
        // The options must be refused before anything is written, so not even the root folder may
        // exist.
        EXPECT_FALSE(std::filesystem::exists(dir / "root"));
    }
}

TEST(ImportCliTest, AMemoryBudgetBelowTheLeastIsAUsageErrorAndTheLeastImports) {
    TempDir dir;
    kuvo3::testing::WriteFile(dir / "f.las", LasBytes({{2514010, 6855010, 100, 1.0, 1, 1, 1}}, LasLayout{1}));
    const std::string root = (dir / "root").string();
    const std::string las = (dir / "f.las").string();
    const Outcome small = RunImport({"points", "--root", root, "--memory-mb", "15", las}, dir);
    EXPECT_EQ(small.exit, 2) << small.err;
    EXPECT_NE(small.err.find("--memory-mb"), std::string::npos) << small.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "root"));
    // Uses the same root as the refused run, which must have left nothing in the way. With 15
    // refused and 16 accepted, the two runs pin the limit from both sides.
    const Outcome least = RunImport({"points", "--root", root, "--memory-mb", "16", las}, dir);
    EXPECT_EQ(least.exit, 0) << least.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "root/data/als2004/repros/bin/000_000.bin"));
}

TEST(ImportCliTest, ImportsWithoutAShiftTakeTheOneTheRootRecords) {
    TempDir dir;
    kuvo3::testing::WriteFile(dir / "far.las", LasBytes({{884010, 628010, 100, 1.0, 1, 1, 1}}, LasLayout{1}));
    kuvo3::testing::WriteFile(dir / "plots.csv", "id,x,y\n4,884050,628060\n");
    const std::string root = (dir / "root").string();
    // The import has to choose the shift itself: 884010 + 1630000 = 2514010 and 628010 + 6227000 =
    // 6855010.
    EXPECT_EQ(RunImport({"points", "--root", root, (dir / "far.las").string()}, dir).exit, 0);
    EXPECT_EQ(kuvo3::testing::ReadFile(dir / "root/import.txt"), "shift 1630000,6227000\r\n");
    // The plots lie outside the grid too, but take the recorded shift, not one of their own.
    EXPECT_EQ(RunImport({"plots", "--root", root, (dir / "plots.csv").string()}, dir).exit, 0);
    // The recorded shift gives 884050 + 1630000 = 2514050 and 628060 + 6227000 = 6855060, so the
    // plot keeps its place 40 m east and 50 m north of the laser point.
    EXPECT_EQ(kuvo3::testing::ReadFile(dir / "root/data/kuvo3_alat.txt"), "4,2514050,6855060\r\n");
    // Ground points on a root that records nothing choose the same shift.
    kuvo3::testing::WriteFile(dir / "ground.las", LasBytes({{884010, 628010, 100, 1.0, 1, 1, 1, 2},
                                                            {884060, 628010, 101, 2.0, 1, 1, 1, 2},
                                                            {884010, 628060, 102, 3.0, 1, 1, 1, 2},
                                                            {884060, 628060, 103, 4.0, 1, 1, 1, 2}},
                                                           LasLayout{1}));
    // A second root, because the first already has a record and would not show that ground points
    // choose a shift by themselves.
    const std::string ground_root = (dir / "ground-root").string();
    const Outcome dtm = RunImport({"dtm", "--root", ground_root, "--out", "dtm/g.hdr", "--from-ground",
                                   (dir / "ground.las").string()},
                                  dir);
    EXPECT_EQ(dtm.exit, 0) << dtm.err;
    EXPECT_EQ(kuvo3::testing::ReadFile(dir / "ground-root/import.txt"), "shift 1630000,6227000\r\n");
    // A shift given that differs from the record is refused, as before.
    const Outcome other =
        RunImport({"plots", "--root", root, "--shift", "1630001,6227001", (dir / "plots.csv").string()}, dir);
    // Exit 1 and not 2: the command line is well formed, and it is the root's record that rules it
    // out.
    EXPECT_EQ(other.exit, 1);
    EXPECT_NE(other.err.find("records \"shift 1630000,6227000\""), std::string::npos) << other.err;
}

TEST(ImportCliTest, RunningOutOfMemoryIsAMessageAndExit1) {
    // AddressSanitizer reserves far more address space than the limit allows, so the program could
    // not even start.
    if (kuvo3::testing::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    TempDir dir;
    // Ground points over one tile gridded at 5 mm: 20,000 x 20,000 cells (1.6 GB) in 1 GB.
    std::vector<kuvo3::testing::LasTestPoint> ground;
    // The points step 20 m east and swing 30 m north and back, so they do not lie on one line and
    // span an area to grid. The last value, 2, is the LAS class for ground.
    for (int i = 0; i < 4; ++i) ground.push_back({2514010.0 + 20 * i, 6855010.0 + 30 * (i % 2), 100, i + 1.0, 1, 1, 1, 2});
    kuvo3::testing::WriteFile(dir / "g.las", LasBytes(ground, LasLayout{1}));
    const Outcome o = RunImport({"dtm", "--root", (dir / "root").string(), "--out", "g.hdr", "--cell", "0.005",
                                 "--from-ground", (dir / "g.las").string()},
                                dir, std::size_t{1} << 30);
    // An uncaught exception would end in SIGABRT and show as 128 + 6 = 134, so 1 means that the
    // program handled the failure itself.
    EXPECT_EQ(o.exit, 1) << o.err;
    EXPECT_NE(o.err.find("not enough memory"), std::string::npos) << o.err;
    // The first newline is also the last character, so the message is a single line.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    // Neither the grid nor a record may remain; a shift left in import.txt would bind later
    // imports to a run that failed.
    EXPECT_FALSE(std::filesystem::exists(dir / "root" / "g.hdr"));
    EXPECT_FALSE(std::filesystem::exists(dir / "root" / "import.txt"));
}

}  // namespace

TEST(ImportCliTest, AReprojectionThatLeavesTheSurveyOutsideTheGridIsFollowedByTheShiftThatBringsItIn) {
    // UTM zone 35 on WGS 84 into ETRS-TM35FIN: the same projection on another datum, so the
    // coordinates stay where they are, some 2,000 km west of the tile grid.
    TempDir dir;
    kuvo3::testing::WriteFile(dir / "far.las", LasBytes({{385010, 6672010, 100, 1.0, 1, 1, 1}}, LasLayout{1}));
    kuvo3::testing::WriteFile(dir / "plots.csv", "id,x,y\n4,385050,6672060\n");
    const std::string root = (dir / "root").string();
    const std::string reproject = "EPSG:32635:EPSG:3067";
    const Outcome points = RunImport({"points", "--root", root, "--reproject", reproject, (dir / "far.las").string()}, dir);
    ASSERT_EQ(points.exit, 0) << points.err;
    // The lines stand in the order they apply, first the reprojection and then the shift: 385010 +
    // 2129000 = 2514010 and 6672010 + 183000 = 6855010.
    EXPECT_EQ(kuvo3::testing::ReadFile(dir / "root/import.txt"),
              "reproject EPSG:32635:EPSG:3067\r\nshift 2129000,183000\r\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "root/data/als2004/repros/bin/000_000.bin"));
    // The plots take the recorded shift after the same reprojection, given again or not.
    for (const bool again : {true, false}) {
        std::vector<std::string> args = {"plots", "--root", root, (dir / "plots.csv").string()};
        // Puts the option after "plots", "--root" and the root's path, ahead of the file name. In
        // the second pass it is missing, and the reprojection has to come from the record.
        if (again) args.insert(args.begin() + 3, {"--reproject", reproject});
        const Outcome plots = RunImport(args, dir);
        EXPECT_EQ(plots.exit, 0) << plots.err;
        // Within the datum shift between WGS 84 and ETRS89 of the first kilometre's tile.
        double x = 0;
        double y = 0;
        const std::string written = kuvo3::testing::ReadFile(dir / "root/data/kuvo3_alat.txt");
        // Parsed as numbers because the reprojection can leave fractions that a comparison of text
        // would trip over. Plot 4 should come near 385050 + 2129000 = 2514050 and 6672060 + 183000
        // = 6855060.
        ASSERT_EQ(std::sscanf(written.c_str(), "4,%lf,%lf", &x, &y), 2) << written;
        EXPECT_NEAR(x, 2514050, 1.0);
        EXPECT_NEAR(y, 6855060, 1.0);
    }
    // Another reprojection, or a shift alone, is refused naming the record.
    const Outcome other = RunImport({"plots", "--root", root, "--reproject", "EPSG:32634:EPSG:3067",
                                     (dir / "plots.csv").string()},
                                    dir);
    // The refusal must quote both recorded steps in their order, since the shift is only right
    // after that reprojection.
    EXPECT_EQ(other.exit, 1);
    EXPECT_NE(other.err.find("records \"reproject EPSG:32635:EPSG:3067, then shift 2129000,183000\""),
              std::string::npos)
        << other.err;
}
