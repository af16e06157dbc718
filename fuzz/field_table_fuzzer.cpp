// The validation's field table reader on a fuzzed CSV, with the plot number and attribute
// columns found by name and named by --columns, against a fixed results file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/validation_fuzz.h"
#include "validation/csv_table.h"
#include "validation/field_table.h"
#include "validation/results_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuvo3::validation;
    static const ResultsTable results = *ReadResultsTable(
        "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n"
        "001,10.00,20.00,110.0,20.0,1000,18.0,20.0,\r\n"
        "002,11.00,21.00,90.0,,800,12.0,15.0,\r\n"
        "003,12.00,22.00,130.0,25.0,-50,20.0,24.0,\r\n");
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the input's bytes as text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto csv = ParseCsv(text);
    if (!csv) {
        kuvo3::fuzz::CheckValidationRefusal(csv.error());
        return 0;
    }
    FieldColumns by_name;
    FieldColumns named = *ParseColumnMapping("Vol=vol,HGM=h,DGM=d");
    named.id = "plot";
    for (const FieldColumns& columns : {by_name, named}) {
        const auto field = ReadFieldTable(*csv, columns);
        if (!field) {
            kuvo3::fuzz::CheckValidationRefusal(field.error());
            continue;
        }
        kuvo3::fuzz::CheckValidation(*field, results);
    }
    // The column mapping as --columns gives it.
    const auto mapping = ParseColumnMapping(text);
    if (!mapping) kuvo3::fuzz::CheckValidationRefusal(mapping.error());
    return 0;
}
