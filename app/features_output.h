#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/line_file.h"
#include "common/output_lock.h"
#include "common/result.h"

namespace kuvo3 {

// The features file a Step 3 run writes beside its results: whole or absent. Its lines
// go to a temporary file beside it, renamed over it when the step has written every
// line; a step that fails or is stopped leaves the file as it was before (or absent).
// One run at a time writes it.
class FeaturesOutput {
public:
    static Result<FeaturesOutput> Start(const std::filesystem::path& path);

    // A moved-from output owns no temporary file.
    FeaturesOutput(FeaturesOutput&& other) noexcept;
    FeaturesOutput& operator=(FeaturesOutput&&) = delete;
    ~FeaturesOutput();

    std::optional<Failure> AppendLine(const std::string& line) { return lines_.AppendLine(line); }

    // Closes the temporary file and renames it over the features file.
    std::optional<Failure> Commit();

private:
    FeaturesOutput(std::filesystem::path path, std::filesystem::path partial, bool created, OutputLock lock,
                   LineFile lines);

    std::filesystem::path path_;
    std::filesystem::path partial_;
    bool created_ = false;  // the lock made the features file: removed again unless committed
    bool committed_ = false;
    OutputLock lock_;
    LineFile lines_;
};

}  // namespace kuvo3
