/*
 * Carries out the validate command: reads the inputs, compares them, prints the figures and writes
 * the report folder. RunValidation calls LoadValidation, which does the reading and comparing, and
 * then hands the resulting Validation to WriteValidationReport, which adds the pictures, the CSV
 * and the HTML page. Failures travel up as Result values with a message, and RunValidation alone
 * prints them and picks the exit code. Both steps must get the same options, since the report
 * reads paths from them that the loading step has relied on.
 */
#include "validation/validate_command.h"

#include <cctype>
#include <fstream>

#include "common/file_io.h"
#include "common/system_paths.h"
#include "common/text_items.h"
#include "estimation/models_file.h"
#include "validation/accuracy_plots.h"
#include "validation/accuracy_table.h"
#include "validation/csv_table.h"
#include "validation/report_html.h"
#include "validation/validation_notes.h"

namespace kuvo3::validation {

namespace {

// The whole content of an input file, or nothing when it cannot be read.
std::optional<std::string> ReadInput(const std::filesystem::path& path) { return ReadWholeFile(path); }

// Replaces an existing file. Binary mode keeps the bytes as given, which PNG data needs and which
// keeps line ends the same on every platform. Returns the path so that the caller can list the
// file.
Result<std::filesystem::path> WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return Failure{"Cannot create " + DisplayPath(path) + "."};
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the stream's buffer, so a write that fails only then, as on a full disk, is
    // still caught by the check below.
    out.close();
    if (!out) return Failure{"Cannot write " + DisplayPath(path) + "."};
    return path;
}

}  // namespace

// Stops at the first input that fails, in the order field table, results file, models file,
// features file. The last two are read only when a models file is given, and an error in either
// then fails the whole validation, not just the comparison.
Result<Validation> LoadValidation(const ValidateOptions& options) {
    // Field plots named by the ids the plots import numbered, where it keeps them beside the
    // plot files (and the results file).
    Result<FieldTable> field = ReadFieldTableFile(options.field_table, options.id_column, options.columns,
                                                  ReadPlotIds(options.results_file.parent_path() / kPlotIdsName));
    if (!field) return Failure{field.error()};

    const std::optional<std::string> results_text = ReadInput(options.results_file);
    if (!results_text) return Failure{"Cannot read the results file " + DisplayPath(options.results_file) + "."};
    Result<ResultsTable> results = ReadResultsTable(*results_text);
    if (!results) return Failure{"Results file " + DisplayPath(options.results_file) + ": " + results.error()};

    // The field table and the results are moved in here, so the steps below must use v.field and
    // v.results.
    Validation v{std::move(*field), std::move(*results), {}, {}, std::nullopt};
    // Must come before the notes, which are drawn from these figures as well as from the two
    // tables.
    v.accuracy = CompareWithField(v.field, v.results);
    v.notes = ValidationNotes(v.field, v.results, v.accuracy);
    if (options.models_file) {
        Result<StandModels> models = ReadModelsFile(*options.models_file);
        if (!models) return Failure{models.error()};
        Result<FeaturesTable> features = ReadFeaturesFile(options.features_file);
        if (!features) return Failure{features.error()};
        v.comparison = CompareModels(v.field, *features, *models);
    }
    return v;
}

