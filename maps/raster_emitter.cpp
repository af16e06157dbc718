/*
 * Turns the pixels of a map run into one GeoTIFF per layer plus one of quality flags. Create opens
 * the files, Emit takes each job's pixels, and Finish completes the files once all jobs are in.
 * Layer values go straight to the GeoTIFFs or, for a part in blocks, through a scratch store that
 * Finish copies. Flags take the scratch route in both cases, because the few-pulses flag needs the
 * median of all pulses. Both routes end in WriteLayerRows, which also builds the summary.
 */
#include "maps/raster_emitter.h"

#include <algorithm>
#include <string>

namespace kuvo3 {
namespace {

// Bands of rows copied at a time from the scratch files.
constexpr std::int32_t kRowsAtATime = 64;

}  // namespace

Result<RasterEmitter> RasterEmitter::Create(const std::filesystem::path& staging, const MapGrid& part,
                                            const MapFrame& frame, const std::vector<MapLayer>& layers,
                                            bool in_blocks) {
    // The summary starts with one empty entry per layer, which WriteLayerRows indexes by layer.
    RasterEmitter emitter(part, layers.size());
    const std::optional<std::string>& crs = frame.crs;
    // In GDAL's order: west edge, cell width, 0, north edge, 0, negative cell height, as rows run
    // southwards. With west 1000, dx 100 and cell 16, column 2 starts at 1000 - 100 + 32 = 932.
    const GeoTransform transform{part.west - frame.dx, part.cell, 0.0, part.north - frame.dy, 0.0, -part.cell};
    for (const MapLayer& layer : layers) {
        const std::filesystem::path path = staging / (std::string(layer.name) + ".tif");
        auto dataset = GdalDataset::CreateFloat32GeoTiff(path, part.columns, part.rows, transform, crs);
        if (!dataset) return Failure{dataset.error()};
        emitter.datasets_.push_back(std::move(*dataset));
    }
    auto quality = GdalDataset::CreateFlagsGeoTiff(staging / (std::string(kQualityLayer.name) + ".tif"), part.columns,
                                                   part.rows, transform, crs);
    if (!quality) return Failure{quality.error()};
    emitter.quality_file_.emplace(std::move(*quality));
    if (in_blocks) {
        auto store = PixelStore::Create(staging / ".pixels", part.columns, part.rows,
                                        static_cast<std::int32_t>(layers.size()));
        if (!store) return Failure{store.error()};
        emitter.store_.emplace(std::move(*store));
    }
    // Made with or without blocks, one float per pixel.
    auto flags = PixelStore::Create(staging / ".quality", part.columns, part.rows, 1);
    if (!flags) return Failure{flags.error()};
    emitter.flags_.emplace(std::move(*flags));
    return emitter;
}

// The pixels must fill the job's rectangle row by row, as their places in the files follow from
// their index alone.
std::optional<Failure> RasterEmitter::Emit(const MapRowJob& job, std::span<const PixelValues> pixels) {
    const std::size_t count = pixels.size();
    if (count == 0) return std::nullopt;
    const std::int32_t rows = job.rows();
    std::vector<float> flags(count);
    for (std::size_t i = 0; i < count; ++i) {
        flags[i] = pixels[i].quality;
        // Collected while the jobs come in, so that the median is ready when Finish begins.
        pulse_median_.Add(pixels[i].pulses);
    }
    if (auto failure = flags_->Write(job.first_row, rows, job.first_column, job.columns, flags)) return failure;

    if (store_) {
        std::vector<float> values(count * layers_);
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t layer = 0; layer < layers_; ++layer) {
                // Values are interleaved as PixelStore expects: with 6 layers, layer 1 of pixel 2
                // is at 2 * 6 + 1 = 13.
                values[i * layers_ + layer] = static_cast<float>(LayerValue(pixels[i], layer));
            }
        }
        return store_->Write(job.first_row, rows, job.first_column, job.columns, values);
    }
    // Without a store the job must span every column of the part, because WriteLayerRows is given
    // rows but no column range. The one buffer is refilled for each layer.
    std::vector<float> values(count);
    for (std::size_t layer = 0; layer < layers_; ++layer) {
        for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<float>(LayerValue(pixels[i], layer));
        if (auto failure = WriteLayerRows(layer, job.first_row, rows, values)) return failure;
    }
    return std::nullopt;
}

