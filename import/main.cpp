// kuvo3-import: brings survey data in. LAS/LAZ point clouds become the pulse tiles, a
// GeoTIFF (or the ground points) the terrain model, a CSV plot table the plot location
// file, each in the form the estimation reads.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>
#include <optional>
#include <string>

#include "common/message_text.h"
#include "common/number_format.h"
#include "common/system_paths.h"
#include "import/import_record.h"
#include "import/import_steps.h"

namespace {

using namespace kuvo3::import;

// Run also gives 0 for --help and --version, and 2 for a command line it refuses, including a
// --shift or --reproject that MakeTransform cannot use. A failure after that point gives 1.
constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// KUVO3_LAZCAT_INSTALLED has to be a string literal, because the compiler joins it with the
// literals on either side of it.
constexpr const char* kDescription =
    "kuvo3-import - brings survey data into the files the KUVO3 estimator reads.\n"
    "\n"
    "  points  LAS/LAZ point clouds -> ROOT/data/als2004/repros/bin/CCC_RRR.bin pulse tiles\n"
    "  dtm     a GeoTIFF (any GDAL raster) or ground points -> a terrain header and raster\n"
    "  plots   a plot table or layer (CSV, shapefile, GeoPackage ...) -> ROOT/data/kuvo3_alat.txt\n"
    "\n"
    "The tile grid covers X 2514000-2614000, Y 6855000-6955000. --shift DX,DY adds DX and DY\n"
    "to every X and Y written; --reproject FROM:TO (such as EPSG:3067:EPSG:2392) transforms\n"
    "them through PROJ. The one used is recorded in ROOT/import.txt, and all commands on one\n"
    "root must use the same. Given neither, a command takes the one the root records; on a\n"
    "root that records none, points, plots and ground points lying wholly outside the grid\n"
    "(once reprojected, with --reproject) take the shift that brings them in (and say so).\n"
    "\n"
    "LAZ is decoded by lazcat.js (laz-perf, run by node), looked for in " KUVO3_LAZCAT_INSTALLED "\n"
    "from this program's folder (the installed tree), then in import/lazperf of the source tree\n"
    "it was built from. KUVO3_LAZCAT=/path/to/lazcat.js in the environment overrides both.\n"
    "Where neither is there, install the kuvo3 package, or run npm ci in import/lazperf of the\n"
    "source tree (tools/setup.sh does).\n";

// A one-line progress bar on standard error when it is a terminal.
class ProgressBar {
public:
    // The terminal test is made once, here. With standard error sent to a file or a pipe, the
    // calls and the destructor print nothing, so no carriage returns end up in a log.
    explicit ProgressBar(std::string label) : label_(std::move(label)), on_(isatty(fileno(stderr)) != 0) {}
    // The share must lie between 0 and 1. A share of 0.5 gives 50 percent and 50 * 40 / 100 = 20
    // marks followed by 20 spaces. A share well above 1 would make the count of spaces negative,
    // and its cast to size_t a huge length.
    void operator()(double share) {
        if (!on_) return;
        const int percent = static_cast<int>(share * 100.0);
        // The line is redrawn when the whole percent changes, so the importer may report progress
        // as often as it likes.
        if (percent == last_) return;
        last_ = percent;
        constexpr int kWidth = 40;
        const int full = percent * kWidth / 100;
        // The carriage return goes back to the start of the line, and the fixed widths of bar and
        // percent make each drawing cover the one before it completely.
        std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(), std::string(static_cast<std::size_t>(full), '#').c_str(),
                     std::string(static_cast<std::size_t>(kWidth - full), ' ').c_str(), percent);
        std::fflush(stderr);
    }
    // Ends the line if one was drawn. A bar that was never called still has last_ at -1 and prints
    // nothing.
    ~ProgressBar() {
        if (on_ && last_ >= 0) std::fprintf(stderr, "\n");
    }
    // A copy would have a destructor of its own and end the line a second time, so the bar is
    // handed on by reference.
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

private:
    std::string label_;
    bool on_;
    // Differs from the percent of a valid share, so the first call draws even at 0 percent.
    int last_ = -1;
};

// The raw text of the options, shared by the three subcommands. An empty optional means the option
// was not given, which Run needs to know to choose between the typed transform, the recorded one
// and a shift chosen from the input.
struct TransformOptions {
    std::optional<std::string> shift;
    std::optional<std::string> reproject;
    std::optional<std::string> crs;
};

