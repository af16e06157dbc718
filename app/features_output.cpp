/*
 * Writes feature lines to a temporary file named after the process and swaps it in by rename.
 * Start takes the lock, opens the temporary file and writes the header; lines are then appended,
 * and Commit must come last. Destruction without a successful Commit deletes the temporary file,
 * so every early return in the caller rolls back by itself.
 */
#include "app/features_output.h"

#include <unistd.h>

#include <system_error>
#include <utility>

#include "common/system_paths.h"
#include "estimation/features_file.h"

namespace kuvo3 {

Result<FeaturesOutput> FeaturesOutput::Start(const std::filesystem::path& path) {
    std::error_code error;
    // Asked before the lock is taken, because taking it can create the file and a new file could
    // then not be told from an old one.
    const bool existed = std::filesystem::exists(path, error);
    auto lock = OutputLock::TakeFile(path, "the features file");
    if (!lock) return Failure{lock.error()};
    std::filesystem::path partial = path;
    partial += ".partial-" + std::to_string(getpid());
    auto lines = LineFile::Open(partial, LineFileMode::Replace, "the features file");
    if (!lines) {
        // No FeaturesOutput exists yet to clean up in its destructor, so the file made by the lock
        // is removed here.
        if (!existed) std::filesystem::remove(path, error);
        return Failure{lines.error()};
    }
    FeaturesOutput output(path, partial, !existed, std::move(*lock), std::move(*lines));
    if (auto failure = output.AppendLine(FeaturesHeaderLine())) return *failure;
    return output;
}

FeaturesOutput::FeaturesOutput(std::filesystem::path path, std::filesystem::path partial, bool created,
                               OutputLock lock, LineFile lines)
    : path_(std::move(path)), partial_(std::move(partial)), created_(created), lock_(std::move(lock)),
      lines_(std::move(lines)) {}

FeaturesOutput::FeaturesOutput(FeaturesOutput&& other) noexcept
    : path_(std::move(other.path_)),
      partial_(std::exchange(other.partial_, {})),
      created_(other.created_),
      committed_(other.committed_),
      lock_(std::move(other.lock_)),
      lines_(std::move(other.lines_)) {}

FeaturesOutput::~FeaturesOutput() {
    if (committed_ || partial_.empty()) return;
    lines_.Close();
    std::error_code ignored;
    std::filesystem::remove(partial_, ignored);
    if (created_) std::filesystem::remove(path_, ignored);
}

std::optional<Failure> FeaturesOutput::Commit() {
    if (auto failure = lines_.Close()) return failure;
    std::error_code error;
    std::filesystem::rename(partial_, path_, error);
    if (error) return Failure{"Cannot write the features file " + DisplayPath(path_) + ": " + error.message() + "."};
    committed_ = true;
    return std::nullopt;
}

}  // namespace kuvo3
