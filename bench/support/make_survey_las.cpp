// Writes a LAS file (format 1) of a simulated survey for the import's benchmark, streaming,
// so that a file of any size is written in little memory:
//   make_survey_las OUT.las POINTS TILES_X TILES_Y [shuffled]
// Flight lines run north over the area TILES_X x TILES_Y tiles from tile 047_437, one point
// source each, pulses in time order with 1 to 3 returns stored next to each other. With
// "shuffled" the records of every 4,096 in a row are permuted: the echoes of a pulse are
// split and the file is sorted by the import.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kHeader = 227;
constexpr std::size_t kRecord = 28;
constexpr double kScale = 0.01;
constexpr double kWest = 2518700.0;
constexpr double kSouth = 6898700.0;

template <class T>
void Put(unsigned char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: make_survey_las OUT.las POINTS TILES_X TILES_Y [shuffled]\n");
        return 2;
    }
    const std::uint64_t points = std::strtoull(argv[2], nullptr, 10);
    const int tiles_x = std::atoi(argv[3]);
    const int tiles_y = std::atoi(argv[4]);
    const bool shuffled = argc > 5 && std::string(argv[5]) == "shuffled";
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || points == 0 || tiles_x < 1 || tiles_y < 1) {
        std::fprintf(stderr, "make_survey_las: cannot write %s\n", argv[1]);
        return 1;
    }
    const double width = 100.0 * tiles_x;
    const double height = 100.0 * tiles_y;
    unsigned char header[kHeader] = {};
    std::memcpy(header, "LASF", 4);
    header[24] = 1;
    header[25] = 2;
    Put<std::uint16_t>(header + 94, kHeader);
    Put<std::uint32_t>(header + 96, kHeader);
    header[104] = 1;
    Put<std::uint16_t>(header + 105, kRecord);
    Put<std::uint32_t>(header + 107, static_cast<std::uint32_t>(std::min<std::uint64_t>(points, 0xFFFFFFFFU)));
    const double lo[3] = {kWest, kSouth, 100.0};
    const double hi[3] = {kWest + width, kSouth + height, 160.0};
    for (std::size_t i = 0; i < 3; ++i) {
        Put(header + 131 + 8 * i, kScale);
        Put(header + 155 + 8 * i, 0.0);
        Put(header + 179 + 16 * i, hi[i]);
        Put(header + 187 + 16 * i, lo[i]);
    }
    std::fwrite(header, 1, kHeader, out);

    // Lines 20 m apart; along a line, scan rows 0.25 m apart, each row across the line's
    // swath; as many rows as it takes.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<unsigned char> block;
    block.reserve(4096 * kRecord);
    const auto flush = [&] {
        if (shuffled) {
            const std::size_t n = block.size() / kRecord;
            std::vector<unsigned char> copy(block);
            std::vector<std::size_t> order(n);
            for (std::size_t i = 0; i < n; ++i) order[i] = i;
            std::shuffle(order.begin(), order.end(), random);
            for (std::size_t i = 0; i < n; ++i) std::memcpy(block.data() + i * kRecord, copy.data() + order[i] * kRecord, kRecord);
        }
        std::fwrite(block.data(), 1, block.size(), out);
        block.clear();
    };
    const int lines = std::max(1, static_cast<int>(width / 20.0));
    const std::uint64_t per_line = (points + static_cast<std::uint64_t>(lines) - 1) / static_cast<std::uint64_t>(lines);
    std::uint64_t written = 0;
    for (int line = 0; line < lines && written < points; ++line) {
        double time = 1000.0 * (line + 1);
        std::uint64_t in_line = 0;
        while (in_line < per_line && written < points) {
            const double along = height * static_cast<double>(in_line) / static_cast<double>(per_line);
            const double x = kWest + 20.0 * line + 20.0 * unit(random);
            const double y = kSouth + std::min(height - 0.01, along + 0.1 * unit(random));
            const int returns = 1 + static_cast<int>(unit(random) * 3.0);
            time += 1e-5;
            for (int r = 1; r <= returns && written < points; ++r) {
                unsigned char record[kRecord] = {};
                const double z = 160.0 - 55.0 * r / returns - 4.0 * unit(random);
                Put(record + 0, static_cast<std::int32_t>(std::lround((x + 0.05 * r - 0.0) / kScale)));
                Put(record + 4, static_cast<std::int32_t>(std::lround(y / kScale)));
                Put(record + 8, static_cast<std::int32_t>(std::lround(z / kScale)));
                record[14] = static_cast<unsigned char>((returns << 3) | r);
                record[15] = static_cast<unsigned char>(r == returns ? 2 : 1);
                Put(record + 18, static_cast<std::uint16_t>(line + 1));
                Put(record + 20, time);
                block.insert(block.end(), record, record + kRecord);
                ++written;
                ++in_line;
                if (block.size() == 4096 * kRecord) flush();
            }
        }
    }
    flush();
    // The count actually written (the last pulse may lose its last returns).
    Put<std::uint32_t>(header + 107, static_cast<std::uint32_t>(written));
    std::fseek(out, 0, SEEK_SET);
    std::fwrite(header, 1, kHeader, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
