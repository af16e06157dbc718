// The calibration's features file reader on a fuzzed text: a refusal is one plain line;
// an accepted table has no more plots than lines and lists each plot once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "validation/features_table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kuvo3::fuzz::Check;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the input's bytes as text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto table = kuvo3::validation::ReadFeaturesTable(text);
    if (!table) {
        kuvo3::fuzz::CheckOneLine(table.error(), "a refusal is not one plain line");
        Check(table.error().size() <= kuvo3::fuzz::kLongestMessage, "a refusal is too long", table.error());
        return 0;
    }
    Check(table->order.size() == table->plots.size(), "the plot order does not list every plot once");
    Check(table->order.size() <= size, "more plots than bytes");
    const std::unordered_set<long long> distinct(table->order.begin(), table->order.end());
    Check(distinct.size() == table->order.size(), "a plot listed twice");
    return 0;
}
