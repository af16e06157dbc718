#include "import/pulse_assembly.h"

#include <algorithm>
#include <bitset>
#include <compare>
#include <cmath>
#include <utility>

#include "common/rounding.h"

namespace kuvo3::import {
namespace {

bool SamePulse(const Echo& a, const Echo& b) {
    return a.gps_time == b.gps_time && a.point_source_id == b.point_source_id && a.scanner_channel == b.scanner_channel;
}

// Echoes of one pulse next to each other, in file order.
constexpr auto kPulseOrder = [](const Echo& a, const Echo& b) {
    if (a.point_source_id != b.point_source_id) return a.point_source_id < b.point_source_id;
    if (a.scanner_channel != b.scanner_channel) return a.scanner_channel < b.scanner_channel;
    // A total order, so that a NaN time (a damaged record) cannot upset the sort.
    if (const auto time = std::strong_order(a.gps_time, b.gps_time); time != 0) return time < 0;
    return a.order < b.order;
};

constexpr auto kFileOrder = [](const auto& a, const auto& b) { return a.first < b.first; };

}  // namespace

std::vector<PulseEchoes> AssemblePulseEchoes(std::vector<Echo>& echoes, PulseDrops& drops) {
    // Files written in time order of one flight line need no sorting.
    if (!std::is_sorted(echoes.begin(), echoes.end(), kPulseOrder)) std::sort(echoes.begin(), echoes.end(), kPulseOrder);
    std::vector<std::pair<std::uint32_t, PulseEchoes>> pulses;
    for (std::size_t begin = 0; begin < echoes.size();) {
        std::size_t end = begin + 1;
        while (end < echoes.size() && SamePulse(echoes[begin], echoes[end])) ++end;
        const std::uint8_t returns = echoes[begin].number_of_returns;
        std::bitset<16> seen;
        bool consistent = returns >= 1;
        const Echo* first = nullptr;
        const Echo* last = nullptr;
        for (std::size_t i = begin; i < end && consistent; ++i) {
            const Echo& e = echoes[i];
            if (e.number_of_returns != returns || e.return_number < 1 || e.return_number > returns ||
                seen.test(e.return_number)) {
                consistent = false;
                break;
            }
            seen.set(e.return_number);
            if (e.return_number == 1) first = &e;
            if (e.return_number == returns) last = &e;
        }
        if (!consistent) ++drops.inconsistent;
        else if (first == nullptr) ++drops.missing_first;
        else if (last == nullptr) ++drops.missing_last;
        else {
            pulses.emplace_back(first->order, PulseEchoes{first->x, first->y, first->z, last->x, last->y, last->z});
        }
        begin = end;
    }
    if (!std::is_sorted(pulses.begin(), pulses.end(), kFileOrder)) std::sort(pulses.begin(), pulses.end(), kFileOrder);
    std::vector<PulseEchoes> out;
    out.reserve(pulses.size());
    for (const auto& [order, pulse] : pulses) out.push_back(pulse);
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
    p.last_range = ToSingle(std::sqrt(dx * dx + dy * dy + dz * dz));
    return p;
}

std::vector<RawPulse> AssemblePulses(std::vector<Echo>& echoes, double sensor_height, PulseDrops& drops) {
    std::vector<RawPulse> out;
    for (const PulseEchoes& pulse : AssemblePulseEchoes(echoes, drops)) out.push_back(PulseRecord(pulse, sensor_height));
    return out;
}

}  // namespace kuvo3::import
