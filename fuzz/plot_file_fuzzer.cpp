// Steps 2 and 3 on a fuzzed plot location file, with a fixed terrain model and tiles:
// 000_000 holds a stand, 001_000 is empty, 000_001 is shorter than its count says and
// 001_001 is missing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/estimation_run.h"
#include "fuzz/fuzz_model.h"
#include "fuzz/fuzz_support.h"
#include "support/tile_writer.h"
#include "terrain/write_plot_heights.h"

namespace {

using kuvo3::fuzz::Check;

// Relative to the folder that Step 3 gets as its root. The final slash is needed because file
// names are appended as plain text.
constexpr const char* kTiles = "data/als2004/repros/bin/";

void WriteTiles(const kuvo3::fuzz::FuzzFolder& folder) {
    const std::string tiles = kTiles;
    folder.Write(tiles + "000_000.bin", kuvo3::testing::TileBytes(kuvo3::fuzz::FuzzStand(2514000, 6855000, 600)));
    folder.Write(tiles + "001_000.bin", kuvo3::testing::TileBytes({}));
    // Two pulses are stored under a count of 5, so a reader that follows the count runs out of
    // data at the third record.
    folder.Write(tiles + "000_001.bin", kuvo3::testing::TileBytes(kuvo3::fuzz::FuzzStand(2514000, 6855100, 2), 5));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kuvo3::fuzz::FuzzFolder folder;
    static const kuvo3::TerrainModel model = kuvo3::fuzz::FuzzTerrain();
    // Runs once per process, after the folder above exists, so the tiles are not rewritten for
    // each input.
    static const bool tiles_written = (WriteTiles(folder), true);
    (void)tiles_written;

    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the input's bytes as text.
    folder.Write("data/kuvo3_alat.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    // Both outputs go before the steps run; otherwise a step that failed early would leave the
    // previous input's file to be checked as its own.
    folder.Remove("data/kuvo3_alat_heights.txt");
    folder.Remove("data/Regression_results.txt");

    kuvo3::fuzz::CheckingUi step2_ui;
    const kuvo3::StepOutcome step2 = kuvo3::WritePlotHeights(model, folder.path(), step2_ui);
    kuvo3::fuzz::CheckOutcome(step2);
    // Gives 0 when Step 2 left no file.
    const std::size_t heights = kuvo3::fuzz::CheckCompleteLines(folder.path() / "data/kuvo3_alat_heights.txt");
    Check(step2_ui.statuses.empty() && step2_ui.yields == 0, "Step 2 showed a status or yielded");

    kuvo3::fuzz::CheckingUi step3_ui;
    kuvo3::Plots plots;
    const kuvo3::StepOutcome step3 = kuvo3::EstimationRun(model, folder.path(), step3_ui, plots);
    kuvo3::fuzz::CheckOutcome(step3);
    const std::size_t results = kuvo3::fuzz::CheckCompleteLines(folder.path() / "data/Regression_results.txt");
    // A missing file counts as 0 lines and fails here too, so Step 3 must write its header even
    // for a plot file it refuses.
    Check(results >= 1, "Step 3 left no header line");
    const auto text = kuvo3::fuzz::ReadFile(folder.path() / "data/Regression_results.txt");
    Check(text && text->rfind("Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n", 0) == 0, "the results file starts without its header");
    // Two plots give two height lines and three result lines, the header being the extra one. The
    // counts are compared only when both steps completed, since a failed step may have stopped
    // partway.
    if (step2 == kuvo3::StepOutcome::Completed && step3 == kuvo3::StepOutcome::Completed) {
        Check(results == heights + 1, "Steps 2 and 3 read a different number of plots");
    }
    if (step3 == kuvo3::StepOutcome::Failed) {
        Check(!step3_ui.messages.empty(), "Step 3 failed without a message");
    }
    return 0;
}
