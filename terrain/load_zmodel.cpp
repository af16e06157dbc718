#include "terrain/load_zmodel.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/file_descriptor.h"
#include "common/file_io.h"
#include "common/message_text.h"
#include "common/number_format.h"
#include "common/result.h"
#include "common/rounding.h"
#include "common/system_paths.h"
#include "common/text_items.h"
#include "common/worker_pool.h"
#include "terrain/raster_rows.h"

namespace kuvo3 {
namespace {

// The raster path field of the header holds at most this many characters.
constexpr std::size_t kRasterPathChars = 80;

// A header that passed every check, with the raster it names.
struct CheckedHeader {
    TerrainHeader header;
    std::int32_t ncols = 0;
    std::int32_t nrows = 0;
    std::filesystem::path raster;
};

// The raster path as the header's fixed 80-character field keeps it.
std::string FitRasterPath(std::string path) {
    if (path.size() > kRasterPathChars) path.resize(kRasterPathChars);
    const auto last = path.find_last_not_of(' ');
    path.erase(last == std::string::npos ? 0 : last + 1);
    return path;
}

// A grid dimension: a whole number of at least 1 that fits the grid's 32-bit indices.
Result<std::int32_t> GridDimension(double value, const char* name, const std::string& where) {
    if (!(value >= 1) || value != std::floor(value)) {
        return Failure{where + name + " must be a whole number of at least 1, not " + MessageNumber(value) + "."};
    }
    const auto count = ToInt32HalfEven(value);
    if (!count) {
        return Failure{where + name + " " + MessageNumber(value) + " is too large for a terrain grid."};
    }
    return *count;
}

Result<CheckedHeader> ReadHeader(const std::filesystem::path& header_path, const std::filesystem::path& root) {
    const std::string where = "Terrain header file " + DisplayPath(header_path) + ": ";
    WholeFile file = ReadWholeFileOrFailure(header_path);
    if (!file.contents) {
        if (file.failure == ReadFailure::NoMemory) {
            return Failure{"There is not enough memory to read the terrain header file " + DisplayPath(header_path) + "."};
        }
        return Failure{"Cannot read the terrain header file " + DisplayPath(header_path) + "."};
    }

    TextItemReader items(std::move(*file.contents));
    constexpr std::array<const char*, 6> kNames = {"ncols", "nrows", "x_origin", "y_origin", "cell_size",
                                                   "extra_value"};
    std::array<double, 6> numbers{};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        auto item = items.NextItem();
        if (!item) return Failure{where + "it holds fewer than seven items (no " + kNames[i] + ")."};
        auto number = ParseNumber(*item);
        if (!number) return Failure{where + "the " + kNames[i] + " " + QuotedMessageItem(*item) + " is not a number."};
        numbers[i] = *number;
    }
    auto path_item = items.NextItem();
    if (!path_item) return Failure{where + "it holds fewer than seven items (no raster path)."};

    CheckedHeader checked;
    TerrainHeader& header = checked.header;
    header.ncols = numbers[0];
    header.nrows = numbers[1];
    header.x_origin = numbers[2];
    header.y_origin = numbers[3];
    header.cell_size = numbers[4];
    header.extra_value = numbers[5];
    header.raster_path = FitRasterPath(std::move(*path_item));

    auto ncols = GridDimension(header.ncols, "ncols", where);
    if (!ncols) return Failure{ncols.error()};
    auto nrows = GridDimension(header.nrows, "nrows", where);
    if (!nrows) return Failure{nrows.error()};
    checked.ncols = *ncols;
    checked.nrows = *nrows;
    if (!(header.cell_size > 0) || !std::isfinite(header.cell_size)) {
        return Failure{where + "cell_size must be greater than 0, not " + MessageNumber(header.cell_size) + "."};
    }

