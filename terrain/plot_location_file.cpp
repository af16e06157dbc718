/*
 * Hands out plot records from text that Open has loaded whole, so an unreadable file is reported
 * there and later calls fail only on the content or for want of memory. Next counts the record and
 * guards ReadRecord, which takes three items in a row and parses each. Failures travel as texts
 * inside the Result, ready to be shown.
 */
#include "terrain/plot_location_file.h"

#include <new>
#include <utility>

#include "common/file_io.h"
#include "common/message_text.h"
#include "common/system_paths.h"

namespace kuvo3 {

PlotLocationReader::PlotLocationReader(std::filesystem::path path, std::string contents)
    : path_(std::move(path)), items_(std::move(contents)) {}

Result<PlotLocationReader> PlotLocationReader::Open(const std::filesystem::path& path) {
    WholeFile file = ReadWholeFileOrFailure(path);
    if (!file.contents) {
        if (file.failure == ReadFailure::NoMemory) {
            return Failure{"There is not enough memory to read the plot location file " + DisplayPath(path) + "."};
        }
        return Failure{"Cannot read the plot location file " + DisplayPath(path) + "."};
    }
    return PlotLocationReader(path, std::move(*file.contents));
}

Result<PlotLocation> PlotLocationReader::Next() {
    // Counted before the read, so the first record is 1 and a failure message names the record
    // that failed.
    ++record_number_;
    try {
        return ReadRecord();
    } catch (const std::bad_alloc&) {
        return Failure{"There is not enough memory to read record " + std::to_string(record_number_) +
                       " of the plot location file " + DisplayPath(path_) + "."};
    }
}

Result<PlotLocation> PlotLocationReader::ReadRecord() {
    const auto where = [&] {
        return "Plot location file " + DisplayPath(path_) + ", record " + std::to_string(record_number_) + ": ";
    };
    double values[3] = {0, 0, 0};
    const char* names[3] = {"plot number", "X", "Y"};
    for (int i = 0; i < 3; ++i) {
        // Items taken before a failure stay consumed, so reading cannot resume at the record's
        // start. A last record of two items ends with "the file ends before the Y."
        auto item = items_.NextItem();
        if (!item) {
            return Failure{where() + "the file ends before the " + names[i] + "."};
        }
        auto number = ParseNumber(*item);
        if (!number) {
            return Failure{where() + "the " + names[i] + " " + QuotedMessageItem(*item) + " is not a number."};
        }
        values[i] = *number;
    }
    return PlotLocation{values[0], values[1], values[2]};
}

}  // namespace kuvo3
