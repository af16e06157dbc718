// The console under inputs and outputs that a plain run never meets: texts holding
// control characters or NUL bytes, and a standard output that fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/console_ui.h"

namespace kuvo3 {
namespace {

// A stream in memory whose bytes can be read back.
struct Memory {
    Memory() : file(open_memstream(&buffer, &size)) {}
    ~Memory() {
        std::fclose(file);
        std::free(buffer);
    }
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    std::string bytes() {
        std::fflush(file);
        return std::string(buffer, size);
    }
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file;
};

TEST(ConsoleUiFailures, EveryMessageAndStatusIsOneLineWhateverItHolds) {
    for (const bool redraw : {false, true}) {
        SCOPED_TRACE(redraw ? "redrawn" : "plain");
        Memory out;
        Memory err;
        {
            ConsoleUi ui(out.file, err.file, redraw);
            ui.ShowMessage(std::string("a\0b\r\nc\x1b[2Jd", 11));
            ui.SetStatus(std::string("7\n8\0", 4));
        }
        EXPECT_EQ(err.bytes(), "a\\x00b\\x0D\\x0Ac\\x1B[2Jd\n");
        EXPECT_NE(out.bytes().find("7\\x0A8\\x00"), std::string::npos) << out.bytes();
    }
}

TEST(ConsoleUiFailures, AFailingStandardOutputStopsTheStatusLinesOnly) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full on this machine";
    Memory err;
    {
        ConsoleUi ui(full, err.file, false);
        ui.SetStatus("Read 3 laser pulses to global memory");
        ui.SetStatus("7 Normalizing lidar heights to DTM...");
        ui.ShowMessage("Point falls outside Zmodel!");
        ui.SetStatus("7 Ground normalized heights computed!; DONE ESTIMATION!");
        EXPECT_TRUE(ui.YieldToWindow());
    }
    std::fclose(full);
    EXPECT_EQ(err.bytes(), "Point falls outside Zmodel!\n");
}

}  // namespace
}  // namespace kuvo3