Result<std::vector<std::filesystem::path>> WriteValidationReport(const Validation& v, const ValidateOptions& options) {
    std::error_code ec;
    // With the error code this reports a failure without throwing, and a folder that already
    // exists is no error. The check after it also covers a path that is there but is not a folder.
    std::filesystem::create_directories(options.report_dir, ec);
    if (ec || !std::filesystem::is_directory(options.report_dir)) {
        return Failure{"Cannot create the report folder " + DisplayPath(options.report_dir) + "."};
    }
    // Collects the paths in the order they are written: the CSV, the pictures, then the page. A
    // failure on the way returns at once and leaves the files written so far in the folder.
    std::vector<std::filesystem::path> written;
    Result<std::filesystem::path> csv = WriteText(options.report_dir / "accuracy.csv", AccuracyCsv(v.accuracy));
    if (!csv) return Failure{csv.error()};
    written.push_back(*csv);

    ReportContent content;
    content.field_source = options.field_table.string();
    content.results_source = options.results_file.string();
    // The field plot ids, where the import keeps them beside the plot files.
    content.plot_ids = ReadPlotIds(options.results_file.parent_path() / kPlotIdsName);
    content.accuracy = v.accuracy;
    content.notes = v.notes;
    for (const AttributeAccuracy& a : v.accuracy) {
        if (!a.measured) continue;
        const std::string name = AsciiLower(AttributeName(a.attribute));
        // Both pictures are drawn while this array is being filled, but their errors are looked at
        // only in the loop below, before the canvas is used.
        const struct {
            Result<drawing::Canvas> canvas;
            std::string file;
            std::string caption;
        } pictures[] = {
            {ScatterPicture(a), "scatter_" + name + ".png",
             std::string(AttributeName(a.attribute)) + ": estimated against observed, dashed line 1:1"},
            {ResidualPicture(a, content.plot_ids), "residuals_" + name + ".png",
             std::string(AttributeName(a.attribute)) + ": estimated - observed against observed HGM"},
        };
        for (const auto& picture : pictures) {
            if (!picture.canvas) return Failure{picture.canvas.error()};
            Result<std::string> png = picture.canvas->EncodePng();
            if (!png) return Failure{png.error()};
            // The file has to be written before the bytes are moved into the content below. The
            // picture thus exists twice, as a file of its own and embedded in the page.
            Result<std::filesystem::path> file = WriteText(options.report_dir / picture.file, *png);
            if (!file) return Failure{file.error()};
            written.push_back(*file);
            content.pictures[Index(a.attribute)].push_back(ReportPicture{picture.caption, std::move(*png)});
        }
    }
    if (v.comparison) {
        content.models_table = ModelComparisonRows(*v.comparison);
        // models_file can be dereferenced without a check because LoadValidation sets a comparison
        // only when the option is given.
        content.models_source = options.models_file->string();
        content.features_source = options.features_file.string();
        for (const AttributeComparison& c : v.comparison->attributes) {
            // An attribute without a calibration keeps its row in the table but gets no pictures.
            if (!c.fixed.measured || !c.calibrated) continue;
            const std::string name = AsciiLower(AttributeName(c.fixed.attribute));
            const std::string shown(AttributeName(c.fixed.attribute));
            // The entries point into v.comparison, which outlives the loop, so the figures are not
            // copied. The fixed model stands first, and the page shows the pictures in this order.
            const struct {
                const AttributeAccuracy* figures;
                std::string file;
                std::string caption;
            } pictures[] = {
                {&c.fixed, "models_" + name + "_fixed.png", shown + ": the fixed model against observed"},
                {&c.calibrated_figures, "models_" + name + "_calibrated.png",
                 shown + ": the calibrated model against observed"},
            };
            for (const auto& picture : pictures) {
                Result<drawing::Canvas> canvas = ScatterPicture(*picture.figures);
                if (!canvas) return Failure{canvas.error()};
                Result<std::string> png = canvas->EncodePng();
                if (!png) return Failure{png.error()};
                Result<std::filesystem::path> file = WriteText(options.report_dir / picture.file, *png);
                if (!file) return Failure{file.error()};
                written.push_back(*file);
                content.model_pictures[Index(c.fixed.attribute)].push_back(ReportPicture{picture.caption, std::move(*png)});
            }
        }
    }
    // Written last, because the page embeds the pictures and tables gathered above.
    Result<std::filesystem::path> html = WriteText(options.report_dir / "report.html", ReportHtml(content));
    if (!html) return Failure{html.error()};
    written.push_back(*html);
    return written;
}

ValidateExit RunValidation(const ValidateOptions& options, std::FILE* out, std::FILE* err) {
    // The mapping is parsed here only to tell a wrong option from a failed run: a bad mapping ends
    // with Usage before a file is read. The parsed columns are dropped, and LoadValidation passes
    // the text of the option on.
    if (options.columns) {
        const Result<FieldColumns> columns = ParseColumnMapping(*options.columns);
        if (!columns) {
            std::fprintf(err, "%s\n", columns.error().c_str());
            return ValidateExit::Usage;
        }
    }
    Result<Validation> v = LoadValidation(options);
    if (!v) {
        std::fprintf(err, "%s\n", v.error().c_str());
        return ValidateExit::Failed;
    }
    std::fprintf(out, "%s\n", AccuracyTableText(v->accuracy).c_str());
    for (const std::string& note : v->notes) std::fprintf(out, "%s\n", note.c_str());
    if (v->comparison) {
        std::fprintf(out, "\nFixed and calibrated models, both from the features (%s), models from %s:\n%s",
                     DisplayPath(options.features_file).c_str(), DisplayPath(*options.models_file).c_str(),
                     ModelComparisonText(*v->comparison).c_str());
        if (v->comparison->field_plots_without_features > 0) {
            std::fprintf(out, "%d field plots have no line in the features file and are left out of this comparison.\n",
                         v->comparison->field_plots_without_features);
        }
    }
    // The figures are out before the report is begun, so they reach the user even when writing it
    // fails, and ahead of the error message on the other stream.
    std::fflush(out);

    Result<std::vector<std::filesystem::path>> written = WriteValidationReport(*v, options);
    if (!written) {
        std::fprintf(err, "%s\n", written.error().c_str());
        return ValidateExit::Failed;
    }
    // The count takes in report.html itself. With two measured attributes, one of them calibrated,
    // it is 1 CSV, 4 accuracy pictures, 2 model pictures and the page, 8 files in all.
    std::fprintf(out, "\nReport: %s (%zu files in %s)\n", (options.report_dir / "report.html").string().c_str(),
                 written->size(), options.report_dir.string().c_str());
    return ValidateExit::Completed;
}

}  // namespace kuvo3::validation
