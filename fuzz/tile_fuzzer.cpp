// Step 3 on a fuzzed pulse tile 000_000, with a fixed terrain model and plot file: two
// plots in the tile (one of them on two lines) and one in a missing tile; then the tile's
// one-pass read and its lattice read (a map's) against the plain pulse-by-pulse way.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/estimation_run.h"
#include "fuzz/fuzz_model.h"
#include "fuzz/fuzz_support.h"
#include "pulses/lattice_circles.h"
#include "pulses/normalize_pulse.h"
#include "pulses/plot_heights.h"
#include "pulses/plot_record.h"
#include "pulses/tile_circles.h"
#include "pulses/tile_file.h"

namespace {

using kuvo3::fuzz::Check;

// The step reads its plot list from this text. Plot 1 stands on two lines with different centres,
// so a line and not a plot number is the unit that gets a result. Plot 2 lies 1 m below the tile's
// upper edge at y 6855100.
constexpr const char* kPlots =
    "1,2514050,6855050\r\n"
    "2,2514010.5,6855099\r\n"
    "1,2514090,6855020\r\n"
    "3,2514150,6855150\r\n";
// Counts the lines of kPlots, not its three different plot numbers; it must change together with
// that text.
constexpr std::size_t kPlotLines = 4;

// The one-pass tile read against the plain way: every pulse normalised on its own, its
// messages shown, and offered to each circle in turn. Circles of the plot file, one on the
// tile's corner, and one twice.
void CheckOnePassAgainstPlainWay(const std::filesystem::path& tile, const kuvo3::TerrainModel& model) {
    // The first and last circles are equal, so a read that gave a pulse to just one of two
    // matching circles would differ from the plain way at index 0 or 4. Results are compared by
    // index, so both ways use this order.
    const std::vector<kuvo3::CircleCentre> circles = {
        {2514050, 6855050}, {2514010.5, 6855099}, {2514090, 6855020}, {2514100, 6855000}, {2514050, 6855050}};
    std::vector<unsigned char> buffer;
    const auto read = kuvo3::ReadTileCircles(tile, model, buffer, circles);
    kuvo3::RawPulses raw;
    const auto loaded = kuvo3::LoadTile(tile, raw);
    // The tile holds arbitrary bytes, so failing is a valid result, but both readers must then
    // fail, and with the same text.
    Check(read.ok() == loaded.ok(), "the one-pass read and loading disagree on the tile");
    if (!read.ok()) {
        Check(read.error() == loaded.error(), "the one-pass read fails with another text", read.error());
        return;
    }
    Check(read->loaded_count == *loaded, "the one-pass read counts other pulses");

    kuvo3::fuzz::CheckingUi plain_ui;
    std::vector<kuvo3::PlotRecord> records(circles.size());
    for (const kuvo3::RawPulse& pulse : raw) {
        // Normalising once per pulse, outside the loop over circles, puts a pulse's messages in
        // plain_ui once however many circles there are.
        const kuvo3::Pulse normalized = kuvo3::NormalizePulse(pulse, model, plain_ui);
        for (std::size_t k = 0; k < circles.size(); ++k) {
            kuvo3::AddPulseToPlot(records[k], circles[k].x, circles[k].y, normalized);
        }
    }
    kuvo3::fuzz::CheckingUi replayed;
    // The one-pass read holds its messages back; replaying them into a second recorder lets the
    // two lists be compared in content and in order.
    read->messages.Replay(replayed);
    Check(replayed.messages == plain_ui.messages, "the one-pass read shows other messages");
    for (std::size_t k = 0; k < circles.size(); ++k) {
        const kuvo3::PlotHeights plain = kuvo3::HeightsOf(records[k]);
        const kuvo3::PlotHeights& got = read->circles[k];
        Check(got.pulse_count == plain.pulse_count && got.first_count == plain.first_count &&
                  got.last_count == plain.last_count && got.entries.size() == plain.entries.size(),
              "the one-pass read files other pulses");
        for (std::size_t i = 0; i < got.entries.size(); ++i) {
            const kuvo3::FiledHeights& a = got.entries[i];
            const kuvo3::FiledHeights& b = plain.entries[i];
            // Heights are compared as bit patterns because a fuzzed tile can give NaN, which is
            // unequal to itself, and because == would take 0.0 and -0.0 as the same. Entries are
            // matched by index, so the filing order counts too.
            Check(std::bit_cast<std::uint32_t>(a.first_h) == std::bit_cast<std::uint32_t>(b.first_h) &&
                      std::bit_cast<std::uint32_t>(a.last_h) == std::bit_cast<std::uint32_t>(b.last_h) &&
                      a.first_in_sample == b.first_in_sample && a.last_in_sample == b.last_in_sample,
                  "the one-pass read files other heights or marks");
        }
    }
}

// The lattice read of the tile (a map's pixels of 10 m and 20 m, and a lattice that puts
// the tile's corner on a centre) against the plain way: every pulse normalised on its own
// and offered to each circle in turn, its heights put in the circle's two samples.
void CheckLatticeAgainstPlainWay(const std::filesystem::path& tile, const kuvo3::TerrainModel& model) {
    kuvo3::RawPulses raw;
    const auto loaded = kuvo3::LoadTile(tile, raw);
    for (const double step : {10.0, 20.0, 25.0}) {
        kuvo3::LatticeCircles lattice;
        lattice.tile = {0, 0};
        lattice.step = step;
        const double offset = step == 25.0 ? 0.0 : step / 2;
        // The centres run past the tile on each side, so circles that only partly overlap it, or
        // miss it, are covered. With a step of 10 the offset is 5, and x goes from 15 m left of
        // the origin to 115 m right of it, 14 columns; y takes the same values from the top down.
        for (double x = kuvo3::kTileOriginX - 20 + offset; x < kuvo3::kTileOriginX + 120; x += step) lattice.xs.push_back(x);
        for (double y = kuvo3::kTileOriginY + 120 - offset; y > kuvo3::kTileOriginY - 20; y -= step) lattice.ys.push_back(y);
        for (std::size_t k = 0; k < lattice.xs.size() * lattice.ys.size(); ++k) {
            // Slots go row by row. Each fifth centre, from k = 2 on, gets -1 and is not gathered;
            // the rest are numbered without gaps, so k = 0, 1, 2, 3 gives 0, 1, -1, 2.
            lattice.slot.push_back(k % 5 == 2 ? -1 : static_cast<std::int32_t>(lattice.gathered++));
        }
        std::vector<unsigned char> buffer;
        kuvo3::TileLatticeCircles read;
        const auto done = kuvo3::ReadTileLatticeCircles(tile, model, buffer, lattice, read);
        Check(done.ok() == loaded.ok(), "the lattice read and loading disagree on the tile");
        if (!done.ok()) {
            Check(done.error() == loaded.error(), "the lattice read fails with another text", done.error());
            continue;
        }
        Check(read.loaded_count == *loaded, "the lattice read counts other pulses");
        // A fresh recorder for each step, since messages left from the step before would make the
        // lists differ.
        kuvo3::fuzz::CheckingUi plain_ui;
        std::vector<kuvo3::PlotRecord> records(lattice.gathered);
        std::vector<kuvo3::CircleCentre> centres(lattice.gathered);
        for (std::size_t r = 0; r < lattice.ys.size(); ++r) {
            for (std::size_t c = 0; c < lattice.xs.size(); ++c) {
                const std::int32_t k = lattice.slot[r * lattice.xs.size() + c];
                // Turns the slot table round, from gathered number to centre, so that centres,
                // records and read.circles share one index.
                if (k >= 0) centres[static_cast<std::size_t>(k)] = {lattice.xs[c], lattice.ys[r]};
            }
        }
        for (const kuvo3::RawPulse& pulse : raw) {
            const kuvo3::Pulse normalized = kuvo3::NormalizePulse(pulse, model, plain_ui);
            for (std::size_t k = 0; k < centres.size(); ++k) {
                kuvo3::AddPulseToPlot(records[k], centres[k].x, centres[k].y, normalized);
            }
        }
        kuvo3::fuzz::CheckingUi replayed;
        read.messages.Replay(replayed);
        Check(replayed.messages == plain_ui.messages, "the lattice read shows other messages");
        const auto same = [](std::span<const float> a, std::span<const float> b) {
            // Lengths must agree first, as the loop indexes both spans by the length of a.
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
            }
            return true;
        };
        for (std::size_t k = 0; k < centres.size(); ++k) {
            kuvo3::CircleSamples plain;
            // The plain record goes through the same two samples form as the lattice result,
            // including its unsortable mark, before the two are compared.
            kuvo3::SamplesOf(kuvo3::HeightsOf(records[k]), plain);
            const kuvo3::CircleSamples& got = read.circles[k];
            Check(got.pulse_count == plain.pulse_count && same(got.first, plain.first) && same(got.last, plain.last) &&
                      got.unsortable == plain.unsortable,
                  "the lattice read files other pulses, heights or marks");
        }
    }
}

}  // namespace

