#include "terrain/raster_rows.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "common/file_descriptor.h"
#include "common/little_endian.h"
#include "common/rounding.h"
#include "terrain/zmodel.h"

namespace kuvo3 {
namespace {

// Rows read at a time by one job: about 256 KB, so that a band is decoded while the
// kernel's copy of it is still in the core's cache.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;
// How many bands the readers may run ahead of the row asked for.
constexpr std::size_t kBandsAhead = 64;

}  // namespace

void DecodeRasterRow(const unsigned char* bytes, float* cells, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j) {
        // All four bytes are read before the cell (maybe at the same place) is written.
        const std::uint32_t bits = ReadLittleEndian<std::uint32_t>(bytes + kRasterCellBytes * j);
        cells[j] = ToSingle(static_cast<double>(std::bit_cast<float>(bits)) + kElevationOffset);
    }
}

RasterRowReader::RasterRowReader(int fd, std::size_t ncols, std::size_t nrows, float* cells, WorkerPool& pool)
    : fd_(fd), ncols_(ncols), nrows_(nrows), cells_(cells), pool_(pool) {
    struct stat status {};
    in_bands_ = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const std::size_t row_bytes = kRasterCellBytes * ncols_;
    band_rows_ = std::max<std::size_t>(1, kBandBytes / std::max<std::size_t>(row_bytes, 1));
    bands_ = (nrows_ + band_rows_ - 1) / band_rows_;
}

RasterRowReader::~RasterRowReader() {
    stopping_ = true;
    for (const auto& band : pending_) band.wait();
}

std::size_t RasterRowReader::ReadBand(std::size_t band) {
    if (stopping_) return 0;
    const std::size_t first = band * band_rows_;
    const std::size_t rows = std::min(band_rows_, nrows_ - first);
    const std::size_t row_bytes = kRasterCellBytes * ncols_;
    float* cells = cells_ + first * ncols_;
    // The file's bytes land in the cells themselves and are decoded where they lie.
    auto* bytes = reinterpret_cast<unsigned char*>(cells);  // NOLINT: the cells' own bytes
    const std::ptrdiff_t got = ReadFully(fd_, bytes, rows * row_bytes, static_cast<off_t>(first * row_bytes));
    // A read error ends the band where it struck: the rows before it were read whole.
    const std::size_t whole = got < 0 ? 0 : static_cast<std::size_t>(got) / row_bytes;
    DecodeRasterRow(bytes, cells, whole * ncols_);
    return whole;
}

void RasterRowReader::SubmitBands(std::size_t through) {
    const std::size_t last = std::min(bands_, through + 1);
    while (submitted_ < last) {
        const std::size_t band = submitted_++;
        pending_.push_back(pool_.Submit([this, band] { return ReadBand(band); }));
    }
}

bool RasterRowReader::Read(std::size_t row) {
    if (row >= nrows_) return false;
    const std::size_t row_bytes = kRasterCellBytes * ncols_;
    if (!in_bands_) {
        // Row by row from the file position: rows are asked for in order.
        if (row != sequential_next_) return false;
        ++sequential_next_;
        auto* bytes = reinterpret_cast<unsigned char*>(cells_ + row * ncols_);  // NOLINT: the cells' own bytes
        if (ReadFully(fd_, bytes, row_bytes) != static_cast<std::ptrdiff_t>(row_bytes)) return false;
        DecodeRasterRow(bytes, cells_ + row * ncols_, ncols_);
        return true;
    }
    const std::size_t band = row / band_rows_;
    if (band != current_band_) {
        SubmitBands(band + kBandsAhead);
        // Bands before this one are done with: their rows were asked for already.
        while (first_pending_ < band) {
            pending_.front().wait();
            pending_.pop_front();
            ++first_pending_;
        }
        current_whole_ = pending_.front().get();
        current_band_ = band;
    }
    return row - band * band_rows_ < current_whole_;
}

}  // namespace kuvo3