    checked.raster = MapSystemPath(header.raster_path, root, header_path.parent_path());
    const std::string raster_where = "The raster file " + DisplayPath(checked.raster) + " named by the terrain header " +
                                     DisplayPath(header_path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(checked.raster, ec)) {
        return Failure{raster_where + " does not exist."};
    }
    const std::uintmax_t size = std::filesystem::file_size(checked.raster, ec);
    if (ec) return Failure{raster_where + " cannot be read."};
    const std::uint64_t needed =
        std::uint64_t{kRasterCellBytes} * static_cast<std::uint64_t>(checked.ncols) *
        static_cast<std::uint64_t>(checked.nrows);
    if (size < needed) {
        return Failure{raster_where + " holds " + std::to_string(size) + " bytes, fewer than the " +
                       std::to_string(needed) + " bytes of a grid of " + std::to_string(checked.ncols) + " x " +
                       std::to_string(checked.nrows) + " cells."};
    }
    return checked;
}

// ReadHeader, with a header that memory cannot hold reported as such.
Result<CheckedHeader> ReadCheckedHeader(const std::filesystem::path& header_path, const std::filesystem::path& root) {
    try {
        return ReadHeader(header_path, root);
    } catch (const std::bad_alloc&) {
        return Failure{"There is not enough memory to read the terrain header file " + DisplayPath(header_path) + "."};
    }
}

// The progress text before row `row` of `nrows`; a one-row grid is at once complete.
std::string ProgressText(std::int32_t row, std::int32_t nrows) {
    const double percent = nrows > 1 ? static_cast<double>(row) / static_cast<double>(nrows - 1) * 100 : 100.0;
    return "Reading DEM ....please wait.." + FormatNumber(percent, "#.0") + " % done.";
}

// Gives `grid` room for columns x rows cells; false, with the message shown, when memory
// cannot hold them.
bool MakeRoom(Zmodel& grid, std::size_t columns, std::size_t rows, const std::filesystem::path& header_path,
              UserInterface& ui) {
    bool made = rows == 0 || columns <= grid.cells.max_size() / rows;
    if (made) {
        try {
            grid.cells.resize(columns * rows);  // filled row by row
        } catch (const std::bad_alloc&) {
            made = false;
        }
    }
    if (!made) {
        ui.ShowMessage("There is not enough memory for the terrain grid of " + std::to_string(columns) + " x " +
                       std::to_string(rows) + " cells of " + DisplayPath(header_path) + ".");
    }
    return made;
}

// The raster opened for reading; -1, with the message shown, when it cannot be.
int OpenRaster(const std::filesystem::path& raster, UserInterface& ui) {
    const int fd = ::open(raster.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ui.ShowMessage("Cannot open the raster file " + DisplayPath(raster) + ".");
    return fd;
}

}  // namespace

StepOutcome LoadZmodel(const std::filesystem::path& header_path, const std::filesystem::path& root,
                       TerrainModel& model, UserInterface& ui) {
    auto checked = ReadCheckedHeader(header_path, root);
    if (!checked) {
        ui.ShowMessage(checked.error());
        return StepOutcome::Failed;
    }
    const std::size_t ncols = static_cast<std::size_t>(checked->ncols);
    const std::size_t nrows = static_cast<std::size_t>(checked->nrows);
    const std::string raster_name = DisplayPath(checked->raster);

    // The new grid is filled aside and replaces the loaded one only once it is complete.
    Zmodel grid;
    grid.ncols = checked->ncols;
    grid.nrows = checked->nrows;
    if (!MakeRoom(grid, ncols, nrows, header_path, ui)) return StepOutcome::Failed;
    const FileDescriptor raster{OpenRaster(checked->raster, ui)};
    if (!raster.open()) return StepOutcome::Failed;

    ui.SetPointer(PointerKind::Hourglass);
    if (!ui.YieldToWindow()) return StepOutcome::Interrupted;

    // Rows lie one after another in the raster, row i at offset 4 x ncols x i; they are
    // read ahead on the workers while each row's progress text is shown in turn.
    WorkerPool pool(WorkerPool::ThreadsFor(0));
    RasterRowReader rows(raster.get(), ncols, nrows, grid.cells.data(), pool);
    for (std::size_t i = 0; i < nrows; ++i) {
        ui.SetStatus(ProgressText(static_cast<std::int32_t>(i), checked->nrows));
        if (!ui.YieldToWindow()) return StepOutcome::Interrupted;
        if (!rows.Read(i)) {
            ui.SetPointer(PointerKind::Arrow);
            ui.ShowMessage("Cannot read row " + std::to_string(i) + " of the raster file " + raster_name + ".");
            return StepOutcome::Failed;
        }
    }

    model.header = std::move(checked->header);
    model.grid = std::move(grid);

    ui.SetStatus(" DEM read succesfully");
    ui.SetPointer(PointerKind::Arrow);
    // The model is complete either way; a closing program still learns that it is closing.
    return ui.YieldToWindow() ? StepOutcome::Completed : StepOutcome::Interrupted;
}

StepOutcome LoadZmodelWindow(const std::filesystem::path& header_path, const std::filesystem::path& root,
                             const TerrainWindow& window, TerrainModel& model, UserInterface& ui) {
    auto checked = ReadCheckedHeader(header_path, root);
    if (!checked) {
        ui.ShowMessage(checked.error());
        return StepOutcome::Failed;
    }
    const TerrainHeader& header = checked->header;
    // The columns and rows of the cells under the window, a cell more on every side, cut
    // to the grid (columns are centred on x_origin + c x cell; row r ends at y_origin + r x cell).
    const auto clamp = [](double value, std::int32_t count) {
        return static_cast<std::int32_t>(std::clamp(value, 0.0, static_cast<double>(count)));
    };
    const double cell = header.cell_size;
    std::int32_t first_column = clamp(std::floor((window.west - header.x_origin) / cell) - 1, checked->ncols);
    std::int32_t end_column = clamp(std::ceil((window.east - header.x_origin) / cell) + 2, checked->ncols);
    std::int32_t first_row = clamp(std::floor((window.south - header.y_origin) / cell) - 1, checked->nrows);
    std::int32_t end_row = clamp(std::ceil((window.north - header.y_origin) / cell) + 2, checked->nrows);
    // A window beside the grid keeps one cell of it, which none of its points lies in.
    if (end_column <= first_column || end_row <= first_row) {
        first_column = first_row = 0;
        end_column = end_row = 1;
    }
    const auto columns = static_cast<std::size_t>(std::max(end_column - first_column, 0));
    const auto rows = static_cast<std::size_t>(std::max(end_row - first_row, 0));
    const std::string raster_name = DisplayPath(checked->raster);

    Zmodel grid;
    grid.ncols = static_cast<std::int32_t>(columns);
    grid.nrows = static_cast<std::int32_t>(rows);
    grid.first_column = first_column;
    grid.first_row = first_row;
    if (!MakeRoom(grid, columns, rows, header_path, ui)) return StepOutcome::Failed;
    const FileDescriptor raster{OpenRaster(checked->raster, ui)};
    if (!raster.open()) return StepOutcome::Failed;
    ui.SetPointer(PointerKind::Hourglass);
    if (!ui.YieldToWindow()) return StepOutcome::Interrupted;
    std::vector<unsigned char> bytes(columns * kRasterCellBytes);
    for (std::size_t i = 0; i < rows; ++i) {
        ui.SetStatus(ProgressText(static_cast<std::int32_t>(i), static_cast<std::int32_t>(rows)));
        if (!ui.YieldToWindow()) return StepOutcome::Interrupted;
        const std::size_t row = static_cast<std::size_t>(first_row) + i;
        const auto offset = static_cast<off_t>(
            (row * static_cast<std::size_t>(checked->ncols) + static_cast<std::size_t>(first_column)) * kRasterCellBytes);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::pread(raster.get(), bytes.data() + done, bytes.size() - done,
                                        offset + static_cast<off_t>(done));
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        if (done < bytes.size()) {
            ui.SetPointer(PointerKind::Arrow);
            ui.ShowMessage("Cannot read row " + std::to_string(row) + " of the raster file " + raster_name + ".");
            return StepOutcome::Failed;
        }
        DecodeRasterRow(bytes.data(), grid.cells.data() + i * columns, columns);
    }
    model.header = std::move(checked->header);
    model.grid = std::move(grid);
    ui.SetStatus(" DEM read succesfully");
    ui.SetPointer(PointerKind::Arrow);
    return ui.YieldToWindow() ? StepOutcome::Completed : StepOutcome::Interrupted;
}

StepOutcome ReadDtm(const std::filesystem::path& root, TerrainModel& model, UserInterface& ui) {
    const auto chosen = ui.ChooseOpenFile(kHeaderDialogTitle, kHeaderDialogFilter);
    if (!chosen) return StepOutcome::Completed;
    return LoadZmodel(std::filesystem::path(*chosen), root, model, ui);
}

}  // namespace kuvo3
