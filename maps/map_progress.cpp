/*
 * Keeps running totals of finished tiles and pixels and reports them as a redrawn bar or as
 * separate lines. Advance adds to the totals, then prints what Text builds from them, while Finish
 * closes a bar that is still open. Percentage, rate and time left all come from pixels; tiles are
 * only shown as a count.
 */
#include "maps/map_progress.h"

#include <algorithm>
#include <cmath>

namespace kuvo3 {
namespace {

constexpr int kBarWidth = 30;

// Rounds to whole seconds before splitting, so 3725.4 gives 1:02:05; negative input counts as
// zero.
std::string Duration(double seconds) {
    const auto total = static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
    return text;
}

}  // namespace

MapProgress::MapProgress(std::FILE* out, bool terminal, std::int64_t tiles, std::int64_t pixels)
    : out_(out), terminal_(terminal), tiles_(tiles), pixels_(pixels), start_(std::chrono::steady_clock::now()) {}

std::string MapProgress::Text(std::int64_t tiles_done, std::int64_t tiles, std::int64_t pixels_done,
                              std::int64_t pixels, double seconds, bool bar) {
    // A run without pixels counts as complete, which also avoids dividing by zero.
    const double fraction = pixels > 0 ? static_cast<double>(pixels_done) / static_cast<double>(pixels) : 1.0;
    const double rate = seconds > 0 ? static_cast<double>(pixels_done) / seconds : 0.0;
    const std::string left = (pixels_done > 0 && rate > 0)
                                 ? Duration(static_cast<double>(pixels - pixels_done) / rate)
                                 : std::string("?");
    std::string text = "Map: ";
    if (bar) {
        // Rounded down, so the bar is full only at the end: 50 of 200 pixels fill 7 of 30 places.
        // The done count must not exceed the total, or the count of dots would go negative.
        const auto filled = static_cast<int>(std::floor(fraction * kBarWidth));
        text += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] ";
    }
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "%3d%% %lld/%lld tiles, %.0f pixels/s, %s left",
                  static_cast<int>(std::floor(fraction * 100.0)), static_cast<long long>(tiles_done),
                  static_cast<long long>(tiles), rate, left.c_str());
    return text + numbers;
}

void MapProgress::Advance(std::int64_t tiles, std::int64_t pixels) {
    tiles_done_ += tiles;
    pixels_done_ += pixels;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (out_ == nullptr) return;
    if (terminal_) {
        const std::string text = Text(tiles_done_, tiles_, pixels_done_, pixels_, seconds, true);
        // The carriage return goes back to the line's start and the escape sequence erases what a
        // longer earlier text left behind.
        std::fprintf(out_, "\r%s\x1b[K", text.c_str());
        line_open_ = true;
    } else {
        // Integer division gives the 5% steps passed: 37 of 200 pixels is step 3. A call that
        // passes several steps prints one line.
        const std::int64_t step = pixels_ > 0 ? pixels_done_ * 20 / pixels_ : 20;
        if (step <= last_step_) return;
        last_step_ = step;
        std::fprintf(out_, "%s\n", Text(tiles_done_, tiles_, pixels_done_, pixels_, seconds, false).c_str());
    }
    // The bar ends without a newline, so line buffering alone would not show it.
    std::fflush(out_);
}

void MapProgress::Finish() {
    if (line_open_ && out_ != nullptr) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    // Makes a second call harmless: no further newline is written.
    line_open_ = false;
}

}  // namespace kuvo3
