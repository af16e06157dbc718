#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kuvo3::import {

// Files written beside their places under temporary names and moved into place together,
// so that a failure while writing any of them leaves every place as it was. What is staged
// and not committed is removed when the object goes (also when an exception unwinds).
class StagedFiles {
public:
    StagedFiles() = default;
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles();

    // Hands the file's content to `write` piece by piece, for a large file that is never
    // held whole.
    using ByteSink = std::function<bool(std::string_view)>;
    using Producer = std::function<void(const ByteSink&)>;

    // Writes the content for `target` under a temporary name in its folder (made when
    // missing). A failure names the file and the cause (the system's error text) and
    // removes what was staged before.
    Result<bool> Stage(const std::filesystem::path& target, std::string_view bytes);
    Result<bool> Stage(const std::filesystem::path& target, const Producer& produce);

    // Moves every staged file into its place, in the order staged, replacing what is
    // there. Fails (naming the file and cause) only when the system refuses a rename.
    Result<bool> Commit();

    // Writes the renames down in a journal in `folder` (see commit_journal.h) before Commit
    // does the first of them, so that a run cut off among them is finished by the next.
    void UseJournal(std::filesystem::path folder) { journal_ = std::move(folder); }

    std::size_t size() const { return staged_.size(); }

private:
    struct Entry {
        std::filesystem::path temporary;
        std::filesystem::path target;
    };
    void Discard();

    std::vector<Entry> staged_;
    unsigned serial_ = 0;
    std::optional<std::filesystem::path> journal_;
};

// Writes `bytes` to `path` through a temporary file in the same folder and a rename,
// creating the folder; a failure names the file and the cause.
Result<bool> WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace kuvo3::import
