#include "import/file_pulses.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "import/external_sort.h"

namespace kuvo3::import {
namespace {

// Pulses filed between two checks of the store's budget.
constexpr std::uint64_t kSpillCheckPulses = 65536;
// The pieces kept echoes are sorted in while they are read.
constexpr std::size_t kPresortEchoes = 65536;

// Reads `file`'s points in map coordinates and hands each as an echo to `take`, which
// returns false to stop the read; `after_batch` runs after each batch, false to stop.
template <class Take, class AfterBatch>
Result<std::uint64_t> ReadEchoes(const PointFile& file, const MapTransform& transform, PulseTally& tally, Take take,
                                 AfterBatch after_batch, const std::function<void(std::uint64_t)>& position) {
    std::vector<double> x;
    std::vector<double> y;
    std::uint64_t order = 0;
    return ReadPoints(file, [&](std::span<const LasPoint> points) {
        MapCoordinates(points, transform, x, y);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const LasPoint& p = points[i];
            tally.highest = std::max(tally.highest, p.z);
            if (!take(Echo{x[i], y[i], p.z, p.gps_time, order, p.point_source_id, p.scanner_channel, p.return_number,
                           p.number_of_returns})) {
                return false;
            }
            ++order;
        }
        if (position) position(order);
        return after_batch();
    });
}

}  // namespace

Result<bool> FilePulses(const PointFile& file, const MapTransform& transform, TileStore& store, ScratchSpace& scratch,
                        const FileReading& how, PulseTally& tally, const std::function<void(std::uint64_t)>& position) {
    const std::size_t sort_budget = how.sort_budget;
    const TileStore::Mark mark = store.Marked();
    const PulseDrops drops_before = tally.drops;
    std::optional<std::string> failed;
    const auto file_pulse = [&](const PulseEchoes& pulse) {
        if (!store.Add(pulse)) ++tally.drops.outside_grid;
    };
    const auto spill = [&] {
        const auto done = store.SpillIfOver();
        if (!done) failed = done.error();
        return done.ok();
    };

    // While the file keeps its order, its echoes may also be kept as long as they fit, so
    // that a file found out of order is sorted without reading it again.
    FileOrderAssembly assembly(how.incomplete);
    ExternalSort<Echo, PulseOrderLess> echoes(sort_budget / 2, scratch);
    // The pulses of a file out of order, to be put back in file order.
    ExternalSort<OrderedPulse, FileOrderLess> pulses(sort_budget / 2, scratch);
    // Their memory and the tiles' made ready while the rest of the file is read, on a
    // thread of its own (fresh memory is slow to come from the system, and the reading
    // thread waits for the file or its decoder most of the time). Joined before what it
    // makes ready is used, or gone.
    TileStore::ReadyBlocks ready;
    std::jthread preparing;
    const auto prepare = [&] {
        const std::size_t expected = ExpectedPoints(file);
        try {
            preparing = std::jthread([&pulses, &ready, expected, tile_budget = store.budget()] {
                pulses.Prepare(expected);
                ready = TileStore::PrepareBlocks(expected, tile_budget);
            });
        } catch (const std::system_error&) {
            // No thread to spare: the memory comes as it is used.
        }
    };
    bool in_order = true;
    bool kept = how.keep_echoes;  // every echo read so far is in `echoes`
    const auto read = ReadEchoes(
        file, transform, tally,
        [&](const Echo& e) {
            if (in_order && kept && echoes.WouldSpill()) {
                kept = false;
                echoes.Clear();
            }
            if (kept && !echoes.Add(e)) return false;
            if (in_order) {
                in_order = assembly.Add(e, tally.drops, file_pulse);
                if (!in_order && !kept) return false;  // to be read again
                // Kept echoes to be sorted are sorted in pieces while the decoder makes
                // the next ones; a file that keeps its order costs no sorting.
                if (!in_order) {
                    echoes.PresortIn(kPresortEchoes);
                    prepare();
                }
            }
            return true;
        },
        spill, position);
    if (preparing.joinable()) preparing.join();
    if (!read) return Failure{read.error()};
    if (failed) return Failure{*failed};
    if (!echoes.ok()) return Failure{echoes.error()};
    if (in_order) {
        echoes.Clear();
        assembly.Finish(tally.drops, file_pulse);
        tally.points_read += *read;
        return true;
    }

    // Another order: what was filed from this file is taken back, and its echoes sorted.
    store.Rollback(mark);
    store.Adopt(std::move(ready));
    tally.drops = drops_before;
    std::uint64_t points = *read;
    ExternalSort<Echo, PulseOrderLess>* sorted = &echoes;
    std::optional<ExternalSort<Echo, PulseOrderLess>> all;
    if (!kept) {
        all.emplace(sort_budget / 2, scratch);
        const auto again = ReadEchoes(
            file, transform, tally, [&](const Echo& e) { return all->Add(e); }, [] { return true; }, position);
        if (!again) return Failure{again.error()};
        if (!all->ok()) return Failure{all->error()};
        sorted = &*all;
        points = *again;
    }

    PulseGroup group(how.incomplete);
    const auto sort_pulse = [&](const std::optional<OrderedPulse>& pulse) {
        if (pulse) pulses.Add(*pulse);
    };
    const auto grouped = sorted->ForEach([&](const Echo& e) { sort_pulse(group.Take(e, tally.drops)); });
    if (!grouped) return Failure{grouped.error()};
    if (!group.empty()) sort_pulse(group.Finish(tally.drops));
    if (!pulses.ok()) return Failure{pulses.error()};

    std::uint64_t since_check = 0;
    const auto filed = pulses.ForEach([&](const OrderedPulse& p) {
        if (failed) return;
        file_pulse(p.pulse);
        if (++since_check == kSpillCheckPulses) {
            since_check = 0;
            spill();
        }
    });
    if (!filed) return Failure{filed.error()};
    if (failed) return Failure{*failed};
    tally.points_read += points;
    return true;
}

}  // namespace kuvo3::import
