/*
 * Runs a calibration from the field table and features file to a models file. RunCalibration
 * checks the column mapping, has LoadCalibration join the plots and fit each attribute that has a
 * field column, and prints the table and notes. CalibratedModels then lays the successful fits
 * over the fixed models, and the result is written under an output lock. A refused attribute does
 * not stop the run: it becomes a note and keeps its fixed model. The run fails when a file cannot
 * be read, locked or written, or when nothing was calibrated.
 */
#include "calibration/calibrate_command.h"

#include "common/output_lock.h"
#include "common/system_paths.h"
#include "common/text_file.h"
#include "estimation/models_file.h"
#include "validation/accuracy_table.h"

namespace kuvo3::calibration {
namespace {

// Returns an empty string when no plot was left out, which the caller takes as no note.
std::string LeftOutNote(const std::string& name, const CalibrationLeftOut& left_out) {
    const int total = left_out.no_features + left_out.undefined_feature + left_out.outside_response;
    if (total == 0) return {};
    std::string parts;
    // Reasons with a count of 0 are skipped. For a name Vol and counts 2, 0 and 1 the note reads
    // "Vol: 3 field plots left out: 2 without a line in the features file, 1 with a field value
    // the model's transform cannot take."
    const auto add = [&](int count, const char* what) {
        if (count == 0) return;
        if (!parts.empty()) parts += ", ";
        parts += std::to_string(count) + " " + what;
    };
    add(left_out.no_features, "without a line in the features file");
    add(left_out.undefined_feature, "with a feature the model cannot read (undefined or outside its transform)");
    add(left_out.outside_response, "with a field value the model's transform cannot take");
    return name + ": " + std::to_string(total) + (total == 1 ? " field plot" : " field plots") + " left out: " +
           parts + ".";
}

// The seven cells follow the header of CalibrationTableText from its n column on; a change of
// order here needs the same change there.
std::vector<std::string> FigureCells(const validation::AttributeAccuracy& a) {
    using validation::FigureText;
    return {std::to_string(a.n),           FigureText(a.bias, "0.00", "-"), FigureText(a.bias_pct, "0.0", "-"),
            FigureText(a.rmse, "0.00", "-"), FigureText(a.rmse_pct, "0.0", "-"), FigureText(a.r2, "0.000", "-"),
            std::to_string(a.negative_estimates)};
}

}  // namespace

// Fails with the reader's own message if either file cannot be read. A refused fit is no failure
// here.
Result<Calibration> LoadCalibration(const CalibrateOptions& options) {
    // Field plots named by the ids the plots import numbered, where it keeps them beside the
    // plot files (and the features file).
    auto field = validation::ReadFieldTableFile(
        options.field_table, options.id_column, options.columns,
        validation::ReadPlotIds(options.features_file.parent_path() / kPlotIdsName));
    if (!field) return Failure{field.error()};
    auto features = validation::ReadFeaturesFile(options.features_file);
    if (!features) return Failure{features.error()};

    Calibration calibration{std::move(*field), std::move(*features), {}, {}};
    for (ModelAttribute attribute : kModelAttributes) {
        const auto a = static_cast<std::size_t>(attribute);
        // An attribute without a field column keeps an empty entry, which the table and
        // CalibratedModels skip.
        if (!calibration.field.columns[a]) continue;
        const ModelForm& form = FormOf(attribute);
        CalibrationLeftOut left_out;
        std::vector<CalibrationSample> samples;
        for (const validation::FieldPlot& plot : calibration.field.plots) {
            // A plot without a field value for this attribute is passed over uncounted, so the
            // left-out note covers only plots that had a value to offer.
            if (!plot.values[a]) continue;
            const auto found = calibration.features.plots.find(plot.plot);
            if (found == calibration.features.plots.end()) {
                ++left_out.no_features;
                continue;
            }
            // The plot's features are copied along with its value for this attribute, so the same
            // plot can be used for one attribute and left out for another.
            CalibrationSample sample{plot.plot, found->second, *plot.values[a]};
            if (UsableSample(form, sample, left_out)) samples.push_back(sample);
        }
        AttributeCalibration result = CalibrateAttribute(attribute, samples);
        // CalibrateAttribute sees only the samples that passed and leaves these counters at zero,
        // so they are filled in here.
        result.left_out = left_out;
        const std::string name(ModelAttributeName(attribute));
        // The notes keep this order within an attribute: plots left out, refusal, then remarks on
        // the fit. They are copied before the result is moved away below.
        if (const std::string note = LeftOutNote(name, left_out); !note.empty()) calibration.notes.push_back(note);
        if (result.refusal) calibration.notes.push_back(*result.refusal);
        for (const std::string& note : result.notes) calibration.notes.push_back(note);
        calibration.attributes[a] = std::move(result);
    }
    // Added once, after the loop, because it concerns the features file and not one attribute.
    if (!calibration.features.repeated_plots.empty()) {
        const std::size_t repeated = calibration.features.repeated_plots.size();
        calibration.notes.push_back(std::to_string(repeated) +
                                    (repeated == 1 ? " plot number stands" : " plot numbers stand") +
                                    " on several lines of the features file; each counts once, with the features of "
                                    "its last line.");
    }
    return calibration;
}

// Starts from the fixed models, so an attribute that was not fitted or was refused still has a
// usable model.
StandModels CalibratedModels(const Calibration& calibration) {
    StandModels models = FixedStandModels();
    for (std::size_t a = 0; a < kModelAttributeCount; ++a) {
        const auto& result = calibration.attributes[a];
        // The model of a refused result was never filled; copying it would replace the fixed model
        // with an empty one.
        if (!result || result->refusal) continue;
        models.models[a] = result->model;
        models.calibrated[a] = true;
    }
    return models;
}

std::string CalibrationTableText(const Calibration& calibration) {
    std::vector<std::vector<std::string>> rows = {
        {"attribute", "unit", "model", "n", "bias", "bias %", "RMSE", "RMSE %", "R2", "negative"}};
    for (ModelAttribute attribute : kModelAttributes) {
        const auto& result = calibration.attributes[static_cast<std::size_t>(attribute)];
        if (!result) continue;
        const std::string name(ModelAttributeName(attribute));
        const std::string unit(validation::AttributeUnit(static_cast<validation::Attribute>(attribute)));
        const struct {
            const char* model;
            const validation::AttributeAccuracy* figures;
        } kinds[] = {{"fixed", &result->fixed}, {"calibrated", &result->fitted}, {"leave-one-out", &result->left_one_out}};
        bool first = true;
        for (const auto& kind : kinds) {
            // A refused attribute gets its fixed row alone, since the figures of the other two
            // kinds were not computed.
            if (result->refusal && kind.figures != &result->fixed) continue;
            // The name and unit stand only on the attribute's first row; the rows below it leave
            // them blank.
            std::vector<std::string> row = {first ? name : "", first ? unit : "", kind.model};
            for (std::string& cell : FigureCells(*kind.figures)) row.push_back(std::move(cell));
            rows.push_back(std::move(row));
            first = false;
        }
    }
    return validation::AlignedTableText(rows, 3);
}

CalibrateExit RunCalibration(const CalibrateOptions& options, std::FILE* out, std::FILE* err) {
    if (options.columns) {
        // Parsed only to check it, and the result is dropped: LoadCalibration gets the text
        // itself. A bad mapping thus ends as a usage error before any file is read.
        const auto columns = validation::ParseColumnMapping(*options.columns);
        if (!columns) {
            std::fprintf(err, "%s\n", columns.error().c_str());
            return CalibrateExit::Usage;
        }
    }
    auto calibration = LoadCalibration(options);
    if (!calibration) {
        std::fprintf(err, "%s\n", calibration.error().c_str());
        return CalibrateExit::Failed;
    }
    // Printed before the outcome is known, so the figures and reasons for refusal appear even when
    // no models file is written. The flush puts them out ahead of the error messages below.
    std::fprintf(out, "%s", CalibrationTableText(*calibration).c_str());
    for (const std::string& note : calibration->notes) std::fprintf(out, "%s\n", note.c_str());
    std::fflush(out);

    const StandModels models = CalibratedModels(*calibration);
    // The test depends on CalibratedNames returning exactly this word when no attribute is
    // calibrated.
    if (CalibratedNames(models) == "none") {
        std::fprintf(err, "No attribute could be calibrated; no models file was written.\n");
        return CalibrateExit::Failed;
    }
    // Taken only once there is something to write. The lock object stays in scope until the
    // function returns, past the write.
    auto lock = OutputLock::TakeFile(options.models_file, "the models file");
    if (!lock) {
        std::fprintf(err, "%s\n", lock.error().c_str());
        return CalibrateExit::Failed;
    }
    const std::string comments = "KUVO3 stand models, calibrated by kuvo3-cli --calibrate.\nField table: " +
                                 DisplayPath(options.field_table) + "\nFeatures: " + DisplayPath(options.features_file) +
                                 "\nThe attributes without a section keep the fixed models.";
    if (!WriteTextFile(options.models_file, FormatModelsText(models, comments))) {
        std::fprintf(err, "Cannot write the models file %s.\n", DisplayPath(options.models_file).c_str());
        return CalibrateExit::Failed;
    }
    std::fprintf(out, "\nModels: %s (calibrated: %s)\n", DisplayPath(options.models_file).c_str(),
                 CalibratedNames(models).c_str());
    // Reached with one calibrated attribute or more, even if others were refused.
    return CalibrateExit::Completed;
}

}  // namespace kuvo3::calibration
