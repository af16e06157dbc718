// kuvo3-import's plot table reader on a fuzzed CSV: a table it reads gives plot numbers
// from 1 up, each once, and a plot location file of complete CR LF lines; one it refuses
// gives one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "fuzz/fuzz_support.h"
#include "import/plot_table.h"

using kuvo3::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the input's bytes as text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const kuvo3::import::PlotColumns& columns :
         {kuvo3::import::PlotColumns{}, kuvo3::import::PlotColumns{"plot", "east", "north"}}) {
        const auto plots = kuvo3::import::ReadPlotTable(text, columns, "plots.csv");
        if (!plots) {
            kuvo3::fuzz::CheckOneLine(plots.error(), "a refusal is not one plain line");
            Check(plots.error().size() <= kuvo3::fuzz::kLongestMessage, "a refusal is too long", plots.error());
            Check(plots.error().find("plots.csv") != std::string::npos, "a refusal does not name the file");
            continue;
        }
        std::unordered_set<std::int32_t> numbers;
        for (const auto& p : *plots) {
            Check(p.number >= 1, "a plot number below 1");
            Check(numbers.insert(p.number).second, "a plot number on two rows");
        }
        const std::string file = kuvo3::import::PlotLocationText(*plots);
        std::size_t lines = 0;
        for (std::size_t i = 0; i < file.size(); ++i) {
            const auto c = static_cast<unsigned char>(file[i]);
            if (c == '\r') {
                Check(i + 1 < file.size() && file[i + 1] == '\n', "a CR without LF in the plot location file", file);
                ++lines;
                ++i;
                continue;
            }
            Check(c >= 0x20 && c < 0x7F, "the plot location file holds a byte that is not printable ASCII", file);
        }
        Check(lines == plots->size(), "the plot location file has not one line per plot", file);
    }
    return 0;
}
