#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/text_items.h"

namespace kuvo3 {

// One record of the plot location file, each value as written.
struct PlotLocation {
    double plot_number = 0;
    double x = 0;
    double y = 0;
};

// Reads the plot location file record by record.
class PlotLocationReader {
public:
    // Opens the file; a failure names it.
    static Result<PlotLocationReader> Open(const std::filesystem::path& path);

    // True when no record is left.
    bool AtEnd() const { return items_.AtEnd(); }

    // The next record. A record whose three items are not all numbers, or that the end
    // of the file cuts short, is a failure naming the file and the record's number; so is
    // a record that memory cannot hold.
    Result<PlotLocation> Next();

    // The number of the record that Next() returned last, counting from 1.
    std::size_t record_number() const { return record_number_; }

private:
    PlotLocationReader(std::filesystem::path path, std::string contents);
    Result<PlotLocation> ReadRecord();

    std::filesystem::path path_;
    TextItemReader items_;
    std::size_t record_number_ = 0;
};

}  // namespace kuvo3
