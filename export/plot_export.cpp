/*
 * Turns a results file into a vector file of plot points through GDAL's C interface. ExportPlots
 * reads and checks the options and the tables first, then has WriteLayer fill a dataset in a
 * temporary folder beside the target, and moves the finished files into place at the end. The plot
 * number joins the extra data: ids, pulse counts and field values come in maps keyed by it, and a
 * plot missing from a map in use gets null fields. GDAL must be registered before a driver is
 * looked up, and its handles are freed by hand in WriteLayer.
 */
#include "export/plot_export.h"

#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/file_io.h"
#include "common/message_text.h"
#include "common/survey_frame.h"
#include "common/system_paths.h"
#include "common/text_items.h"
#include "maps/gdal_raster.h"
#include "validation/field_table.h"
#include "validation/plot_ids.h"
#include "validation/results_reader.h"

namespace kuvo3 {
namespace {

struct Format {
    std::string_view extension;
    const char* driver;
};

constexpr std::array<Format, 5> kFormats = {{{".gpkg", "GPKG"},
                                             {".shp", "ESRI Shapefile"},
                                             {".geojson", "GeoJSON"},
                                             {".json", "GeoJSON"},
                                             {".csv", "CSV"}}};

// The order matches the estimates of a results line, as one index serves both.
constexpr std::array<const char*, 5> kEstimateFields = {"Vol", "G", "N", "HGM", "DGM"};
// The field values joined, where a field table is given (names that fit a shapefile's ten characters).
constexpr std::array<const char*, 5> kFieldValueFields = {"Vol_field", "G_field", "N_field", "HGM_field", "DGM_field"};

// The field values of the plots, by plot number, and which attributes the table has.
struct FieldValues {
    std::unordered_map<long long, validation::AttributeValues> plots;
    // Tells a column the table lacks, which gives no field in the layer, from a value missing for
    // one plot, which gives a null.
    std::array<bool, validation::kAttributeCount> measured{};
};

// The text begins with a colon and a space, or is empty, so it can be appended to a message
// directly. GDAL records the message even while the quiet handler keeps it from being printed.
std::string LastOgrError() {
    const char* text = CPLGetLastErrorMsg();
    return text != nullptr && *text != '\0' ? std::string(": ") + text : std::string();
}

// A plot's pulse counts: the first-echo and last-echo samples Step 3 estimated it from.
struct PulseCounts {
    long long first = 0;
    long long last = 0;
};

// The pulse counts of the plots of a features file (Step 3 with --features: "plot,X,Y,
// n_first,n_last,..."), by plot number; empty when there is no such file. A plot on
// several lines takes its last (which holds all its pulses).
std::unordered_map<long long, PulseCounts> ReadPulseCounts(const std::filesystem::path& path) {
    std::unordered_map<long long, PulseCounts> counts;
    const auto text = ReadWholeFile(path);
    // Just the start of the header is compared, so further columns may follow.
    if (!text || !text->starts_with("plot,X,Y,n_first,n_last")) return counts;
    std::size_t at = text->find('\n');
    // Here at is the newline before the line to read. After a final newline at + 1 equals the size
    // and the loop ends; a last line without one sets at to npos, which ends it too.
    while (at != std::string::npos && at + 1 < text->size()) {
        const std::size_t end = text->find('\n', at + 1);
        const std::string line = text->substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end;
        std::array<std::string, 5> fields;
        std::size_t from = 0;
        for (std::size_t i = 0; i < fields.size() && from != std::string::npos; ++i) {
            const std::size_t comma = line.find(',', from);
            fields[i] = line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            from = comma == std::string::npos ? comma : comma + 1;
        }
        const auto plot = ParseNumber(fields[0]);
        const auto first = ParseNumber(fields[3]);
        const auto last = ParseNumber(fields[4]);
        if (!plot || !first || !last) continue;
        counts[static_cast<long long>(*plot)] = PulseCounts{static_cast<long long>(*first), static_cast<long long>(*last)};
    }
    return counts;
}

// Removes a folder of files made for the export (what is left of it after a failure).
void RemoveFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    // With an error code the removal reports a failure without an exception, and a folder that
    // does not exist is no error, so this may be called before the folder is made.
    std::filesystem::remove_all(folder, ignored);
}

// The survey's system and shift for the points; --crs may name the system only where
// import.txt records none, or the same one.
Result<SurveyFrame> FrameOf(const ExportOptions& options) {
    const auto recorded = ReadSurveyFrame(options.root);
    if (!recorded) return Failure{recorded.error()};
    SurveyFrame frame = recorded->value_or(SurveyFrame{});
    if (options.crs) {
        if (frame.crs) {
            const auto same = SameCoordinateSystem(*options.crs, *frame.crs);
            if (!same) return Failure{same.error()};
            if (!*same) {
                return Failure{"--crs " + QuotedMessageItem(*options.crs) + " contradicts the coordinate system " +
                               QuotedMessageItem(*frame.crs) + " that " +
                               DisplayPath(options.root / kImportRecordName) + " records for the survey; leave --crs out."};
            }
        } else {
            frame.crs = options.crs;
        }
    }
    return frame;
}

// Writes the layer into the dataset at `path`.
Result<bool> WriteLayer(const std::filesystem::path& path, const char* driver_name, const validation::ResultsTable& table,
                        const SurveyFrame& frame, const std::unordered_map<long long, std::string>& ids,
                        const std::unordered_map<long long, PulseCounts>& counts, const FieldValues& field) {
    GDALDriverH driver = GDALGetDriverByName(driver_name);
    if (driver == nullptr) return Failure{std::string("GDAL has no ") + driver_name + " driver"};
    // Zero size, no bands and an unknown type are how GDAL is asked for a vector dataset.
    GDALDatasetH dataset = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (dataset == nullptr) return Failure{DisplayPath(path) + ": cannot be made" + LastOgrError()};
    OGRSpatialReferenceH system = nullptr;
    // Returns after the dataset is made go through this, which frees the system if there is one
    // and closes the dataset, so that its contents are written out before the caller moves the
    // files.
    const auto close = [&] {
        if (system != nullptr) OSRDestroySpatialReference(system);
        GDALClose(dataset);
    };
    if (frame.crs) {
        system = OSRNewSpatialReference(nullptr);
        if (OSRSetFromUserInput(system, frame.crs->c_str()) != OGRERR_NONE) {
            close();
            return Failure{"The coordinate system " + QuotedMessageItem(*frame.crs) + " is not known to GDAL" +
                           LastOgrError()};
        }
        // Keeps x as easting or longitude and y as northing or latitude, as the points are set
        // below; without it a system whose authority puts latitude first would have the axes
        // swapped.
        OSRSetAxisMappingStrategy(system, OAMS_TRADITIONAL_GIS_ORDER);
    }
    char** layer_options = nullptr;
    // The CSV driver writes no geometry by default; this adds X and Y columns.
    if (std::string_view(driver_name) == "CSV") layer_options = CSLSetNameValue(layer_options, "GEOMETRY", "AS_XY");
    OGRLayerH layer = GDALDatasetCreateLayer(dataset, "plots", system, wkbPoint, layer_options);
    CSLDestroy(layer_options);
    if (layer == nullptr) {
        close();
        return Failure{DisplayPath(path) + ": its layer cannot be made" + LastOgrError()};
    }
    // The fields, each with its index (-1 for a field not written).
    bool made = true;
    // Field indexes are counted here in the order of creation. After a failure the count runs on
    // without creating fields, but made is then false and the function returns before an index is
    // used.
    int fields = 0;
    const auto add_field = [&](const char* name, OGRFieldType type) {
        OGRFieldDefnH definition = OGR_Fld_Create(name, type);
        made = made && OGR_L_CreateField(layer, definition, TRUE) == OGRERR_NONE;
        OGR_Fld_Destroy(definition);
        return fields++;
    };
    const int plot_field = add_field("plot", OFTInteger64);
    const int id_field = ids.empty() ? -1 : add_field("id", OFTString);
    std::array<int, 5> estimate_fields{};
    for (std::size_t i = 0; i < kEstimateFields.size(); ++i) estimate_fields[i] = add_field(kEstimateFields[i], OFTReal);
    const int first_field = counts.empty() ? -1 : add_field("n_first", OFTInteger64);
    const int last_field = counts.empty() ? -1 : add_field("n_last", OFTInteger64);
    std::array<int, 5> field_value_fields{};
    for (std::size_t i = 0; i < kFieldValueFields.size(); ++i) {
        // Without ids or pulse counts, and with a table that has Vol and N, plot is 0, the
        // estimates are 1 to 5, Vol_field is 6, N_field is 7 and the other three are -1.
        field_value_fields[i] = field.measured[i] ? add_field(kFieldValueFields[i], OFTReal) : -1;
    }
    if (!made) {
        close();
        return Failure{DisplayPath(path) + ": its fields cannot be made" + LastOgrError()};
    }
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    // One transaction where the format has them (a GeoPackage), so that it writes at once.
    const bool transaction = OGR_L_StartTransaction(layer) == OGRERR_NONE;
    bool written = true;
    for (const validation::ResultsLine& line : table.lines) {
        OGRFeatureH feature = OGR_F_Create(definition);
        const auto set_number = [&](int index, const std::optional<double>& value) {
            if (value) OGR_F_SetFieldDouble(feature, index, *value);
            else OGR_F_SetFieldNull(feature, index);
        };
        OGR_F_SetFieldInteger64(feature, plot_field, line.plot);
        if (id_field >= 0) {
            const auto id = ids.find(line.plot);
            if (id != ids.end()) OGR_F_SetFieldString(feature, id_field, id->second.c_str());
            else OGR_F_SetFieldNull(feature, id_field);
        }
        for (std::size_t i = 0; i < kEstimateFields.size(); ++i) set_number(estimate_fields[i], line.estimates[i]);
        if (first_field >= 0) {
            const auto count = counts.find(line.plot);
            if (count != counts.end()) {
                OGR_F_SetFieldInteger64(feature, first_field, count->second.first);
                OGR_F_SetFieldInteger64(feature, last_field, count->second.last);
            } else {
                OGR_F_SetFieldNull(feature, first_field);
                OGR_F_SetFieldNull(feature, last_field);
            }
        }
        const auto measured = field.plots.find(line.plot);
        for (std::size_t i = 0; i < kFieldValueFields.size(); ++i) {
            if (field_value_fields[i] < 0) continue;
            set_number(field_value_fields[i], measured != field.plots.end() ? measured->second[i] : std::nullopt);
        }
        OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
        // Takes the shift off again: with a dx of 1000, an x of 1250 becomes 250.
        OGR_G_SetPoint_2D(point, 0, line.x - frame.dx, line.y - frame.dy);
        // The feature takes ownership of the point, so destroying the feature frees both and the
        // point must not be destroyed separately.
        OGR_F_SetGeometryDirectly(feature, point);
        written = written && OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
        OGR_F_Destroy(feature);
    }
    // The commit stands first in the condition so that it runs even when a point has failed; &&
    // would otherwise skip it.
    if (transaction) written = OGR_L_CommitTransaction(layer) == OGRERR_NONE && written;
    close();
    if (!written) return Failure{DisplayPath(path) + ": its points cannot be written" + LastOgrError()};
    return true;
}

// The field values of the field table, joined by plot number or field plot id.
Result<FieldValues> ReadFieldValues(const ExportFieldTable& source, const validation::PlotIds& ids) {
    const auto table = validation::ReadFieldTableFile(source.path, source.id_column, source.columns, ids);
    if (!table) return Failure{table.error()};
    FieldValues values;
    for (std::size_t a = 0; a < validation::kAttributeCount; ++a) values.measured[a] = table->columns[a].has_value();
    for (const validation::FieldPlot& plot : table->plots) values.plots[plot.plot] = plot.values;
    return values;
}

}  // namespace

