#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "common/result.h"
#include "import/las_header.h"
#include "import/las_point.h"

namespace kuvo3::import {

// A LAS or LAZ file with its header read.
struct PointFile {
    std::filesystem::path path;
    LasHeader header;
};

// Opens `path` and reads its header; a failure names the file.
Result<PointFile> OpenPointFile(const std::filesystem::path& path);

// The LAZ decoder script this program runs (see FindLazDecoder in laz_decoder_path.h);
// when none is there, the source tree's (or $KUVO3_LAZCAT's) for messages.
std::filesystem::path LazDecoderScript();

// Hands every point of `file`, in file order, to `sink` in batches. LAS records are read
// from the file; LAZ records come decompressed from the decoder script (run by node)
// through a pipe, and both go through the same record parser. Returns the number of
// points read; a failure (short file, decoder missing or stopped) names the file.
using PointBatchSink = std::function<void(std::span<const LasPoint>)>;
Result<std::uint64_t> ReadPoints(const PointFile& file, const PointBatchSink& sink);

}  // namespace kuvo3::import