// Binds the same variables for each subcommand, which works because a run accepts exactly one of
// them. CLI11 keeps references to root and transform and fills them during parse, so both must
// outlive the parsing.
void AddCommon(CLI::App& command, std::optional<std::string>& root, TransformOptions& transform) {
    command.add_option("--root", root, "Folder that stands for drive c: (default: $KUVO3_ROOT, else the current folder)");
    auto* shift = command.add_option("--shift", transform.shift, "DX,DY added to every X and Y written");
    auto* reproject = command.add_option("--reproject", transform.reproject,
                                         "FROM:TO coordinate systems for PROJ, such as EPSG:3067:EPSG:2392");
    auto* crs = command.add_option("--crs", transform.crs,
                                   "Coordinate system of the input where its files record none, such as EPSG:3067");
    // --reproject already names the system of its input, so it goes with neither --shift nor
    // --crs. Those two may be given together.
    shift->excludes(reproject);
    crs->excludes(reproject);
}

// The parser has already refused --shift together with --reproject, so the order of the tests
// decides nothing. PROJ is loaded here for a reprojection, which reports a bad system name before
// survey data is read. With neither option the zero shift is a starting value: Run replaces it
// with the recorded transform, or lets the import choose a shift.
kuvo3::Result<MapTransform> MakeTransform(const TransformOptions& options) {
    if (options.reproject) return MapTransform::Reproject(*options.reproject);
    if (options.shift) {
        auto shift = ParseShift(*options.shift);
        if (!shift) return kuvo3::Failure{"--shift wants DX,DY such as 1630022,6227040, not \"" + *options.shift + "\""};
        return *shift;
    }
    return MapTransform::Shift(0, 0);
}

// Returns the exit code as well as printing, so a caller can write the message and leave in one
// statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kuvo3-import: %s\n", message.c_str());
    return kExitFailed;
}

// Turns the 64-bit counts into text for %s, because the printf length modifier for uint64_t
// differs between platforms.
std::string Count(std::uint64_t n) { return std::to_string(n); }

