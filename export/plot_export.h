#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace kuvo3 {

// A field table to join to the exported plots, read as the validation reads it.
struct ExportFieldTable {
    std::filesystem::path path;
    std::optional<std::string> id_column;  // nothing: the first column
    std::optional<std::string> columns;    // the --columns mapping, or nothing for columns named as the attributes
};

// What to export: the plots of a results file, as points of a vector file for a GIS.
struct ExportOptions {
    std::filesystem::path root;          // its import.txt places the plots in the survey's coordinates
    std::filesystem::path results_file;  // Plot_ID, X, Y, Vol, G, N, HGM, DGM
    std::filesystem::path out;           // .gpkg, .shp, .geojson or .csv
    std::optional<std::string> crs;      // the system where import.txt records none
    std::filesystem::path features_file = {};  // Step 3's features, for the pulse counts, if it exists
    std::optional<ExportFieldTable> field = {};  // the field values to join, if any
};

struct ExportSummary {
    std::size_t plots = 0;
    std::optional<std::string> crs;  // the system written, if any
};

// Writes the results file's plots as points named after their plot numbers (and the field
// plot ids the root's plot ids file gives them, as "id"), with the five estimates and, where
// the features file gives them, the pulse counts of the first- and last-echo samples
// ("n_first", "n_last") and, with a field table, the field values of the attributes it
// has columns for, joined as the validation joins them ("Vol_field" ...) (an empty estimate
// or a missing field value is a null field), in the format the file's extension names
// (GeoPackage, shapefile, GeoJSON, or CSV with X and Y columns). On a root made by
// kuvo3-import the points lie in the survey's own coordinates (the recorded shift undone)
// and system; elsewhere in the results file's. The file is whole or absent: it is made
// beside its place and moved in at the end (a shapefile's parts one by one). A failure
// names the file and the cause.
Result<ExportSummary> ExportPlots(const ExportOptions& options);

}  // namespace kuvo3
