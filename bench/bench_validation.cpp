// Validation of a large survey against its field plots: reading the results file and
// the field table, joining and computing the figures, and drawing a scatter picture.
// Each against a floor that reads the same bytes (counting line ends).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include "common/number_format.h"
#include "validation/accuracy.h"
#include "validation/accuracy_plots.h"
#include "validation/csv_table.h"
#include "validation/field_table.h"
#include "validation/results_reader.h"

namespace kuvo3::validation {
namespace {

// The number of rows in both texts, header not counted; the two reading benchmarks compare their
// row counts with it.
constexpr int kPlots = 20000;

// Two texts about the same plots: results carries noisy estimates and field the values they were
// derived from, so a join finds each plot in both.
struct Survey {
    std::string results;
    std::string field;
};

// Built by the first call and kept for the rest of the run, so the benchmarks share one survey and
// references to its texts stay valid. The constant seed repeats the same random sequence from run
// to run.
const Survey& MakeSurvey() {
    static const Survey survey = [] {
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 0.15);
        std::uniform_real_distribution<double> height(8.0, 28.0);
        Survey s;
        s.results = "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n";
        s.field = "plot,x,y,stand_type,trees,hgm_m,g_m2ha,n_ha,dgm_cm,vol_m3ha\r\n";
        for (int p = 1; p <= kPlots; ++p) {
            // The height alone decides the other true values. A height of 20 gives g = 24, n =
            // 1500, d = 22 and v = 0.45 * 24 * 20 = 216.
            const double h = height(rng);
            const double g = 1.2 * h;
            const double n = 30000.0 / h;
            const double d = 1.1 * h;
            const double v = 0.45 * g * h;
            // Each call draws fresh noise, so the five estimates of a plot err independently. A
            // draw of 0.1 turns 216 into 237.6.
            const auto est = [&](double x) { return x * (1.0 + noise(rng)); };
            // The line ends in a comma that the header lacks, and the header has spaces after its
            // commas, so the reader has to cope with both. The plot number takes the pattern 000
            // here but 0 in the field table.
            s.results += FormatNumber(p, "000") + ",2514123.46,6855432.10," + FormatNumber(est(v), "#.0") + "," +
                         FormatNumber(est(g), "#.0") + "," + FormatNumber(est(n), "#") + "," +
                         FormatNumber(est(h), "#.0") + "," + FormatNumber(est(d), "#.0") + ",\r\n";
            s.field += FormatNumber(p, "0") + ",2514123.46,6855432.10,mature_pine,20," + FormatNumber(h, "0.00") + "," +
                       FormatNumber(g, "0.00") + "," + FormatNumber(n, "0.0") + "," + FormatNumber(d, "0.00") + "," +
                       FormatNumber(v, "0.0") + "\r\n";
        }
        return s;
    }();
    return survey;
}

// The floor: one pass over the bytes, counting line ends.
void BM_FloorScanResults(benchmark::State& state) {
    // Fetched before the loop, so that building the survey is not timed.
    const std::string& text = MakeSurvey().results;
    for (auto _ : state) benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '\n'));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FloorScanResults)->Unit(benchmark::kMicrosecond);

void BM_ReadResultsTable(benchmark::State& state) {
    const std::string& text = MakeSurvey().results;
    for (auto _ : state) {
        Result<ResultsTable> table = ReadResultsTable(text);
        if (!table || table->lines.size() != kPlots) state.SkipWithError("the results did not read back");
        benchmark::DoNotOptimize(table);
    }
    // The same byte count as in BM_FloorScanResults, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadResultsTable)->Unit(benchmark::kMicrosecond);

void BM_FloorScanField(benchmark::State& state) {
    const std::string& text = MakeSurvey().field;
    for (auto _ : state) benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '\n'));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FloorScanField)->Unit(benchmark::kMicrosecond);

void BM_ReadFieldTable(benchmark::State& state) {
    const std::string& text = MakeSurvey().field;
    // The mapping is parsed once, outside the timed loop. It names a field column for each of the
    // five attributes and leaves others, such as stand_type, unmapped.
    Result<FieldColumns> columns = ParseColumnMapping("Vol=vol_m3ha,G=g_m2ha,N=n_ha,HGM=hgm_m,DGM=dgm_cm");
    for (auto _ : state) {
        // Splitting the text and picking out the mapped columns are timed together, since each
        // iteration parses the text afresh.
        Result<CsvTable> csv = ParseCsv(text);
        Result<FieldTable> field = ReadFieldTable(*csv, *columns);
        if (!field || field->plots.size() != kPlots) state.SkipWithError("the field table did not read back");
        benchmark::DoNotOptimize(field);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadFieldTable)->Unit(benchmark::kMicrosecond);

void BM_CompareWithField(benchmark::State& state) {
    Result<FieldColumns> columns = ParseColumnMapping("Vol=vol_m3ha,G=g_m2ha,N=n_ha,HGM=hgm_m,DGM=dgm_cm");
    // Both tables are read ahead of the loop, which leaves only the join and the figures to be
    // timed.
    const Result<FieldTable> field = ReadFieldTable(*ParseCsv(MakeSurvey().field), *columns);
    const Result<ResultsTable> results = ReadResultsTable(MakeSurvey().results);
    for (auto _ : state) {
        auto accuracy = CompareWithField(*field, *results);
        benchmark::DoNotOptimize(accuracy);
    }
}
BENCHMARK(BM_CompareWithField)->Unit(benchmark::kMicrosecond);

void BM_ScatterPicturePng(benchmark::State& state) {
    // Only the volume is mapped, as the picture below draws that attribute alone.
    Result<FieldColumns> columns = ParseColumnMapping("Vol=vol_m3ha");
    const Result<FieldTable> field = ReadFieldTable(*ParseCsv(MakeSurvey().field), *columns);
    const Result<ResultsTable> results = ReadResultsTable(MakeSurvey().results);
    const auto accuracy = CompareWithField(*field, *results);
    for (auto _ : state) {
        // Drawing and PNG encoding are timed as one step; the comparison above runs once, untimed.
        Result<drawing::Canvas> canvas = ScatterPicture(accuracy[Index(Attribute::Vol)]);
        Result<std::string> png = canvas->EncodePng();
        benchmark::DoNotOptimize(png);
    }
    state.SetLabel(std::to_string(kPlots) + " points");
}
BENCHMARK(BM_ScatterPicturePng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kuvo3::validation
