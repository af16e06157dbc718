#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kuvo3 {

// The progress of a map run: on a terminal one bar redrawn in place (tiles done of all,
// pixels per second, time left); otherwise one line each time another 5% is done.
class MapProgress {
public:
    MapProgress(std::FILE* out, bool terminal, std::int64_t tiles, std::int64_t pixels);

    // Another `tiles` tiles and `pixels` pixels are done.
    void Advance(std::int64_t tiles, std::int64_t pixels);

    // Ends a bar left open on a terminal.
    void Finish();

    // The text of one report (without line end), for the given state and elapsed seconds.
    static std::string Text(std::int64_t tiles_done, std::int64_t tiles, std::int64_t pixels_done,
                            std::int64_t pixels, double seconds, bool bar);

private:
    std::FILE* out_;
    bool terminal_;
    std::int64_t tiles_;
    std::int64_t pixels_;
    std::int64_t tiles_done_ = 0;
    std::int64_t pixels_done_ = 0;
    std::int64_t last_step_ = 0;  // the last 5% step reported when piped
    bool line_open_ = false;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace kuvo3
