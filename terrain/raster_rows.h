#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <future>

#include "common/worker_pool.h"

namespace kuvo3 {

// The bytes of one raster cell: a little-endian 32-bit float.
inline constexpr std::size_t kRasterCellBytes = 4;

// The grid's cells of one raster row: each 4-byte little-endian float at `bytes` plus the
// elevation offset, formed in double, stored as single. `bytes` may be `cells` itself.
void DecodeRasterRow(const unsigned char* bytes, float* cells, std::size_t count);

// Reads the rows of a terrain raster (`nrows` rows of `ncols` 4-byte cells, one after
// another from the start of the open file `fd`) straight into `cells`, decoded. A regular
// file is read in bands of rows on the pool's workers, ahead of the rows asked for; any
// other file row by row as rows are asked for. Rows are asked for in increasing order.
// Destroying the reader stops the bands not yet begun and waits for the others; the pool
// must outlive it.
class RasterRowReader {
public:
    RasterRowReader(int fd, std::size_t ncols, std::size_t nrows, float* cells, WorkerPool& pool);
    RasterRowReader(const RasterRowReader&) = delete;
    RasterRowReader& operator=(const RasterRowReader&) = delete;
    ~RasterRowReader();

    // Whether row `row` was read whole (and decoded into its cells).
    bool Read(std::size_t row);

private:
    std::size_t ReadBand(std::size_t band);
    void SubmitBands(std::size_t through);

    int fd_;
    std::size_t ncols_;
    std::size_t nrows_;
    float* cells_;
    WorkerPool& pool_;
    bool in_bands_ = false;
    std::size_t band_rows_ = 1;
    std::size_t bands_ = 0;
    std::size_t submitted_ = 0;                     // bands handed to the pool so far
    std::size_t first_pending_ = 0;                 // the band of pending_.front()
    std::deque<std::shared_future<std::size_t>> pending_;  // per band: its rows read whole
    std::size_t current_band_ = static_cast<std::size_t>(-1);
    std::size_t current_whole_ = 0;
    std::size_t sequential_next_ = 0;               // row by row: the next row the file holds
    std::atomic<bool> stopping_{false};
};

}  // namespace kuvo3
