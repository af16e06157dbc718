// The import's point path on a fuzzed LAS file: header, LASzip description (for a file
// marked compressed, which is not decoded here), records, pulse assembly and tile filing
// into an in-memory tile store whose tile bytes are made but never written; and the same
// file through the import's streaming path with budgets small enough to spill, which must
// file the very same pulses.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "import/file_pulses.h"
#include "import/laz_layout.h"
#include "import/point_file.h"
#include "import/pulse_assembly.h"
#include "import/tile_grid_extent.h"
#include "import/tile_store.h"
#include "common/system_paths.h"
#include "pulses/tile_file.h"

namespace {

using kuvo3::fuzz::Check;

// A refusal is one plain line of a bounded length that names the file.
void CheckRefusal(const std::string& message) {
    kuvo3::fuzz::CheckOneLine(message, "a refusal is not one plain line");
    Check(message.size() <= kuvo3::fuzz::kLongestMessage, "a refusal is too long", message);
    Check(message.find("in.las") != std::string::npos, "a refusal does not name the file", message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuvo3::import;
    static const kuvo3::fuzz::FuzzFolder folder;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the input's bytes.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // A file marked compressed has its LASzip description read, then is read as LAS: the
    // decoder is another program, not fuzzed here.
    const bool marked_compressed = bytes.size() > 104 && (static_cast<unsigned char>(bytes[104]) & 0xC0U) != 0;
    const auto path = folder.Write("in.las", bytes);
    if (marked_compressed) {
        auto file = OpenPointFile(path);
        if (!file) {
            CheckRefusal(file.error());
        } else {
            Check(file->header.compressed, "a LAZ file read as LAS");
            const auto count = CheckPointCount(*file);
            if (!count) CheckRefusal(count.error());
        }
        bytes[104] = static_cast<char>(static_cast<unsigned char>(bytes[104]) & 0x3FU);
        folder.Write("in.las", bytes);
    }
    auto file = OpenPointFile(path);
    if (!file) {
        CheckRefusal(file.error());
        return 0;
    }
    const auto count = CheckPointCount(*file);
    if (!count) {
        CheckRefusal(count.error());
        return 0;
    }
    // The refusal of a file that lies outside the grid, as the import gives it.
    const LasHeader& h = file->header;
    const MapTransform shift = MapTransform::Shift(0, 0);
    const Extent extent = TransformExtent(Extent{h.min[0], h.min[1], h.max[0], h.max[1]}, shift);
    if (!TouchesTileGrid(extent)) CheckRefusal(OutsideGridMessage(kuvo3::DisplayPath(path), extent, shift));
    Check(ExpectedPoints(*file) <= size, "room made for more points than the file has bytes");
    std::vector<Echo> echoes;
    echoes.reserve(ExpectedPoints(*file));
    double highest = -std::numeric_limits<double>::infinity();
    std::uint64_t order = 0;
    std::vector<double> xs;
    std::vector<double> ys;
    const auto read = ReadPoints(*file, [&](std::span<const LasPoint> points) {
        xs.clear();
        ys.clear();
        for (const LasPoint& p : points) {
            Check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "a coordinate is not finite");
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        shift.Apply(xs, ys);  // as the import does
        for (std::size_t i = 0; i < points.size(); ++i) {
            const LasPoint& p = points[i];
            highest = std::max(highest, p.z);
            echoes.push_back(Echo{xs[i], ys[i], p.z, p.gps_time, order++, p.point_source_id, p.scanner_channel,
                                  p.return_number, p.number_of_returns});
        }
        return true;
    });
    if (!read) {
        CheckRefusal(read.error());
        return 0;
    }
    Check(*read == file->header.point_count && echoes.size() == *read, "the points read differ from the count");
    PulseDrops drops;
    const IncompletePulses incomplete = size % 3 == 0 ? IncompletePulses::kKeep : IncompletePulses::kDrop;
    const std::vector<PulseEchoes> pulses = AssemblePulseEchoes(echoes, drops, incomplete);
    Check(pulses.size() + drops.missing_first + drops.missing_last + drops.inconsistent <= echoes.size(),
          "more pulses than echoes");
    TileStore store;
    std::size_t filed = 0;
    for (const PulseEchoes& p : pulses) filed += store.Add(p) ? 1 : 0;
    Check(store.pulse_count() == filed, "the tile store lost a pulse");

    // The import's own path, with budgets so small that pulses and echoes go to the scratch
    // file, must file the same pulses in the same order.
    ScratchSpace scratch(folder.path());
    TileStore streamed(64 * sizeof(PulseEchoes), &scratch);
    PulseTally tally;
    const FileReading how{64 * sizeof(Echo), size % 2 == 0, incomplete};
    const auto filed_again = FilePulses(*file, shift, streamed, scratch, how, tally, nullptr);
    Check(filed_again.ok(), "the streaming import failed where reading did not", filed_again.ok() ? "" : filed_again.error());
    Check(tally.points_read == *read && tally.highest == highest, "the streaming import read other points");
    Check(tally.drops.missing_first == drops.missing_first && tally.drops.missing_last == drops.missing_last &&
              tally.drops.inconsistent == drops.inconsistent && tally.drops.outside_grid == pulses.size() - filed &&
              tally.drops.kept_missing_first == drops.kept_missing_first &&
              tally.drops.kept_missing_last == drops.kept_missing_last,
          "the streaming import counts other drops");
    Check(streamed.Counts() == store.Counts(), "the streaming import filed other tiles");

    const double sensor = highest + 1000.0;
    std::vector<kuvo3::RawPulse> records;
    std::vector<PulseEchoes> held;
    std::vector<PulseEchoes> spilled;
    for (const auto& [key, tile_count] : store.Counts()) {
        Check(tile_count > 0, "an empty tile was filed");
        held.clear();
        spilled.clear();
        Check(store.ForEachBlock(key, [&](std::span<const PulseEchoes> b) { held.insert(held.end(), b.begin(), b.end()); }).ok(),
              "a held tile cannot be read");
        const auto back = streamed.ForEachBlock(key, [&](std::span<const PulseEchoes> b) { spilled.insert(spilled.end(), b.begin(), b.end()); });
        Check(back.ok(), "a tile cannot be read back from the scratch file");
        Check(held.size() == tile_count && spilled.size() == tile_count &&
                  std::equal(held.begin(), held.end(), spilled.begin(), [](const PulseEchoes& a, const PulseEchoes& b) {
                      return std::memcmp(&a, &b, sizeof a) == 0;
                  }),
              "the streaming import filed other pulses or another order");
        const auto name = kuvo3::TileName(held.front().first_x, held.front().first_y);
        Check(name.has_value(), "a tile outside the grid was filed");
        records.clear();
        for (const PulseEchoes& p : held) {
            Check(kuvo3::TileName(p.first_x, p.first_y) == name, "a pulse filed under another tile");
            records.push_back(PulseRecord(p, sensor));
            Check(records.back().first_range >= 0.0f, "a first echo lies above the nominal sensor");
        }
        const std::string tile_bytes = TileFileBytes(records);
        Check(tile_bytes.size() == 4 + 100 * records.size(), "a tile's bytes have the wrong length");
    }
    return 0;
}
