#pragma once

// What every fuzz target shares: a user interface that records every call and checks
// the invariants of messages and status texts as they happen, a private folder for the
// files a step reads and writes, and the check that an output file holds complete lines.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/step_outcome.h"
#include "common/user_interface.h"

namespace kuvo3::fuzz {

// The longest message any input may produce, in bytes: a path of the fuzz folder, a
// quoted item of 60 characters of up to four escaped bytes each, and the text around them.
inline constexpr std::size_t kLongestMessage = 700;

// Stops the run with a finding.
[[noreturn]] inline void Fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "INVARIANT BROKEN: %.*s\n  %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size() > 400 ? 400 : detail.size()), detail.data());
    std::abort();
}

inline void Check(bool condition, std::string_view what, std::string_view detail = {}) {
    if (!condition) Fail(what, detail);
}

// A message or status text is one line without control characters.
inline void CheckOneLine(std::string_view text, std::string_view what) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        Check(c >= 0x20 && c != 0x7F, what, text);
    }
}

// Records every call; a file dialog is never expected.
class CheckingUi : public UserInterface {
public:
    void SetStatus(std::string_view text) override {
        CheckOneLine(text, "a status text holds a control character");
        statuses.emplace_back(text);
    }
    void SetPointer(PointerKind kind) override { pointers.push_back(kind); }
    std::optional<std::string> ChooseOpenFile(std::string_view, std::string_view) override {
        Fail("a step asked for a file", "");
    }
    void ShowMessage(std::string_view text) override {
        CheckOneLine(text, "a message is not one plain line");
        Check(text.size() <= kLongestMessage, "a message is too long", text);
        Check(!text.empty(), "an empty message", text);
        messages.emplace_back(text);
    }
    bool YieldToWindow() override {
        ++yields;
        return true;
    }

    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    std::vector<PointerKind> pointers;
    int yields = 0;
};

// A step that is never interrupted ends Completed or Failed.
inline void CheckOutcome(StepOutcome outcome) {
    Check(outcome == StepOutcome::Completed || outcome == StepOutcome::Failed, "a step ended neither completed nor failed");
}

// A folder of this process for the files of one input, emptied for each input.
class FuzzFolder {
public:
    FuzzFolder() : path_(std::filesystem::temp_directory_path() / ("kuvo3-fuzz-" + std::to_string(::getpid()))) {}
    ~FuzzFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` to `name` under the folder, creating folders on the way.
    std::filesystem::path Write(const std::filesystem::path& name, std::string_view bytes) const {
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        Check(static_cast<bool>(out), "cannot write a fuzz input file", file.string());
        return file;
    }

    void Remove(const std::filesystem::path& name) const {
        std::error_code ec;
        std::filesystem::remove(path_ / name, ec);
    }

private:
    std::filesystem::path path_;
};

inline std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An output file holds only complete lines of printable ASCII, each ended by CR LF.
// Returns the number of lines.
inline std::size_t CheckCompleteLines(const std::filesystem::path& path) {
    const auto text = ReadFile(path);
    if (!text) return 0;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text->size(); ++i) {
        const auto c = static_cast<unsigned char>((*text)[i]);
        if (c == '\r') {
            Check(i + 1 < text->size() && (*text)[i + 1] == '\n', "a CR without LF in an output file", *text);
            ++lines;
            ++i;
            continue;
        }
        Check(c >= 0x20 && c < 0x7F, "an output file holds a byte that is not printable ASCII", *text);
    }
    Check(text->empty() || text->back() == '\n', "an output file ends in a partial line", *text);
    return lines;
}

}  // namespace kuvo3::fuzz
