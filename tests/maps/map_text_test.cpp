/*
 * Pins down two texts of the map code: the CSV summary built from per-layer statistics, and the
 * progress line with tiles, rate and time left. Values go into LayerSummary objects, which can be
 * merged, before MapSummaryText formats them. MapProgress::Text is tested on its own, then Advance
 * and Finish through a stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "maps/map_progress.h"
#include "maps/map_summary.h"

namespace kuvo3 {
namespace {

TEST(MapSummary, CountsNodataAndSummarisesTheRestPerLayer) {
    MapSummary summary(kMapLayers.size());
    for (const float v : {2.0F, NAN, 4.0F, -1.0F}) summary[0].Add(v);
    summary[5].Add(NAN);
    LayerSummary more;
    more.Add(10.0F);
    summary[0].Add(more);
    const std::string text = MapSummaryText(summary, 20, {kMapLayers.begin(), kMapLayers.end()});
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "layer,unit,mean,min,max,pixels_with_values,nodata_pixels,area_with_values_ha");
    // Vol: 2, 4, -1, 10 -> mean 3.75 over 4 pixels of 400 m2; one nodata.
    EXPECT_NE(text.find("\r\nVol,m3/ha,3.750,-1.000,10.000,4,1,0.16\r\n"), std::string::npos) << text;
    // A layer without values leaves mean, min and max empty.
    EXPECT_NE(text.find("\r\npulses,pulses,,,,0,1,0.00\r\n"), std::string::npos) << text;
}

TEST(MapProgress, ReportsTilesRateAndTimeLeft) {
    // 400 of 1600 pixels in 2 s is 200 pixels/s, so the other 1200 take 6 s; with nothing done
    // there is no rate and the time left is a question mark.
    EXPECT_EQ(MapProgress::Text(16, 64, 400, 1600, 2.0, false), "Map:  25% 16/64 tiles, 200 pixels/s, 0:00:06 left");
    EXPECT_EQ(MapProgress::Text(0, 64, 0, 1600, 0.0, false), "Map:   0% 0/64 tiles, 0 pixels/s, ? left");
    const std::string bar = MapProgress::Text(32, 64, 800, 1600, 1.0, true);
    EXPECT_EQ(bar.substr(0, 37), "Map: [###############...............]");
}

TEST(MapProgress, PipedOutputHasOneLinePerFivePercent) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    MapProgress progress(out, false, 100, 1000);
    for (int i = 0; i < 100; ++i) progress.Advance(1, 10);
    progress.Finish();
    // Buffer and size are valid only once the stream is flushed or closed; the caller must then
    // free the buffer.
    std::fclose(out);
    const std::string lines(text, size);
    std::free(text);
    int count = 0;
    for (const char c : lines) count += c == '\n';
    // Tiles advance 1% at a time: 100 / 5 = 20 lines in total, Finish included.
    EXPECT_EQ(count, 20);
    EXPECT_NE(lines.find("100% 100/100 tiles"), std::string::npos);
}

}  // namespace
}  // namespace kuvo3
