// Writing the plot heights file line by line through LineFile (one write call per line,
// so that a failed write never leaves a partial line), next to the floors of writing the
// same bytes: through a buffered stream, and with one write call for the whole file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "common/line_file.h"
#include "support/temp_dir.h"

namespace {

constexpr int kLines = 10000;

// The lines of a plot heights file of 10,000 plots, each ended by CR LF.
const std::vector<std::string>& Lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        for (int i = 1; i <= kLines; ++i) {
            out.push_back(std::to_string(i) + ",2514" + std::to_string(100 + i % 900) + ".5,6855" +
                          std::to_string(100 + i % 800) + ".0," + std::to_string(90 + i % 60) + ".25\r\n");
        }
        return out;
    }();
    return lines;
}

std::size_t TotalBytes() {
    std::size_t total = 0;
    for (const auto& line : Lines()) total += line.size();
    return total;
}

void BM_LineFileOneWritePerLine(benchmark::State& state) {
    kuvo3::testing::TempDir dir;
    const auto path = dir / "heights.txt";
    for (auto _ : state) {
        auto file = kuvo3::LineFile::Open(path, kuvo3::LineFileMode::Replace, "the plot heights file");
        if (!file) state.SkipWithError(file.error().c_str());
        for (const auto& line : Lines()) {
            if (file->AppendLine(line)) state.SkipWithError("write failed");
        }
        if (file->Close()) state.SkipWithError("close failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(TotalBytes()));
}
BENCHMARK(BM_LineFileOneWritePerLine)->Unit(benchmark::kMillisecond);

// Floor: the same lines through a buffered stream (what a partial last line came from).
void BM_FloorBufferedStream(benchmark::State& state) {
    kuvo3::testing::TempDir dir;
    const auto path = dir / "heights.txt";
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const auto& line : Lines()) out << line;
        out.close();
        if (!out) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(TotalBytes()));
}
BENCHMARK(BM_FloorBufferedStream)->Unit(benchmark::kMillisecond);

// Floor: the whole file in one write call.
void BM_FloorOneWriteForTheFile(benchmark::State& state) {
    kuvo3::testing::TempDir dir;
    const auto path = dir / "heights.txt";
    std::string all;
    for (const auto& line : Lines()) all += line;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, all.data(), all.size()) != static_cast<ssize_t>(all.size())) {
            state.SkipWithError("write failed");
        }
        if (fd >= 0) ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_FloorOneWriteForTheFile)->Unit(benchmark::kMillisecond);

}  // namespace