// Works in a fixed order: declare the options, parse, check what the parser cannot, settle the
// transform against the root's record, then run the one subcommand given. The options are bound to
// local variables, which hold their defaults until parse fills them.
int Run(int argc, char** argv) {
    CLI::App app{kDescription, "kuvo3-import"};
    app.set_version_flag("--version", std::string("kuvo3-import ") + KUVO3_VERSION, "Print the version and exit");
    // Exactly one subcommand must be given. The branches at the end rely on it: when neither
    // points nor dtm was parsed, the command is plots.
    app.require_subcommand(1);
    std::optional<std::string> root_option;
    TransformOptions transform_options;

    auto* points = app.add_subcommand("points", "LAS/LAZ files into pulse tiles");
    AddCommon(*points, root_option, transform_options);
    std::optional<double> sensor_height;
    std::vector<std::string> point_files;
    points->add_option("--sensor-height", sensor_height,
                       "Height of the nominal sensor for distance values (default: highest point + 1000 m)");
    std::size_t memory_mb = kDefaultImportMemoryMb;
    // The upper limit of 2^30 MB is 2^50 bytes, a number that a 64-bit byte count still holds.
    points->add_option("--memory-mb", memory_mb,
                       "Memory the import holds at most, in MB (default 1024); beyond it pulses and echoes go to a "
                       "scratch file under the root, the same tiles")
        ->check(CLI::Range(kLeastImportMemoryMb, std::size_t{1} << 30));
    // IsMember refuses any word but these two, so the later comparison with "keep" can treat
    // everything else as drop.
    std::string incomplete = "drop";
    points->add_option("--incomplete", incomplete,
                       "Pulses missing their first or last return: drop (default) or keep (first echo: the "
                       "lowest-numbered return present; last: the highest)")
        ->check(CLI::IsMember({"drop", "keep"}));
    points->add_option("FILE", point_files, "LAS or LAZ files")->required();

    auto* dtm = app.add_subcommand("dtm", "a raster or ground points into a terrain model");
    AddCommon(*dtm, root_option, transform_options);
    std::string out;
    std::optional<double> cell;
    std::optional<std::string> raster;
    std::vector<std::string> ground_files;
    dtm->add_option("--out", out, "Terrain header to write, relative to the root (such as dtm/ground.hdr)")->required();
    dtm->add_option("--cell", cell, "Cell size in metres (ground points: default 1; a raster keeps its own)");
    auto* raster_option = dtm->add_option("RASTER", raster, "A north-up raster GDAL can read (GeoTIFF ...)");
    auto* ground_option = dtm->add_option("--from-ground", ground_files, "LAS/LAZ files whose class 2 points to grid");
    // This refuses the two sources together. It does not demand one of them, so a command with
    // neither is caught after parsing.
    raster_option->excludes(ground_option);

    auto* plots = app.add_subcommand("plots", "a plot table (CSV) or layer into the plot location file");
    AddCommon(*plots, root_option, transform_options);
    PlotColumns columns;
    std::string table;
    plots->add_option("--id", columns.id, "Column of the plot number (default: id, plot, plot_id, number or nr)");
    plots->add_option("--x", columns.x, "Column of X (default: x, east or easting)");
    plots->add_option("--y", columns.y, "Column of Y (default: y, north or northing)");
    plots->add_option("TABLE", table, "CSV file with a header row, or a vector file (shapefile, GeoPackage, GeoJSON)")
        ->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version as exceptions too. exit() prints the help, the
        // version or the error and returns 0 for the first two; its various other codes all become
        // 2 here.
        const int code = app.exit(e);
        return code == 0 ? kExitCompleted : kExitUsage;
    }
    // A number option that is not a finite number would make every result wrong.
    for (const auto& [name, value] : {std::pair{"--sensor-height", sensor_height}, std::pair{"--cell", cell}}) {
        // Text such as nan or inf can convert to a double, so a successful parse does not prove
        // the number finite. An option left out is skipped.
        if (value && !std::isfinite(*value)) {
            std::fprintf(stderr, "kuvo3-import: %s must be a finite number, not %s\n", name,
                         kuvo3::MessageNumber(*value).c_str());
            return kExitUsage;
        }
    }
    if (dtm->parsed() && !raster && ground_files.empty()) {
        std::fprintf(stderr, "kuvo3-import dtm: give a RASTER or --from-ground FILE...\n");
        return kExitUsage;
    }
    auto transform = MakeTransform(transform_options);
    if (!transform) {
        std::fprintf(stderr, "kuvo3-import: %s\n", transform.error().c_str());
        return kExitUsage;
    }
    const std::filesystem::path root = kuvo3::ResolveRoot(root_option);
    // Without --shift or --reproject: what the root records, else a shift chosen for input
    // that lies outside the grid. With --reproject: the same reprojection recorded, with the
    // shift after it, else a shift chosen for input that it leaves outside the grid.
    bool choose_shift = false;
    // With --shift this block is skipped: the transform stays as typed and choose_shift stays
    // false.
    if (!transform_options.shift) {
        // There are two layers here: the outer result fails when the record cannot be read, and
        // the inner optional is empty when the root records no transform. That is why the value is
        // reached with two stars.
        const auto recorded = ReadRecordedTransform(root);
        if (!recorded) return Fail(recorded.error());
        if (!transform_options.reproject) {
            if (*recorded) transform = **recorded;
            else choose_shift = true;
        } else if (!*recorded) {
            // The typed reprojection is kept, and the import may add a shift after it if the
            // result still lies outside the grid.
            choose_shift = true;
        } else if (!(*recorded)->is_shift() && (*recorded)->source_crs() == transform->source_crs() &&
                   (*recorded)->target_crs() == transform->target_crs()) {
            // The recorded transform can carry a shift that the typed one lacks. If the root
            // records EPSG:3067:EPSG:2392 followed by a shift of 100,200, typing that reprojection
            // again takes the 100,200 along, so the new data lands in the same place as the old.
            transform = **recorded;
        } else {
            // Another transform recorded: refused as such, before the input is placed with this one.
            const auto compatible = CheckRecordedTransform(root, *transform);
            if (!compatible) return Fail(compatible.error());
        }
    }
    // This has to follow the choice above, since assigning the recorded transform would overwrite
    // a system set earlier.
    if (transform_options.crs) transform->SetSurveySystem(*transform_options.crs);
    // Prints nothing when the import chose no shift. A chosen transform that still contains a
    // reprojection gets the words "once reprojected", because its input was compared with the grid
    // after that step.
    const auto say_chosen = [](const std::optional<MapTransform>& chosen) {
        if (!chosen) return;
        std::printf("shift chosen: %s,%s (the input lies outside the tile grid%s; recorded in import.txt, so "
                    "later imports into this root take it too)\n",
                    kuvo3::ShortestDecimal(chosen->dx()).c_str(), kuvo3::ShortestDecimal(chosen->dy()).c_str(),
                    chosen->is_shift() ? "" : " once reprojected");
    };

    if (points->parsed()) {
        // The values are matched to the request's fields by position, so their order must follow
        // the declaration of PointsRequest.
        PointsRequest request{root, *transform, sensor_height, {point_files.begin(), point_files.end()}, memory_mb,
                              incomplete == "keep" ? IncompletePulses::kKeep : IncompletePulses::kDrop, choose_shift};
        // The bar is built in place because it cannot be copied. The optional lets reset() end the
        // progress line before an error or the summary is printed.
        std::optional<ProgressBar> bar(std::in_place, "reading points");
        // std::ref passes the bar itself; passing it by value would need the deleted copy
        // constructor.
        auto summary = ImportPoints(request, std::ref(*bar));
        bar.reset();
        if (!summary) return Fail(summary.error());
        const PointsSummary& s = *summary;
        say_chosen(s.chosen_shift);
        std::printf("points read: %s\npulses written: %s\n", Count(s.points_read).c_str(),
                    Count(s.pulses_written).c_str());
        std::printf("dropped: %s missing the first return, %s missing the last return, %s numbered inconsistently, "
                    "%s outside the tile grid\n",
                    Count(s.drops.missing_first).c_str(), Count(s.drops.missing_last).c_str(),
                    Count(s.drops.inconsistent).c_str(), Count(s.drops.outside_grid).c_str());
        // The counts of kept pulses are printed under keep. Under drop, a note is printed if
        // IncompleteDropNote returns one.
        if (request.incomplete == IncompletePulses::kKeep) {
            std::printf("kept incomplete: %s missing the first return, %s missing the last return\n",
                        Count(s.drops.kept_missing_first).c_str(), Count(s.drops.kept_missing_last).c_str());
        } else if (const auto note = IncompleteDropNote(s)) {
            std::printf("%s\n", note->c_str());
        }
        std::printf("tiles: %zu\npulses per m2: %s (over %s m2 of 10 m cells holding pulses)\nsensor height: %s\n",
                    s.tiles, kuvo3::FormatNumber(s.pulses_per_m2(), "0.00").c_str(),
                    kuvo3::ShortestDecimal(s.covered_m2).c_str(), kuvo3::FormatNumber(s.sensor_height, "0.00").c_str());
        return kExitCompleted;
    }
    if (dtm->parsed()) {
        // The raster field starts empty and is filled below if RASTER was given. The ground file
        // list is empty in that case, as the parser refuses both together.
        DtmRequest request{root, *transform, out, cell, {}, {ground_files.begin(), ground_files.end()}, choose_shift};
        if (raster) request.raster = *raster;
        std::optional<ProgressBar> bar(std::in_place, "reading ground points");
        auto summary = ImportDtm(request, std::ref(*bar));
        bar.reset();
        if (!summary) return Fail(summary.error());
        const DtmSummary& s = *summary;
        say_chosen(s.chosen_shift);
        std::printf("terrain model: %s (%d x %d cells of %s m)\n", kuvo3::DisplayPath(s.header).c_str(), s.ncols,
                    s.nrows, kuvo3::ShortestDecimal(s.cell).c_str());
        // The count of ground points is left out for a raster, which is not gridded from points.
        if (!raster) std::printf("ground points: %s\n", Count(s.ground_points).c_str());
        std::printf("terrain cells observed: %zu\nterrain cells filled: %zu\n", s.cells_observed, s.cells_filled);
        return kExitCompleted;
    }
    PlotsRequest request{root, *transform, columns, table, choose_shift};
    auto summary = ImportPlots(request);
    if (!summary) return Fail(summary.error());
    say_chosen(summary->chosen_shift);
    std::printf("plots: %zu written to %s\n", summary->plots, kuvo3::DisplayPath(summary->written).c_str());
    return kExitCompleted;
}

}  // namespace

// Containers report memory they cannot get in two ways: bad_alloc when an allocation fails, and
// length_error when the size asked for exceeds what the container can ever hold. Both end with
// exit code 1.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory; nothing was written");
    } catch (const std::length_error&) {
        return Fail("not enough memory; nothing was written");
    }
}
