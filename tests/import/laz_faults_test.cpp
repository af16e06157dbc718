// LAZ files that lie or are damaged, and a decoder that cannot run: one line naming the
// file and the cause, never node's own output, never garbage taken for points.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "import/decoder_report.h"
#include "import/import_steps.h"
#include "import/point_file.h"
#include "support/las_writer.h"
#include "support/temp_dir.h"

namespace kuvo3::import {
namespace {

using testing::TempDir;

// ../shared/data/bcts_4.laz beside the checkout, or $KUVO3_SHARED_DATA/bcts_4.laz.
std::filesystem::path SampleLaz() {
    // KUVO3_SHARED_DATA names the directory, not the file. An empty value counts as unset;
    // otherwise the path would be a bare bcts_4.laz, looked up in whatever directory the test runs
    // from.
    const char* env = std::getenv("KUVO3_SHARED_DATA");
    if (env != nullptr && *env != '\0') return std::filesystem::path(env) / "bcts_4.laz";
    return std::filesystem::path(KUVO3_SOURCE_DIR) / ".." / "shared" / "data" / "bcts_4.laz";
}

// The library is looked for in node_modules beside the script that LazDecoderScript() returns, and
// node through the shell's search path. Both are needed to decode, so tests that really decode are
// skipped or shortened when either is missing.
bool DecoderInstalled() {
    return std::filesystem::exists(LazDecoderScript().parent_path() / "node_modules" / "laz-perf") &&
           std::system("node --version > /dev/null 2>&1") == 0;
}

// A message is one line that names the file and passes on no stack trace.
void ExpectOneLineNaming(const std::string& message, const std::string& name) {
    // The colon and blank after the name pin the form "file: cause". Four blanks and "at " open a
    // frame of a node stack trace, and "node:internal" appears in frames from node's own modules,
    // so either one means that raw decoder output got through. Each check prints the whole message
    // when it fails.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_NE(message.find(name + ": "), std::string::npos) << message;
    EXPECT_EQ(message.find("    at "), std::string::npos) << message;
    EXPECT_EQ(message.find("node:internal"), std::string::npos) << message;
}

// Sets KUVO3_LAZCAT for the object's life.
class DecoderOverride {
public:
    // The last argument makes setenv replace a value that is already there. The destructor removes
    // the variable, so two of these objects must not overlap: the end of one would end the setting
    // for the other. Copying is forbidden for the same reason.
    explicit DecoderOverride(const std::filesystem::path& script) { setenv("KUVO3_LAZCAT", script.c_str(), 1); }
    ~DecoderOverride() { unsetenv("KUVO3_LAZCAT"); }
    DecoderOverride(const DecoderOverride&) = delete;
    DecoderOverride& operator=(const DecoderOverride&) = delete;
};

// Each case spoils the same good file in one place and runs a whole import on it. The damage is
// placed through the file's own chunk table position, so the test does not depend on fixed offsets
// into the compressed points.
TEST(LazFaultsTest, ADamagedOrLyingLazFileIsRefusedAsCorrupt) {
    const auto sample = SampleLaz();
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample LAZ file at " << sample.string();
    if (!DecoderInstalled()) GTEST_SKIP() << "laz-perf is not installed (tools/setup.sh runs npm ci in import/lazperf)";
    const std::string good = testing::ReadFile(sample);
    std::uint32_t offset = 0;
    // Byte 96 of a LAS header holds the 32-bit offset of the point data. In a LAZ file the point
    // data begins with a 64-bit position of the chunk table, which is read next.
    std::memcpy(&offset, good.data() + 96, 4);
    std::int64_t table = 0;
    std::memcpy(&table, good.data() + offset, 8);
    // The lower limit keeps table - 10000 and table - 3000 inside the file, clear of the header.
    // It also rules out a negative position, which the cast to an unsigned size in the next check
    // would turn into a huge one.
    ASSERT_GT(table, 100000);
    ASSERT_LT(static_cast<std::size_t>(table), good.size());
    // Works on a copy, so the cases don't add up. XOR with 0xFF changes each of the 8 bytes
    // whatever it held, where writing a fixed value might leave some as they were. With 10000 the
    // bytes from table - 10000 to table - 9993 change.
    const auto flipped = [&](std::int64_t before_table) {
        std::string bytes = good;
        for (std::size_t i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(table - before_table) + i] ^= '\xFF';
        return bytes;
    };
    // Byte 107 holds the header's 32-bit point count. The compressed data stays as it was, so only
    // a comparison with the chunks can show that the count is wrong.
    const auto counted = [&](std::uint32_t count) {
        std::string bytes = good;
        std::memcpy(bytes.data() + 107, &count, 4);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // The chunks bound the count from both sides, hence one count too high and one too low. The
    // half file keeps its header and the full count, because the checks above put its size beyond
    // 100,000 bytes.
    const Case cases[] = {
        // Decodes to points far outside the header's bounds without a word from the decoder.
        {"8 bytes flipped in the last chunk", flipped(10000), "the file is corrupt: point "},
        // Makes the decoder stop.
        {"8 bytes flipped further on", flipped(3000), "the file is corrupt or cut short"},
        {"a count of 2^32 - 1", counted(0xFFFFFFFFU), "its chunks hold at most"},
        {"a count short of its full chunks", counted(500000), "its chunks hold at least"},
        {"cut in half", good.substr(0, good.size() / 2), "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so that the check for the root at the end of the loop
        // can't be answered by an earlier case.
        TempDir dir;
        testing::WriteFile(dir / "bad.laz", c.bytes);
        PointsRequest request{dir / "root", MapTransform::Shift(1630022, 6227040), std::nullopt, {dir / "bad.laz"}};
        const auto summary = ImportPoints(request, nullptr);
        ASSERT_FALSE(summary.ok());
        EXPECT_NE(summary.error().find(c.reason), std::string::npos) << summary.error();
        ExpectOneLineNaming(summary.error(), "bad.laz");
        // The root did not exist before the import, so even an empty directory left behind fails
        // the test.
        EXPECT_FALSE(std::filesystem::exists(dir / "root"));
    }
}

// The same small file is read with three different decoder scripts, and each must give its own
// cause. Only node is required for the whole test, because the first two cases must work where
// laz-perf is not installed.
TEST(LazFaultsTest, ADecoderThatCannotRunIsOneLineSayingWhy) {
    if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
    TempDir dir;
    // A LAS file marked compressed: no LASzip description, nothing a decoder can decode.
    std::string bytes = testing::LasBytes({{1, 2, 3, 1.0, 1, 1, 1}}, testing::LasLayout{1});
    // Byte 104 is the point format, and its high bit marks compressed points: 0x80 + format 1 =
    // 0x81. The record after the header is still plain LAS.
    bytes[104] = static_cast<char>(0x81);
    testing::WriteFile(dir / "f.laz", bytes);
    // The decoder script without laz-perf beside it, and a script that fails with a stack trace.
    std::filesystem::create_directories(dir / "bare");
    // Node searches for node_modules from the script's own directory upwards, so a copy in a bare
    // directory no longer finds the library installed beside the original.
    std::filesystem::copy_file(LazDecoderScript(), dir / "bare" / "lazcat.js");
    // The throw happens inside a called function, so node prints the source line and several stack
    // frames around the error. Only "TypeError: no way" may remain of it.
    testing::WriteFile(dir / "throws.js", "function deep() { throw new TypeError('no way'); }\ndeep();\n");
    struct Case {
        const char* what;
        std::filesystem::path script;
        const char* reason;
        bool needs_laz_perf;
    };
    const Case cases[] = {
        {"laz-perf missing", dir / "bare" / "lazcat.js",
         "laz-perf, the LAZ decoder's library, cannot be loaded; install it with: cd ", false},
        {"script failing", dir / "throws.js", "the LAZ decoder failed: TypeError: no way", false},
        {"not a LAZ file", LazDecoderScript(), "the file is corrupt or cut short (the LAZ decoder says: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves out this one case; GTEST_SKIP would end the whole test. The question is asked
        // before the override below is in force, so it concerns the regular script.
        if (c.needs_laz_perf && !DecoderInstalled()) continue;
        const DecoderOverride use(c.script);
        auto file = OpenPointFile(dir / "f.laz");
        // Opening must succeed with each script, even one that can't run: the header is readable
        // without decoding. The failure has to come from ReadPoints.
        ASSERT_TRUE(file.ok()) << file.error();
        const auto read = ReadPoints(*file, [](std::span<const LasPoint>) { return true; });
        ASSERT_FALSE(read.ok());
        EXPECT_NE(read.error().find(c.reason), std::string::npos) << read.error();
        ExpectOneLineNaming(read.error(), "f.laz");
    }
}

// Feeds DecoderFailureCause made-up exit statuses and error texts, so neither node nor the script
// path below has to exist.
TEST(DecoderFailureCauseTest, SaysWhatWentWrongInOneLineWithoutTheStackTrace) {
    const std::filesystem::path script = "/opt/kuvo3/lazperf/lazcat.js";
    const std::string stack = "    at Module._resolveFilename (node:internal/modules/cjs/loader:1039:15)\n"
                              "    at Module._load (node:internal/modules/cjs/loader:885:27)\n";
    struct Case {
        const char* what;
        int status;
        std::string errors;
        std::string cause;
    };
    // W_EXITCODE packs an exit code and a signal the way waitpid reports them: (7, 0) is 7 * 256 =
    // 1792, and (0, SIGKILL) is 9. The missing library is told by its exit code although its text
    // has the same "lazcat: " prefix as the damaged file's, so the code has to be considered
    // before the text.
    const Case cases[] = {
        {"laz-perf missing", W_EXITCODE(kDecoderMissingModule, 0), "lazcat: laz-perf cannot be loaded (MODULE_NOT_FOUND)\n",
         "laz-perf, the LAZ decoder's library, cannot be loaded; install it with: cd /opt/kuvo3/lazperf && npm ci "
         "(tools/setup.sh does this)"},
        {"script missing", W_EXITCODE(1, 0),
         "node:internal/modules/cjs/loader:1042\n  throw err;\n  ^\n\nError: Cannot find module "
         "'/opt/kuvo3/lazperf/lazcat.js'\n" + stack,
         "node cannot find the LAZ decoder script /opt/kuvo3/lazperf/lazcat.js (set KUVO3_LAZCAT to the script's path)"},
        {"a damaged file", W_EXITCODE(1, 0), "lazcat: the compressed points are damaged\n",
         "the file is corrupt or cut short (the LAZ decoder says: the compressed points are damaged)"},
        {"killed", W_EXITCODE(0, SIGKILL), "",
         "the LAZ decoder was stopped by signal 9 (Killed); perhaps the system ran out of memory"},
        {"another error", W_EXITCODE(1, 0), "/x/y.js:3\n  foo(\n  ^\n\nRangeError [ERR_OUT_OF_RANGE]: too far\n" + stack,
         "the LAZ decoder failed: RangeError [ERR_OUT_OF_RANGE]: too far"},
        {"nothing said", W_EXITCODE(7, 0), "", "the LAZ decoder failed (exit status 7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares the whole text, so a stray prefix, a stack frame or a trailing line break fails
        // too.
        EXPECT_EQ(DecoderFailureCause(c.status, c.errors, script), c.cause);
    }
}

}  // namespace
}  // namespace kuvo3::import
