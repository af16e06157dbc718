/*
 * Tests that a file written line by line goes back to its last complete line when a write fails
 * partway. An in-memory sink answers writes as scripted, which plays a full disk without needing
 * one. The LineFile owns the sink, while the MemoryFile stays with the test and can be inspected
 * after the LineFile is gone; a last test uses real files. AppendLine and Close return a failure
 * or nothing, so ASSERT_FALSE around them means success.
 */
#include "common/line_file.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace kuvo3 {
namespace {

// A file in memory whose writes answer as scripted: each entry is how many bytes the
// write call takes (nothing: the call fails); once the script is used up every write is whole.
struct MemoryFile {
    std::string bytes;
    std::deque<std::optional<std::size_t>> script;
    int writes = 0;
    bool truncate_fails = false;
    bool closed = false;
};

class ScriptedSink : public LineSink {
public:
    // Keeps only a reference, so the MemoryFile has to outlive the LineFile that owns this sink.
    explicit ScriptedSink(MemoryFile& file) : file_(file) {}
    std::optional<std::size_t> Write(std::string_view bytes, std::string& reason) override {
        ++file_.writes;
        std::size_t take = bytes.size();
        if (!file_.script.empty()) {
            const auto answer = file_.script.front();
            // An answer is used up even when it is a failure, so the next write gets the next
            // entry.
            file_.script.pop_front();
            if (!answer) {
                reason = "No space left on device";
                return std::nullopt;
            }
            take = std::min(*answer, bytes.size());
        }
        file_.bytes.append(bytes.substr(0, take));
        return take;
    }
    bool Truncate(std::uint64_t size) override {
        if (file_.truncate_fails) return false;
        file_.bytes.resize(static_cast<std::size_t>(size));
        return true;
    }
    bool Close(std::string& /*reason*/) override {
        file_.closed = true;
        return true;
    }

private:
    MemoryFile& file_;
};

LineFile Over(MemoryFile& file) {
    // The size already present is handed over, so that a cut after a failed write spares what the
    // file held before.
    return LineFile(std::make_unique<ScriptedSink>(file), file.bytes.size(), "the results file r.txt");
}

struct FailureCase {
    const char* name;
    std::deque<std::optional<std::size_t>> script;  // answers from the third line's write on
};

TEST(LineFile, AFailedOrShortWriteLeavesOnlyCompleteLines) {
    const FailureCase cases[] = {
        {"write fails", {std::nullopt}},
        {"short write", {std::size_t{5}}},
        {"nothing written", {std::size_t{0}}},
        {"all but the line feed", {std::size_t{7}}},
    };
    for (const auto& c : cases) {
        MemoryFile file;
        file.bytes = "head\r\n";
        {
            LineFile lines = Over(file);
            ASSERT_FALSE(lines.AppendLine("1,2,3,\r\n")) << c.name;
            ASSERT_FALSE(lines.AppendLine("4,5,6,\r\n")) << c.name;
            // Set after two whole lines, so the first scripted answer meets the third. By then the
            // file holds 6 + 8 + 8 = 22 bytes; a short write of 5 makes it 27, and the cut must
            // bring it back to 22.
            file.script = c.script;
            const auto failure = lines.AppendLine("7,8,9,\r\n");
            ASSERT_TRUE(failure) << c.name;
            EXPECT_NE(failure->message.find("the results file r.txt"), std::string::npos) << failure->message;
            EXPECT_EQ(failure->message.find('\n'), std::string::npos) << failure->message;
            EXPECT_EQ(file.bytes, "head\r\n1,2,3,\r\n4,5,6,\r\n") << c.name;
            EXPECT_EQ(lines.size(), file.bytes.size()) << c.name;
            // A later line would follow a hole: it is refused without a write.
            const int writes = file.writes;
            // The script is used up by now and the sink would take this line whole, so the refusal
            // comes from the LineFile itself.
            EXPECT_TRUE(lines.AppendLine("10,11,12,\r\n")) << c.name;
            EXPECT_EQ(file.writes, writes) << c.name;
        }
        // Close was not called: the destructor at the end of the block has to close the sink.
        EXPECT_TRUE(file.closed) << c.name;
    }
}

TEST(LineFile, EachLineIsOneWrite) {
    MemoryFile file;
    LineFile lines = Over(file);
    ASSERT_FALSE(lines.AppendLine("a,b\r\n"));
    ASSERT_FALSE(lines.AppendLine("c,d\r\n"));
    EXPECT_EQ(file.writes, 2);
    EXPECT_EQ(file.bytes, "a,b\r\nc,d\r\n");
}

TEST(LineFile, SaysSoWhenThePartialLineCannotBeRemoved) {
    MemoryFile file;
    file.truncate_fails = true;
    // The sink takes the two bytes "ab", and the cut that should remove them fails, so the message
    // has to tell of the remainder.
    file.script = {std::size_t{2}};
    LineFile lines = Over(file);
    const auto failure = lines.AppendLine("abcdef\r\n");
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->message.find("could not be removed"), std::string::npos) << failure->message;
}

std::string Contents(const std::filesystem::path& path) {
    // Binary mode keeps the carriage returns; text mode on Windows would turn each line end into a
    // single line feed.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(LineFile, OpensFilesToReplaceOrToAppend) {
    testing::TempDir dir;
    const auto path = dir / "out.txt";
    testing::WriteFile(path, "old\r\n");
    {
        auto lines = LineFile::Open(path, LineFileMode::Append, "the file");
        ASSERT_TRUE(lines) << lines.error();
        // Appending starts from the present size, here the 5 bytes of the old line with its
        // two-byte ending.
        EXPECT_EQ(lines->size(), 5U);
        ASSERT_FALSE(lines->AppendLine("new\r\n"));
        ASSERT_FALSE(lines->Close());
    }
    EXPECT_EQ(Contents(path), "old\r\nnew\r\n");
    {
        auto lines = LineFile::Open(path, LineFileMode::Replace, "the file");
        ASSERT_TRUE(lines) << lines.error();
        EXPECT_EQ(lines->size(), 0U);
        // Not closed by hand: leaving the block must be enough for the line to be in the file when
        // Contents reads it.
        ASSERT_FALSE(lines->AppendLine("only\r\n"));
    }
    EXPECT_EQ(Contents(path), "only\r\n");

    const auto missing = LineFile::Open(dir / "no" / "such" / "folder.txt", LineFileMode::Replace, "the file");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("folder.txt"), std::string::npos) << missing.error();
    const auto folder = LineFile::Open(dir.path(), LineFileMode::Append, "the file");
    EXPECT_FALSE(folder);
}

}  // namespace
}  // namespace kuvo3
