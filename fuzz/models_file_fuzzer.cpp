// The models file reader on a fuzzed text: a refusal is one plain line; what it accepts
// has every coefficient finite, and written out again reads back to the same models.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "estimation/models_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kuvo3::fuzz::Check;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the input's bytes as text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto models = kuvo3::ParseModelsText(text, "models.txt");
    if (!models) {
        kuvo3::fuzz::CheckOneLine(models.error(), "a refusal is not one plain line");
        Check(models.error().size() <= kuvo3::fuzz::kLongestMessage, "a refusal is too long", models.error());
        return 0;
    }
    for (std::size_t a = 0; a < kuvo3::kModelAttributeCount; ++a) {
        const kuvo3::StandModel& model = models->models[a];
        Check(model.coefficients.size() == kuvo3::FormOf(kuvo3::kModelAttributes[a]).terms.size() + 1,
              "a model without one coefficient per term and its intercept");
        for (double b : model.coefficients) Check(std::isfinite(b), "a coefficient that is not finite");
        Check(std::isfinite(model.residual_variance) && model.residual_variance >= 0, "a bad variance");
    }
    const auto again = kuvo3::ParseModelsText(kuvo3::FormatModelsText(*models, "again"), "again");
    Check(again.ok(), "accepted models written out are refused", again.ok() ? "" : again.error());
    for (std::size_t a = 0; a < kuvo3::kModelAttributeCount; ++a) {
        Check(again->calibrated[a] == models->calibrated[a] &&
                  again->models[a].coefficients == models->models[a].coefficients,
              "models written out read back otherwise");
    }
    return 0;
}
