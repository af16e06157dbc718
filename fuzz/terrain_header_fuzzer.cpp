// Step 1 on a fuzzed terrain header and raster.
// Input: two bytes giving the header's length (least significant first), the header,
// then the raster's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "support/raster_writer.h"
#include "terrain/load_zmodel.h"

namespace {

using kuvo3::fuzz::Check;

// Compares with exact equality, so a NaN in a floating field would make a model differ even from
// itself. A field added to the model or its header has to be added here too, or a failed load that
// alters it goes unnoticed.
bool SameModel(const kuvo3::TerrainModel& a, const kuvo3::TerrainModel& b) {
    const auto& x = a.header;
    const auto& y = b.header;
    return x.ncols == y.ncols && x.nrows == y.nrows && x.x_origin == y.x_origin && x.y_origin == y.y_origin &&
           x.cell_size == y.cell_size && x.extra_value == y.extra_value && x.raster_path == y.raster_path &&
           a.grid.ncols == b.grid.ncols && a.grid.nrows == b.grid.nrows && a.grid.cells == b.grid.cells;
}

// Its files go under good/, apart from the dtm/ files that are rewritten for each input.
kuvo3::TerrainModel LoadGoodModel(const kuvo3::fuzz::FuzzFolder& folder) {
    folder.Write("good/good.bin", kuvo3::testing::RasterBytes({7, 8, 9, 10}));
    const auto good = folder.Write("good/good.hdr", "2,2,5,6,3,4,good.bin\r\n");
    kuvo3::TerrainModel model;
    kuvo3::fuzz::CheckingUi ui;
    Check(kuvo3::LoadZmodel(good, folder.path(), model, ui) == kuvo3::StepOutcome::Completed,
          "the good model does not load");
    return model;
}

}  // namespace

// Splits the input into header and raster, loads them over a copy of a good model, then checks
// either that a failure left that copy alone or that a success filled in a consistent grid.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kuvo3::fuzz::FuzzFolder folder;
    if (size < 2) return 0;
    // Each byte is widened before the shift: bytes 0x05 and 0x01 give 5 | 256 = 261.
    const std::size_t header_size = static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the input's bytes as text.
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    // substr stops at the end of the text, so a stated length of 261 with 100 bytes left makes all
    // 100 the header and leaves the raster empty.
    const std::string_view header = rest.substr(0, header_size);
    // Starts at the header's real size, not the stated one: substr throws when its start lies past
    // the end.
    const std::string_view raster = rest.substr(header.size());

    // The model of an earlier load, which a failed load must keep. Step 1 only reads, so
    // its files stay as written.
    static const kuvo3::TerrainModel before = LoadGoodModel(folder);

    // The folder outlives a single input, so both dtm files are replaced before each load;
    // otherwise the bytes of an earlier input could be read.
    folder.Remove("dtm/dem.bin");
    const auto header_path = folder.Write("dtm/area.hdr", header);
    folder.Write("dtm/dem.bin", raster);

    // Loading works on a copy, which keeps the earlier model intact for the comparison after a
    // failure.
    kuvo3::TerrainModel model = before;
    kuvo3::fuzz::CheckingUi ui;
    const kuvo3::StepOutcome outcome = kuvo3::LoadZmodel(header_path, folder.path(), model, ui);
    kuvo3::fuzz::CheckOutcome(outcome);
    if (outcome == kuvo3::StepOutcome::Failed) {
        Check(SameModel(model, before), "a failed Step 1 changed the model");
        Check(ui.statuses.empty(), "a failed Step 1 showed a progress text");
        Check(ui.messages.size() == 1, "a failed Step 1 showed other than one message");
        return 0;
    }
    Check(ui.messages.empty(), "a completed Step 1 showed a message");
    Check(model.grid.ncols >= 1 && model.grid.nrows >= 1, "a loaded grid without cells");
    // The header's counts are compared as doubles, so a fractional count such as 2.5 could not
    // pass as a grid of 2.
    Check(static_cast<double>(model.grid.ncols) == model.header.ncols &&
              static_cast<double>(model.grid.nrows) == model.header.nrows,
          "the grid and its header disagree");
    Check(model.grid.cells.size() == static_cast<std::size_t>(model.grid.ncols) * static_cast<std::size_t>(model.grid.nrows),
          "the grid holds the wrong number of cells");
    // A grid of 3 rows must give 4 texts: one per row, then the closing one.
    Check(ui.statuses.size() == static_cast<std::size_t>(model.grid.nrows) + 1, "not one progress text per row");
    Check(ui.statuses.back() == " DEM read succesfully", "the last status is not the closing text");
    Check(!ui.pointers.empty() && ui.pointers.back() == kuvo3::PointerKind::Arrow, "the pointer does not end as the arrow");
    Check(model.header.raster_path.size() <= 80, "the raster path holds more than 80 characters");
    return 0;
}
