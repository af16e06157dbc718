#include "pulses/tile_circles.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "pulses/normalize_pulse.h"
#include "pulses/plot_record.h"
#include "pulses/tile_file.h"
#include "pulses/tile_reader.h"
#include "pulses/tile_record.h"

namespace kuvo3 {
namespace {

// An echo's position, read straight from its record.
struct EchoGlance {
    double x;
    double y;
};

EchoGlance GlanceAt(const unsigned char* echo) { return {ReadDouble(echo + kEchoX), ReadDouble(echo + kEchoY)}; }

// Square bins over the circles' reach: each lists the circles whose square of half-side
// kReach meets it, so that an echo is tested only against the circles near it.
class CircleBins {
public:
    explicit CircleBins(std::span<const CircleCentre> circles) {
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (const CircleCentre& c : circles) {
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
            x0 = std::min(x0, c.x - kReach);
            y0 = std::min(y0, c.y - kReach);
            x1 = std::max(x1, c.x + kReach);
            y1 = std::max(y1, c.y + kReach);
        }
        if (!(x0 <= x1 && y0 <= y1)) return;  // no circle with a finite centre
        // Bins of kBin metres, coarser where the circles lie far apart; one bin for all
        // when their spread has no finite size.
        double size = kBin;
        if (!std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) {
            x0 = y0 = -HUGE_VAL;
            everywhere_ = true;
        } else {
            while ((x1 - x0) / size > kMaxBinsPerSide || (y1 - y0) / size > kMaxBinsPerSide) size *= 2;
        }
        x0_ = x0;
        y0_ = y0;
        inverse_ = 1.0 / size;
        columns_ = everywhere_ ? 1 : static_cast<std::int32_t>((x1 - x0) * inverse_) + 1;
        rows_ = everywhere_ ? 1 : static_cast<std::int32_t>((y1 - y0) * inverse_) + 1;
        const auto bins = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
        std::vector<std::vector<std::uint32_t>> lists(bins);
        for (std::size_t k = 0; k < circles.size(); ++k) {
            const CircleCentre& c = circles[k];
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
            if (everywhere_) {
                lists[0].push_back(static_cast<std::uint32_t>(k));
                continue;
            }
            const std::int32_t c0 = Column(c.x - kReach), c1 = Column(c.x + kReach);
            const std::int32_t r0 = Row(c.y - kReach), r1 = Row(c.y + kReach);
            for (std::int32_t r = r0; r <= r1; ++r) {
                for (std::int32_t col = c0; col <= c1; ++col) lists[Bin(col, r)].push_back(static_cast<std::uint32_t>(k));
            }
        }
        start_.reserve(bins + 1);
        start_.push_back(0);
        for (const auto& list : lists) {
            circles_.insert(circles_.end(), list.begin(), list.end());
            start_.push_back(static_cast<std::uint32_t>(circles_.size()));
        }
    }

    // Whether the bin of (x, y) lists a circle: what !Near(x, y).empty() says, without a branch.
    bool Reaches(double x, double y) const {
        if (everywhere_ || circles_.empty()) return !circles_.empty();
        bool inside = false;
        const std::size_t bin = Locate(x, y, inside);
        return static_cast<bool>(inside & (start_[bin] != start_[bin + 1]));
    }

    // The circles listed in the bin of (x, y); none for a point outside every bin.
    std::span<const std::uint32_t> Near(double x, double y) const {
        if (everywhere_ || circles_.empty()) return {circles_.data(), circles_.size()};
        bool inside = false;
        const std::size_t bin = Locate(x, y, inside);
        if (!inside) return {};
        return {circles_.data() + start_[bin], circles_.data() + start_[bin + 1]};
    }

private:
    static constexpr double kReach = kPlotSearchReach;
    static constexpr double kBin = 4.0;
    static constexpr double kMaxBinsPerSide = 512;

    std::int32_t Column(double x) const {
        return std::clamp(static_cast<std::int32_t>((x - x0_) * inverse_), 0, columns_ - 1);
    }
    std::int32_t Row(double y) const { return std::clamp(static_cast<std::int32_t>((y - y0_) * inverse_), 0, rows_ - 1); }
    // The bin of (x, y), and whether there is one; bin 0 for a point outside every bin (or
    // not a number), so that the caller may read it before `inside` decides.
    std::size_t Locate(double x, double y, bool& inside) const {
        double fx = (x - x0_) * inverse_;
        double fy = (y - y0_) * inverse_;
        inside = static_cast<bool>((fx >= 0) & (fx < columns_) & (fy >= 0) & (fy < rows_));
        fx = inside ? fx : 0.0;
        fy = inside ? fy : 0.0;
        return Bin(static_cast<std::int32_t>(fx), static_cast<std::int32_t>(fy));
    }
    std::size_t Bin(std::int32_t column, std::int32_t row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    }

    bool everywhere_ = false;
    double x0_ = 0;
    double y0_ = 0;
    double inverse_ = 1;
    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    std::vector<std::uint32_t> start_;
    std::vector<std::uint32_t> circles_;
};

// Gathers pulse by pulse into a TileCircles.
class CircleGatherer {
public:
    CircleGatherer(const TerrainModel& model, std::span<const CircleCentre> circles, TileCircles& out)
        : model_(model), box_(InnerBoxOf(model)), centres_(circles), bins_(circles), out_(out) {
        out_.circles.assign(circles.size(), PlotHeights{});
    }

