/*
 * Turns the echoes of one file into pulses, each reduced to its first and last echo. Echoes are
 * sorted so that those of a pulse lie together, fed one at a time to a PulseGroup, and the
 * finished pulses are put back in file order before PulseRecord adds the distances. PulseGroup
 * must see a pulse's echoes without a break, as it ends a pulse at the first echo of another.
 * FileOrderAssembly uses the same group without sorting and relies on InTimeOrder to notice files
 * that need it.
 */
#include "import/pulse_assembly.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <bitset>
#include <compare>
#include <cmath>
#include <utility>

#include "common/rounding.h"

namespace kuvo3::import {
namespace {

constexpr PulseOrderLess kPulseOrder;
constexpr FileOrderLess kFileOrder;

}  // namespace


void PulseGroup::Start(const Echo& e) {
    empty_ = false;
    time_ = e.gps_time;
    source_ = e.point_source_id;
    channel_ = e.scanner_channel;
    returns_ = e.number_of_returns;
    // A count of 0 marks the pulse inconsistent at once, and Add then returns without looking at
    // the echo.
    consistent_ = returns_ >= 1;
    seen_.reset();
    lowest_return_ = 0;
    highest_return_ = 0;
    Add(e);
}

void PulseGroup::Add(const Echo& e) {
    // Later echoes of an inconsistent pulse are still taken but ignored, so Finish counts the
    // pulse once.
    if (!consistent_) return;
    if (e.number_of_returns != returns_ || e.return_number < 1 || e.return_number > returns_ ||
        seen_.test(e.return_number)) {
        consistent_ = false;
        return;
    }
    seen_.set(e.return_number);
    const Kept kept{e.x, e.y, e.z, e.order};
    if (lowest_return_ == 0 || e.return_number < lowest_return_) {
        lowest_return_ = e.return_number;
        lowest_ = kept;
    }
    if (e.return_number > highest_return_) {
        highest_return_ = e.return_number;
        highest_ = kept;
    }
}

std::optional<OrderedPulse> PulseGroup::Take(const Echo& e, PulseDrops& drops) {
    if (!empty_ && Takes(e)) {
        Add(e);
        return std::nullopt;
    }
    std::optional<OrderedPulse> done;
    if (!empty_) done = Finish(drops);
    Start(e);
    return done;
}

std::optional<OrderedPulse> PulseGroup::Finish(PulseDrops& drops) {
    empty_ = true;
    if (!consistent_) {
        ++drops.inconsistent;
        return std::nullopt;
    }
    // Return 1 is the lowest number a return can have, the number of returns the highest.
    const bool has_first = lowest_return_ == 1;
    const bool has_last = highest_return_ == returns_;
    if (!has_first || !has_last) {
        if (incomplete_ == IncompletePulses::kDrop) {
            // A dropped pulse counts once: with only return 2 of 3 present it goes to
            // missing_first. When kept, the same pulse counts in both kept fields, and that echo
            // serves as first and last.
            ++(has_first ? drops.missing_last : drops.missing_first);
            return std::nullopt;
        }
        if (!has_first) ++drops.kept_missing_first;
        if (!has_last) ++drops.kept_missing_last;
    }
    return OrderedPulse{lowest_.order,
                        PulseEchoes{lowest_.x, lowest_.y, lowest_.z, highest_.x, highest_.y, highest_.z}};
}

bool FileOrderAssembly::InTimeOrder(const Echo& e) {
    const std::uint32_t line = (std::uint32_t{e.point_source_id} << 8U) | e.scanner_channel;
    // Zeros of either sign are one time, as for telling pulses apart.
    const std::int64_t time = TotalOrderKey(e.gps_time == 0 ? 0.0 : e.gps_time);
    const auto [at, added] = last_time_.try_emplace(line, time);
    if (added) return last_time_.size() <= kMostLines;
    // An equal time belongs to a pulse already finished, which would come out split in two.
    if (time <= at->second) return false;
    at->second = time;
    return true;
}

std::vector<PulseEchoes> AssemblePulseEchoes(std::vector<Echo>& echoes, PulseDrops& drops, IncompletePulses incomplete) {
    // Files written in time order of one flight line need no sorting.
    if (!std::is_sorted(echoes.begin(), echoes.end(), kPulseOrder)) std::sort(echoes.begin(), echoes.end(), kPulseOrder);
    std::vector<OrderedPulse> pulses;
    PulseGroup group(incomplete);
    for (const Echo& e : echoes) {
        if (auto pulse = group.Take(e, drops)) pulses.push_back(*pulse);
    }
    // Take hands out a pulse only when another begins, so the last one has to be finished here.
    if (!group.empty()) {
        if (auto pulse = group.Finish(drops)) pulses.push_back(*pulse);
    }
    if (!std::is_sorted(pulses.begin(), pulses.end(), kFileOrder)) std::sort(pulses.begin(), pulses.end(), kFileOrder);
    std::vector<PulseEchoes> out;
    out.reserve(pulses.size());
    for (const OrderedPulse& p : pulses) out.push_back(p.pulse);
    return out;
}

RawPulse PulseRecord(const PulseEchoes& pulse, double sensor_height) {
    RawPulse p;
    p.first_x = pulse.first_x;
    p.first_y = pulse.first_y;
    p.first_z = ToSingle(pulse.first_z);
    p.first_range = ToSingle(sensor_height - pulse.first_z);
    p.last_x = pulse.last_x;
    p.last_y = pulse.last_y;
    p.last_z = ToSingle(pulse.last_z);
    const double dx = pulse.last_x - pulse.first_x;
    const double dy = pulse.last_y - pulse.first_y;
    const double dz = sensor_height - pulse.last_z;
    // The sensor stands above the first echo, so only the last range can be slanted. With the
    // sensor at 1000, a first echo at 990 and a last echo 3 east and 4 north of it at 988, the
    // ranges are 10 and sqrt(9 + 16 + 144) = 13.
    p.last_range = ToSingle(std::sqrt(dx * dx + dy * dy + dz * dz));
    return p;
}

std::vector<RawPulse> AssemblePulses(std::vector<Echo>& echoes, double sensor_height, PulseDrops& drops,
                                     IncompletePulses incomplete) {
    std::vector<RawPulse> out;
    for (const PulseEchoes& pulse : AssemblePulseEchoes(echoes, drops, incomplete)) out.push_back(PulseRecord(pulse, sensor_height));
    return out;
}

}  // namespace kuvo3::import
