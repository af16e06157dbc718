#pragma once

#include <bit>
#include <bitset>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "import/las_point.h"
#include "pulses/raw_pulse.h"

namespace kuvo3::import {

// One echo as the import keeps it: map coordinates and what tells its pulse apart.
struct Echo {
    double x = 0;
    double y = 0;
    double z = 0;
    double gps_time = 0;
    std::uint64_t order = 0;  // position in its file
    std::uint16_t point_source_id = 0;
    std::uint8_t scanner_channel = 0;
    std::uint8_t return_number = 0;
    std::uint8_t number_of_returns = 0;
};

// Why pulses were left out.
struct PulseDrops {
    std::uint64_t missing_first = 0;   // no return 1
    std::uint64_t missing_last = 0;    // no return numbered like the number of returns
    std::uint64_t inconsistent = 0;    // echoes disagree on the number of returns, a number
                                       // repeats, or one lies outside 1..number of returns
    std::uint64_t outside_grid = 0;    // first echo outside the tile grid
    // Kept, not dropped, under IncompletePulses::kKeep (a pulse may count in both).
    std::uint64_t kept_missing_first = 0;
    std::uint64_t kept_missing_last = 0;
};

// What becomes of a pulse missing its first or last return.
enum class IncompletePulses {
    kDrop,  // dropped and counted
    kKeep,  // kept: its first echo is the lowest-numbered return present, its last the highest
};

// The first and last echo of one complete pulse, in map coordinates. Its record's
// distance values depend on the nominal sensor, known only once every point is read.
struct PulseEchoes {
    double first_x = 0;
    double first_y = 0;
    double first_z = 0;
    double last_x = 0;
    double last_y = 0;
    double last_z = 0;
};

// The IEEE total order of doubles (std::strong_order) as an integer: -NaN < -inf < ... <
// -0 < +0 < ... < +inf < +NaN, so that a NaN time (a damaged record) cannot upset a sort.
inline std::int64_t TotalOrderKey(double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// The order that puts the echoes of each pulse next to each other (point source ID,
// scanner channel, GPS time), in file order among themselves: a total order. Defined here
// so that the sorts and merges inline it.
struct PulseOrderLess {
    bool operator()(const Echo& a, const Echo& b) const {
        const std::uint32_t line_a = (std::uint32_t{a.point_source_id} << 8U) | a.scanner_channel;
        const std::uint32_t line_b = (std::uint32_t{b.point_source_id} << 8U) | b.scanner_channel;
        if (line_a != line_b) return line_a < line_b;
        const std::int64_t time_a = TotalOrderKey(a.gps_time);
        const std::int64_t time_b = TotalOrderKey(b.gps_time);
        if (time_a != time_b) return time_a < time_b;
        return a.order < b.order;
    }
};

// A pulse with the file position of its first echo.
struct OrderedPulse {
    std::uint64_t order = 0;
    PulseEchoes pulse;
};

struct FileOrderLess {
    bool operator()(const OrderedPulse& a, const OrderedPulse& b) const { return a.order < b.order; }
};

// The echoes of one pulse taken one at a time: what makes it complete or why it is not.
class PulseGroup {
public:
    explicit PulseGroup(IncompletePulses incomplete = IncompletePulses::kDrop) : incomplete_(incomplete) {}

    bool empty() const { return empty_; }

    // True when `e` belongs to the pulse of the echoes taken so far (same GPS time, point
    // source ID and scanner channel).
    bool Takes(const Echo& e) const {
        return e.gps_time == time_ && e.point_source_id == source_ && e.scanner_channel == channel_;
    }

    // Takes `e` into the pulse, or, when it starts another pulse, finishes this one
    // (returning what Finish returns) and starts the next with `e`.
    std::optional<OrderedPulse> Take(const Echo& e, PulseDrops& drops);

    // The pulse with the file position of its first echo, or nothing with the reason
    // counted in `drops`. The group is empty afterwards.
    std::optional<OrderedPulse> Finish(PulseDrops& drops);

private:
    void Start(const Echo& e);
    void Add(const Echo& e);

    // What a pulse keeps of an echo.
    struct Kept {
        double x = 0;
        double y = 0;
        double z = 0;
        std::uint64_t order = 0;
    };

    IncompletePulses incomplete_;
    bool empty_ = true;
    bool consistent_ = true;
    std::uint8_t channel_ = 0;
    std::uint8_t returns_ = 0;
    std::uint16_t source_ = 0;
    std::uint8_t lowest_return_ = 0;   // 0: none yet
    std::uint8_t highest_return_ = 0;
    std::bitset<16> seen_;
    double time_ = 0;
    // The lowest-numbered return present (return 1 when there) and the highest (the last
    // return when there).
    Kept lowest_;
    Kept highest_;
};

// Assembles the pulses of one file from its echoes given in file order, without holding
// them, for the usual file: the echoes of each pulse next to each other and, per point
// source and scanner channel, the pulses in time order. Gives the same pulses in the same
// order as AssemblePulseEchoes. Add and Finish return false as soon as the file shows
// another order; the pulses given so far must then be taken back and the file assembled
// by sorting.
class FileOrderAssembly {
public:
    explicit FileOrderAssembly(IncompletePulses incomplete = IncompletePulses::kDrop) : group_(incomplete) {}

    template <class Emit>
    bool Add(const Echo& e, PulseDrops& drops, Emit emit) {
        if ((group_.empty() || !group_.Takes(e)) && !InTimeOrder(e)) return false;
        if (auto pulse = group_.Take(e, drops)) emit(pulse->pulse);
        return true;
    }

    template <class Emit>
    void Finish(PulseDrops& drops, Emit emit) {
        if (!group_.empty()) {
            if (auto pulse = group_.Finish(drops)) emit(pulse->pulse);
        }
    }

private:
    // True when `e`, starting a pulse, comes after every earlier pulse of its source and
    // channel; records its time.
    bool InTimeOrder(const Echo& e);

    // The sources and channels followed at most; a file with more is sorted.
    static constexpr std::size_t kMostLines = 65536;

    PulseGroup group_;
    std::unordered_map<std::uint32_t, std::int64_t> last_time_;  // as TotalOrderKey
};

// Groups the echoes of one file into pulses (same GPS time, point source ID and scanner
// channel) and keeps each complete pulse's first echo (return 1) and last echo (the return
// numbered like the number of returns; a single return is both). Pulses come out in the
// file order of their first echoes; incomplete ones are counted in `drops`. Reorders `echoes`.
std::vector<PulseEchoes> AssemblePulseEchoes(std::vector<Echo>& echoes, PulseDrops& drops,
                                             IncompletePulses incomplete = IncompletePulses::kDrop);

// A pulse's record: elevations rounded to single precision, and as distance values the
// distances from a nominal sensor at `sensor_height` straight above the first echo,
// rounded alike.
RawPulse PulseRecord(const PulseEchoes& pulse, double sensor_height);

// AssemblePulseEchoes, each pulse made a record with PulseRecord.
std::vector<RawPulse> AssemblePulses(std::vector<Echo>& echoes, double sensor_height, PulseDrops& drops,
                                     IncompletePulses incomplete = IncompletePulses::kDrop);

}  // namespace kuvo3::import