    void Reserve(std::size_t records) {
        const std::size_t expected = ExpectedCircleEntries(records);
        for (PlotHeights& circle : out_.circles) circle.entries.reserve(expected);
    }

    // Gives back the room reserved beyond what a circle filed (a circle reaching into the
    // tile from outside files few of its pulses).
    void Trim() {
        for (PlotHeights& circle : out_.circles) {
            if (circle.entries.capacity() > circle.entries.size() + circle.entries.size() / 4 + 64) {
                circle.entries.shrink_to_fit();
            }
        }
    }

    // The pulses of consecutive records, in record order. Most pulses show nothing and lie
    // far from every circle: a glance at their positions and last elevation, without a
    // branch, settles both, and only the others are decoded whole and worked out exactly.
    void AddRecords(const unsigned char* records, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* record = records + i * kRawPulseBytes;
            const EchoGlance last = GlanceAt(record + kLastEchoOffset);
            const EchoGlance first = GlanceAt(record + kFirstEchoOffset);
            const float last_z = RaiseElevation(ReadSingle(record + kLastEchoOffset + kEchoZ));
            const bool last_inside = box_.Holds(last.x, last.y);
            const bool first_inside = box_.Holds(first.x, first.y);
            const bool last_near = bins_.Reaches(last.x, last.y);
            const bool first_near = bins_.Reaches(first.x, first.y);
            const bool near = static_cast<bool>(last_near | first_near);
            const bool settled = static_cast<bool>(!(last_z < 0.0F) & last_inside & first_inside & !near);
            if (!settled) Add(DecodeRawPulse(record));
        }
    }

    // One pulse worked out exactly: its messages, and the circles it is filed in.
    [[gnu::noinline]] void Add(const RawPulse& raw) {
        const FirstEcho first = FirstEchoOf(raw);
        const bool own_first = first != FirstEcho::Last;
        const double first_x = own_first ? raw.first_x : raw.last_x;
        const double first_y = own_first ? raw.first_y : raw.last_y;
        if (!ShowsNoNormalizationMessage(raw, first, box_)) ShowMessages(raw, first);
        const std::span<const std::uint32_t> near_last = bins_.Near(raw.last_x, raw.last_y);
        const std::span<const std::uint32_t> near_first =
            own_first ? bins_.Near(first_x, first_y) : std::span<const std::uint32_t>{};
        if (!near_last.empty() || !near_first.empty()) Gather(raw, first_x, first_y, near_last, near_first);
    }

private:
    [[gnu::noinline]] void ShowMessages(const RawPulse& raw, FirstEcho first) {
        ShowNormalizationMessages(raw, first, model_, box_, [this](NormalizationMessage kind) { out_.messages.Add(kind); });
    }

    // Files `raw` in every circle near one of its echoes that the echo lies in.
    [[gnu::noinline]] void Gather(const RawPulse& raw, double first_x, double first_y,
                                  std::span<const std::uint32_t> near_last, std::span<const std::uint32_t> near_first) {
        bool normalized = false;
        EchoHeights heights;
        const auto offer = [&](std::uint32_t k) {
            const CircleCentre& centre = centres_[k];
            const bool inside_last = InsidePlot(raw.last_x, raw.last_y, centre.x, centre.y);
            const bool inside_first = InsidePlot(first_x, first_y, centre.x, centre.y);
            if (!inside_first && !inside_last) return;
            if (!normalized) {
                heights = NormalizeHeightsWith(raw, model_, [](NormalizationMessage) {});
                normalized = true;
            }
            FileHeights(out_.circles[k], inside_first, inside_last, heights.first, heights.last);
        };
        for (const std::uint32_t k : near_last) offer(k);
        for (const std::uint32_t k : near_first) {
            if (std::find(near_last.begin(), near_last.end(), k) == near_last.end()) offer(k);
        }
    }

    const TerrainModel& model_;
    ZmodelInnerBox box_;
    std::span<const CircleCentre> centres_;
    CircleBins bins_;
    TileCircles& out_;
};

}  // namespace

std::size_t ExpectedCircleEntries(std::size_t records) {
    // The circle's share of the tile, and a fifth more: pulses whose first echo alone lies
    // inside count too, and a reserve that falls short doubles the room.
    constexpr double kShare = 1.2 * std::numbers::pi * kPlotRadius * kPlotRadius / (kTileSize * kTileSize);
    return static_cast<std::size_t>(static_cast<double>(records) * kShare) + 16;
}

TileCircles GatherTileCircles(std::span<const RawPulse> pulses, const TerrainModel& model,
                              std::span<const CircleCentre> circles) {
    TileCircles tile;
    tile.loaded_count = static_cast<std::int32_t>(pulses.size());
    CircleGatherer gatherer(model, circles, tile);
    gatherer.Reserve(pulses.size());
    for (const RawPulse& raw : pulses) gatherer.Add(raw);
    gatherer.Trim();
    return tile;
}

Result<TileCircles> ReadTileCircles(const std::filesystem::path& path, const TerrainModel& model,
                                    std::vector<unsigned char>& buffer, std::span<const CircleCentre> circles) {
    try {
        TileCircles tile;
        CircleGatherer gatherer(model, circles, tile);
        auto count = GatherTileRecords(path, buffer, gatherer);
        if (!count) return Failure{count.error()};
        tile.loaded_count = *count;
        gatherer.Trim();
        return tile;
    } catch (const std::bad_alloc&) {
        return Failure{OutOfMemoryForTile(path)};
    }
}

}  // namespace kuvo3