// Runs the whole step on the fuzzed tile, then compares two faster tile readers with a plain one
// on the same file. The folder, terrain and plot file are made on the first input and kept; the
// tile is written anew for each input, before anything reads it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kuvo3::fuzz::FuzzFolder folder;
    static const kuvo3::TerrainModel model = kuvo3::fuzz::FuzzTerrain();
    // The comma expression makes the write part of a static's initialiser, so it runs once per
    // process; folder must be declared before it.
    static const bool plots_written = (folder.Write("data/kuvo3_alat.txt", kPlots), true);
    (void)plots_written;

    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the input's bytes as a file.
    folder.Write("data/als2004/repros/bin/000_000.bin", std::string_view(reinterpret_cast<const char*>(data), size));
    // A results file left by the previous input could otherwise pass the line count below even if
    // this run wrote none.
    folder.Remove("data/Regression_results.txt");

    kuvo3::fuzz::CheckingUi ui;
    kuvo3::Plots plots;
    const kuvo3::StepOutcome outcome = kuvo3::EstimationRun(model, folder.path(), ui, plots);
    // Stricter than CheckOutcome, which also accepts Failed: whatever the tile's bytes are, the
    // step has to complete.
    Check(outcome == kuvo3::StepOutcome::Completed, "a bad tile ended Step 3");
    // Expects 4 + 1 = 5 complete lines; a results file that does not exist counts as 0 and fails
    // here.
    Check(kuvo3::fuzz::CheckCompleteLines(folder.path() / "data/Regression_results.txt") == kPlotLines + 1,
          "not one results line per plot");
    Check(ui.yields <= static_cast<int>(kPlotLines), "more than one yield per plot");
    CheckOnePassAgainstPlainWay(folder.path() / "data/als2004/repros/bin/000_000.bin", model);
    CheckLatticeAgainstPlainWay(folder.path() / "data/als2004/repros/bin/000_000.bin", model);
    return 0;
}
