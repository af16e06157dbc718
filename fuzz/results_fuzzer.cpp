// The validation's results file reader on a fuzzed text, against a fixed field table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/validation_fuzz.h"
#include "validation/csv_table.h"
#include "validation/field_table.h"
#include "validation/results_reader.h"

// Hands the input bytes to the results reader as text and follows one of two paths: a refusal has
// its message checked and ends the run, while a table that was read is compared with the fixed
// field table through the shared validation checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kuvo3::validation;
    // Being static, the table is parsed on the first input only. Plot 2 leaves n empty, so the
    // comparison also meets a missing field value.
    static const FieldTable field = *ReadFieldTable(*ParseCsv("plot,vol,g,n,hgm,dgm\r\n"
                                                              "1,100,18,900,17,19\r\n"
                                                              "2,100,16,,12,16\r\n"
                                                              "3,120,24,100,21,25\r\n"),
                                                    FieldColumns{});
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the input's bytes as text.
    const auto results = ReadResultsTable(std::string(reinterpret_cast<const char*>(data), size));
    if (!results) {
        kuvo3::fuzz::CheckValidationRefusal(results.error());
        return 0;
    }
    kuvo3::fuzz::Check(results->lines.size() + results->set_aside.size() + results->unreadable_lines.size() <= size,
                       "more lines than bytes");
    kuvo3::fuzz::CheckValidation(field, *results);
    return 0;
}