Result<ExportSummary> ExportPlots(const ExportOptions& options) {
    const std::string extension = AsciiLower(options.out.extension().string());
    const auto format = std::find_if(kFormats.begin(), kFormats.end(),
                                     [&](const Format& f) { return f.extension == extension; });
    if (format == kFormats.end()) {
        return Failure{"--export " + QuotedMessageItem(options.out.string()) +
                       ": name a .gpkg, .shp, .geojson or .csv file"};
    }
    const auto text = ReadWholeFile(options.results_file);
    if (!text) return Failure{"Cannot read the results file " + DisplayPath(options.results_file) + "."};
    auto table = validation::ReadResultsTable(*text);
    if (!table) return Failure{"The results file " + DisplayPath(options.results_file) + ": " + table.error()};
    const auto frame = FrameOf(options);
    if (!frame) return Failure{frame.error()};
    const auto ids = validation::ReadPlotIds(MapSystemPath(kPlotLocationFile, options.root, options.root).parent_path() / kPlotIdsName);
    FieldValues field;
    if (options.field) {
        auto read = ReadFieldValues(*options.field, ids);
        if (!read) return Failure{read.error()};
        field = std::move(*read);
    }

    // Drivers must be registered before WriteLayer asks for one by name. The quiet handler pushed
    // next has to be popped before the function returns, or it would stay in force for the caller.
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // Made in a folder of its own beside its place, then moved in.
    const std::filesystem::path target = std::filesystem::absolute(options.out);
    // The process id keeps apart two exports running at once: process 4321 writes plots.shp in
    // .export-4321-plots.shp. Lying beside the target, the folder is normally on the same file
    // system, where a rename needs no copying.
    const std::filesystem::path folder =
        target.parent_path() / (".export-" + std::to_string(getpid()) + "-" + target.filename().string());
    // Anything left in a folder of this name would be moved into place with the new files.
    RemoveFolder(folder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        CPLPopErrorHandler();
        return Failure{DisplayPath(folder) + ": cannot be made (" + error.message() + ")"};
    }
    const auto counts = ReadPulseCounts(options.features_file);
    const auto written = WriteLayer(folder / target.filename(), format->driver, *table, *frame, ids, counts, field);
    CPLPopErrorHandler();
    if (!written) {
        RemoveFolder(folder);
        return Failure{written.error()};
    }
    // A shapefile has several files, so whatever lies in the folder is moved, replacing files of
    // the same name. If the folder cannot be opened the loop does not run and error carries the
    // cause to the check below.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::filesystem::rename(entry.path(), target.parent_path() / entry.path().filename(), error);
        if (error) break;
    }
    // RemoveFolder uses an error code of its own, so the cause of a failed move is still in error
    // afterwards.
    RemoveFolder(folder);
    if (error) return Failure{DisplayPath(target) + ": cannot be moved into place (" + error.message() + ")"};
    return ExportSummary{table->lines.size(), frame->crs};
}

}  // namespace kuvo3
