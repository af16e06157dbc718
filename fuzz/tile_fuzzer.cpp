// Step 3 on a fuzzed pulse tile 000_000, with a fixed terrain model and plot file: two
// plots in the tile (one of them on two lines) and one in a missing tile.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/estimation_run.h"
#include "fuzz/fuzz_model.h"
#include "fuzz/fuzz_support.h"

namespace {

using kuvo3::fuzz::Check;

constexpr const char* kPlots =
    "1,2514050,6855050\r\n"
    "2,2514010.5,6855099\r\n"
    "1,2514090,6855020\r\n"
    "3,2514150,6855150\r\n";
constexpr std::size_t kPlotLines = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kuvo3::fuzz::FuzzFolder folder;
    static const kuvo3::TerrainModel model = kuvo3::fuzz::FuzzTerrain();
    static const bool plots_written = (folder.Write("data/kuvo3_alat.txt", kPlots), true);
    (void)plots_written;

    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the input's bytes as a file.
    folder.Write("data/als2004/repros/bin/000_000.bin", std::string_view(reinterpret_cast<const char*>(data), size));
    folder.Remove("data/Regression_results.txt");

    kuvo3::fuzz::CheckingUi ui;
    kuvo3::Plots plots;
    const kuvo3::StepOutcome outcome = kuvo3::EstimationRun(model, folder.path(), ui, plots);
    Check(outcome == kuvo3::StepOutcome::Completed, "a bad tile ended Step 3");
    Check(kuvo3::fuzz::CheckCompleteLines(folder.path() / "data/Regression_results.txt") == kPlotLines + 1,
          "not one results line per plot");
    Check(ui.yields <= static_cast<int>(kPlotLines), "more than one yield per plot");
    return 0;
}
