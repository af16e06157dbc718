#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/file_descriptor.h"
#include "common/result.h"

namespace kuvo3 {

// A scratch file holding a map's pixel values, `layers` floats per pixel, row-major over
// `columns` x `rows`: blocks of pixels are written at their places in any order, then read
// back a band of whole rows at a time. It lets a map be computed block by block while its
// GeoTIFFs are still written row after row. The file is removed with the object.
class PixelStore {
public:
    static Result<PixelStore> Create(const std::filesystem::path& path, std::int32_t columns, std::int32_t rows,
                                     std::int32_t layers);
    PixelStore(PixelStore&&) noexcept = default;
    PixelStore& operator=(PixelStore&&) noexcept = default;
    ~PixelStore();

    // Writes `count_rows` rows of `count_columns` pixels (each `layers` floats) whose first
    // pixel is (first_row, first_column).
    std::optional<Failure> Write(std::int32_t first_row, std::int32_t count_rows, std::int32_t first_column,
                                 std::int32_t count_columns, const std::vector<float>& values);

    // Reads `count_rows` whole rows from `first_row` on.
    Result<std::vector<float>> ReadRows(std::int32_t first_row, std::int32_t count_rows) const;

private:
    PixelStore(std::filesystem::path path, int fd, std::int32_t columns, std::int32_t layers);

    std::filesystem::path path_;
    std::unique_ptr<FileDescriptor> fd_;
    std::int32_t columns_ = 0;
    std::int32_t layers_ = 0;
};

}  // namespace kuvo3
