#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kuvo3 {

// Where the bytes of a line file go: a file on disk, or a test double.
class LineSink {
public:
    virtual ~LineSink() = default;

    // Writes `bytes` with one call. Returns how many bytes were written (fewer than
    // asked for when the write was short), or nothing when the write failed; then
    // `reason` says why.
    virtual std::optional<std::size_t> Write(std::string_view bytes, std::string& reason) = 0;

    // Cuts the file back to its first `size` bytes; false when that fails.
    virtual bool Truncate(std::uint64_t size) = 0;

    // Closes the file; false (with `reason`) when closing reports a failure.
    virtual bool Close(std::string& reason) = 0;
};

// How a line file is opened.
enum class LineFileMode {
    Replace,  // created, or emptied when it exists
    Append,   // created when missing, written after its present end
};

// A text file that only ever holds complete lines. Each line goes to the file in one
// write call; when a write fails or is short, the file is cut back to the end of the
// last complete line before the failure is reported, so a reader never meets a partial
// last line (a full disk, a file size limit, a failing device).
class LineFile {
public:
    // Opens `path`. `description` names the file in messages ("the results file").
    static Result<LineFile> Open(const std::filesystem::path& path, LineFileMode mode, std::string description);

    // A line file over any sink whose present size is `size` (for tests).
    LineFile(std::unique_ptr<LineSink> sink, std::uint64_t size, std::string name);

    LineFile(LineFile&&) noexcept = default;
    LineFile& operator=(LineFile&&) noexcept = default;
    ~LineFile();

    // Appends one whole line, its line end included. On a failed or short write the file
    // keeps only its earlier lines and the failure names the file. After a failure every
    // further line fails at once.
    std::optional<Failure> AppendLine(std::string_view line);

    // Closes the file; a failure names it. Closing twice does nothing.
    std::optional<Failure> Close();

    // The size of the file's complete lines.
    std::uint64_t size() const { return size_; }

private:
    Failure WriteFailure(const std::string& reason) const;

    std::unique_ptr<LineSink> sink_;
    std::uint64_t size_ = 0;
    std::string name_;  // description and path, as messages show them
    bool failed_ = false;
};

}  // namespace kuvo3
