/*
 * Keeps a map's pixels in a scratch file so that blocks can arrive in any order and leave as whole
 * rows. Create gives the file its full size, Write puts each row of a block at an offset computed
 * from its row and column, and ReadRows fetches a contiguous band. All layers of a pixel lie side
 * by side. Reads and writes carry their own offsets, so no file position is shared between calls.
 */
#include "maps/pixel_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/system_paths.h"

namespace kuvo3 {
namespace {

Failure StoreFailure(const std::string& what, const std::filesystem::path& path, int error) {
    return Failure{"Cannot " + what + " the map's scratch file " + DisplayPath(path) + ": " + std::strerror(error) + "."};
}

}  // namespace

PixelStore::PixelStore(std::filesystem::path path, int fd, std::int32_t columns, std::int32_t layers)
    : path_(std::move(path)), fd_(std::make_unique<FileDescriptor>(fd)), columns_(columns), layers_(layers) {}

// Moving a store leaves fd_ null in the source, so the file is removed by the object that now
// holds it and not by the emptied one. A failed removal is ignored, as a destructor has no way to
// return it.
PixelStore::~PixelStore() {
    if (fd_ != nullptr) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

Result<PixelStore> PixelStore::Create(const std::filesystem::path& path, std::int32_t columns, std::int32_t rows,
                                      std::int32_t layers) {
    // O_TRUNC drops the content of a file left at this path.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return StoreFailure("create", path, errno);
    // The store owns the file from here on, so a failure to size it also removes it.
    PixelStore store(path, fd, columns, layers);
    // The cast comes first so that the whole product is computed in off_t and not in 32 bits.
    // Places never written read back as zeros.
    const auto bytes = static_cast<off_t>(columns) * rows * layers * static_cast<off_t>(sizeof(float));
    if (::ftruncate(fd, bytes) != 0) return StoreFailure("size", path, errno);
    return store;
}

std::optional<Failure> PixelStore::Write(std::int32_t first_row, std::int32_t count_rows, std::int32_t first_column,
                                         std::int32_t count_columns, const std::vector<float>& values) {
    const std::size_t row_floats = static_cast<std::size_t>(count_columns) * static_cast<std::size_t>(layers_);
    for (std::int32_t r = 0; r < count_rows; ++r) {
        const auto* from = reinterpret_cast<const char*>(values.data() + static_cast<std::size_t>(r) * row_floats);
        std::size_t left = row_floats * sizeof(float);
        // With 100 columns and 6 layers, the pixel at row 2, column 10 starts at (2 * 100 + 10) *
        // 6 * 4 = 5040 bytes. A block narrower than the map needs one such offset per row, as its
        // rows are not adjacent in the file.
        off_t at = ((static_cast<off_t>(first_row) + r) * columns_ + first_column) * layers_ *
                   static_cast<off_t>(sizeof(float));
        while (left > 0) {
            const ssize_t written = ::pwrite(fd_->get(), from, left, at);
            if (written < 0 && errno == EINTR) continue;
            // A write of 0 bytes sets no errno, so it is reported as a full disk; a partial write
            // carries on with the rest.
            if (written <= 0) return StoreFailure("write", path_, written < 0 ? errno : ENOSPC);
            from += written;
            left -= static_cast<std::size_t>(written);
            at += written;
        }
    }
    return std::nullopt;
}

Result<std::vector<float>> PixelStore::ReadRows(std::int32_t first_row, std::int32_t count_rows) const {
    std::vector<float> values(static_cast<std::size_t>(count_rows) * static_cast<std::size_t>(columns_) *
                              static_cast<std::size_t>(layers_));
    const std::size_t bytes = values.size() * sizeof(float);
    const off_t at = static_cast<off_t>(first_row) * columns_ * layers_ * static_cast<off_t>(sizeof(float));
    const std::ptrdiff_t got = ReadFully(fd_->get(), reinterpret_cast<unsigned char*>(values.data()), bytes, at);
    // The file has its full size from Create, so fewer bytes than asked for are a failure,
    // reported as EIO.
    if (got < 0 || static_cast<std::size_t>(got) != bytes) return StoreFailure("read", path_, got < 0 ? errno : EIO);
    return values;
}

}  // namespace kuvo3
