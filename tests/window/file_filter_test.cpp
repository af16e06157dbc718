#include "app/window/file_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kuvo3::window {
namespace {

struct FilterCase {
    const char* filter;
    std::vector<std::string> expected;
};

class FileFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, TranslatesBarSeparatedPairs) {
    EXPECT_EQ(ToQtNameFilters(GetParam().filter), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FileFilterTest,
    ::testing::Values(
        // The terrain header dialog: the description already shows its pattern.
        FilterCase{"HDR files (*.hdr)|*.hdr", {"HDR files (*.hdr)"}},
        // A plain description gets its pattern in brackets.
        FilterCase{"Header files|*.hdr", {"Header files (*.hdr)"}},
        // Several pairs, in order.
        FilterCase{"HDR files (*.hdr)|*.hdr|All files|*.*", {"HDR files (*.hdr)", "All files (*.*)"}},
        // Several patterns in one pair: ';' becomes a blank, also when already shown.
        FilterCase{"Rasters|*.bin;*.flt", {"Rasters (*.bin *.flt)"}},
        FilterCase{"Rasters (*.bin;*.flt)|*.bin;*.flt", {"Rasters (*.bin;*.flt)"}},
        // Brackets in the description that show something else than the pattern.
        FilterCase{"Headers (ESRI)|*.hdr", {"Headers (ESRI) (*.hdr)"}},
        FilterCase{"HDR files (*.txt)|*.hdr", {"HDR files (*.txt) (*.hdr)"}},
        // A pair without a pattern matches every file; a trailing bar adds nothing.
        FilterCase{"Everything", {"Everything (*)"}},
        FilterCase{"Everything|", {"Everything (*)"}},
        FilterCase{"HDR files|*.hdr|", {"HDR files (*.hdr)"}},
        // No filter, no entries.
        FilterCase{"", {}}));

}  // namespace
}  // namespace kuvo3::window
