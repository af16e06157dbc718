// Which LAZ decoder kuvo3-import runs: the override, the installed one beside the program,
// the source tree's, in that order, and what it says when none is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/laz_decoder_path.h"
#include "support/temp_dir.h"

namespace kuvo3::import {
namespace {

// A decoder folder: lazcat.js, with or without node_modules/laz-perf.
enum class Decoder { Absent, ScriptOnly, Complete };

// An absent decoder gets no folder at all. For a complete one an empty laz-perf folder is enough,
// because FindLazDecoder is only asked for a path here and no script is run.
void MakeDecoder(const std::filesystem::path& folder, Decoder decoder) {
    if (decoder == Decoder::Absent) return;
    testing::WriteFile(folder / "lazcat.js", "// decoder\n");
    if (decoder == Decoder::Complete) std::filesystem::create_directories(folder / "node_modules" / "laz-perf");
}

// Each case lays out its own places under a temporary folder and hands them to FindLazDecoder, so
// the result does not depend on what is installed on the machine. The installed and source places
// count only with laz-perf beside the script, so an installed script alone gives way to the source
// tree's.
TEST(LazDecoderPathTest, TakesTheOverrideThenTheInstalledThenTheSourceTreesDecoder) {
    struct Case {
        const char* name;
        Decoder installed;
        Decoder source;
        // Kept apart from override_exists so that a case can name a script that is not there: that
        // fails, though both other decoders are complete.
        bool override_given;
        bool override_exists;
        const char* expected;  // "installed", "source", "override" or "" for a failure
    };
    const std::vector<Case> cases = {
        {"both complete: the installed one", Decoder::Complete, Decoder::Complete, false, false, "installed"},
        {"only the installed one", Decoder::Complete, Decoder::Absent, false, false, "installed"},
        {"only the source tree's", Decoder::Absent, Decoder::Complete, false, false, "source"},
        {"installed without laz-perf: the source tree's", Decoder::ScriptOnly, Decoder::Complete, false, false,
         "source"},
        {"neither has laz-perf", Decoder::ScriptOnly, Decoder::ScriptOnly, false, false, ""},
        {"none at all", Decoder::Absent, Decoder::Absent, false, false, ""},
        {"an override wins over both", Decoder::Complete, Decoder::Complete, true, true, "override"},
        {"a missing override is a failure", Decoder::Complete, Decoder::Complete, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a decoder made for one is not found by the next.
        testing::TempDir dir;
        MakeDecoder(dir / "prefix/share/kuvo3/lazperf", c.installed);
        MakeDecoder(dir / "src/import/lazperf", c.source);
        // The override is a bare script with no laz-perf beside it, and is still expected to be
        // taken, unlike the other two places.
        if (c.override_exists) testing::WriteFile(dir / "own/lazcat.js", "// own\n");
        LazDecoderPlaces places;
        places.installed_script = dir / "prefix/share/kuvo3/lazperf/lazcat.js";
        places.source_script = dir / "src/import/lazperf/lazcat.js";
        if (c.override_given) places.override_script = (dir / "own/lazcat.js").string();

        const auto found = FindLazDecoder(places);
        const std::string expected = c.expected;
        if (expected.empty()) {
            ASSERT_FALSE(found.ok()) << found->string();
            EXPECT_NE(found.error().find("laz-perf"), std::string::npos) << found.error();
            continue;
        }
        ASSERT_TRUE(found.ok()) << found.error();
        // The override is converted to a path to give all branches of the conditional one type.
        const std::filesystem::path want = expected == "installed" ? places.installed_script
                                         : expected == "source"    ? places.source_script
                                                                   : std::filesystem::path(places.override_script);
        EXPECT_EQ(*found, want);
    }
}

TEST(LazDecoderPathTest, AMissingDecoderNamesWhereItLookedAndHowToInstallIt) {
    testing::TempDir dir;
    LazDecoderPlaces places;
    places.installed_script = dir / "usr/share/kuvo3/lazperf/lazcat.js";
    places.source_script = dir / "src/import/lazperf/lazcat.js";
    const auto found = FindLazDecoder(places);
    ASSERT_FALSE(found.ok());
    const std::string& text = found.error();
    // The message has to name both folders searched and three ways out: the package, npm ci and
    // KUVO3_LAZCAT.
    for (const std::string& part : {(dir / "usr/share/kuvo3/lazperf").string(), (dir / "src/import/lazperf").string(),
                                   std::string("kuvo3 package"), std::string("npm ci"), std::string("KUVO3_LAZCAT")}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
    }
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line: " << text;
}

TEST(LazDecoderPathTest, AProgramWhoseFolderIsUnknownStillFindsTheSourceTreesDecoder) {
    testing::TempDir dir;
    MakeDecoder(dir / "src/import/lazperf", Decoder::Complete);
    // installed_script stays an empty path, the state this test is about; the search must pass
    // over it and go on to the source tree.
    LazDecoderPlaces places;
    places.source_script = dir / "src/import/lazperf/lazcat.js";
    const auto found = FindLazDecoder(places);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(*found, places.source_script);
}

}  // namespace
}  // namespace kuvo3::import