// Writes whole rows of one layer and adds them to the summary, in row order.
std::optional<Failure> RasterEmitter::WriteLayerRows(std::size_t layer, std::int32_t first_row, std::int32_t rows,
                                                     const std::vector<float>& values) {
    // Adding here and not in Emit keeps the sums in row order for a part in blocks too, whatever
    // order its blocks came in.
    for (const float v : values) summary_[layer].Add(v);
    return datasets_[layer].WriteRows(first_row, rows, values.data());
}

// The order matters: WriteQuality reads the pulses back from a layer's GeoTIFF, so the stored
// pixels must be copied there first, and overviews are built from finished pixels. Call it once,
// after the last Emit, since the scratch stores are gone afterwards.
std::optional<Failure> RasterEmitter::Finish() {
    if (store_) {
        if (auto failure = CopyStoreToFiles()) return failure;
    }
    if (auto failure = WriteQuality()) return failure;
    for (GdalDataset& dataset : datasets_) {
        if (auto failure = dataset.BuildOverviews()) return failure;
        if (auto failure = dataset.Close()) return failure;
    }
    if (auto failure = quality_file_->BuildOverviews()) return failure;
    return quality_file_->Close();
}

// Destroying the stores also removes their scratch files; those already released by Finish are
// simply empty here.
void RasterEmitter::Discard() {
    datasets_.clear();
    quality_file_.reset();
    store_.reset();
    flags_.reset();
}

// The stored pixels into the GeoTIFFs, a band of rows at a time.
std::optional<Failure> RasterEmitter::CopyStoreToFiles() {
    for (std::int32_t row = 0; row < part_.rows; row += kRowsAtATime) {
        // The last band may be shorter: 150 rows are copied as 64, 64 and 22.
        const std::int32_t rows = std::min(kRowsAtATime, part_.rows - row);
        auto stored = store_->ReadRows(row, rows);
        if (!stored) return Failure{stored.error()};
        const std::size_t count = stored->size() / layers_;
        std::vector<float> values(count);
        for (std::size_t layer = 0; layer < layers_; ++layer) {
            for (std::size_t i = 0; i < count; ++i) values[i] = (*stored)[i * layers_ + layer];
            if (auto failure = WriteLayerRows(layer, row, rows, values)) return failure;
        }
    }
    // Removes the scratch file before the overviews are built, freeing its disk space.
    store_.reset();
    return std::nullopt;
}

// The quality flags into their GeoTIFF, with the few-pulses flag now that the median of
// the pulses is known, a band of rows at a time.
std::optional<Failure> RasterEmitter::WriteQuality() {
    const double median = pulse_median_.Median();
    // The datasets follow the order of the layers given to Create, so the pulse counts must stay
    // the sixth layer; moving them means changing this index.
    const GdalDataset& pulses = datasets_[5];
    for (std::int32_t row = 0; row < part_.rows; row += kRowsAtATime) {
        const std::int32_t rows = std::min(kRowsAtATime, part_.rows - row);
        auto flags = flags_->ReadRows(row, rows);
        if (!flags) return Failure{flags.error()};
        auto counts_of_pulses = pulses.ReadRows(row, rows);
        if (!counts_of_pulses) return Failure{counts_of_pulses.error()};
        // The flag counts are filled only here, so quality() is complete only after Finish.
        JudgeFewPulses(*flags, *counts_of_pulses, median, quality_);
        if (auto failure = quality_file_->WriteRows(row, rows, flags->data())) return failure;
    }
    flags_.reset();
    return std::nullopt;
}

}  // namespace kuvo3
