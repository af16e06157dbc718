/*
 * Follows a validation from its two input files to the finished report. OptionsIn writes the
 * shared fixtures into a temporary folder, LoadValidation turns them into paired values and
 * figures, and the pictures and the page are made from that result. The picture tests look at
 * pixels by colour, while the page tests write the report and read the files back from disk. The
 * last test runs the whole command and compares its exit code and the text on both streams.
 */
#include "validation/report_html.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "support/temp_dir.h"
#include "validation/accuracy_plots.h"
#include "validation/accuracy_table.h"
#include "validation/base64.h"
#include "validation/validate_command.h"

namespace kuvo3::validation {
namespace {

TEST(Base64, MatchesTheStandardVectors) {
    // The lengths 0 to 6 cover each remainder modulo 3: one byte left over gives two padding
    // signs, as in "Zg==", two give one, as in "Zm8=", and full groups give none.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) EXPECT_EQ(Base64(plain), encoded) << plain;
    // The explicit length keeps the closing NUL byte. The 24 bits split into 63, 63, 56 and 0,
    // which are '/', '/', '4' and 'A'; bytes of 0x80 and above would go wrong if they were
    // sign-extended.
    EXPECT_EQ(Base64(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(HtmlEscape, EscapesMarkup) {
    // The ampersand has to be replaced before the other characters or in the same pass. Replaced
    // last, it would turn "&lt;" into "&amp;lt;".
    EXPECT_EQ(HtmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
}

// Writes both fixture files and returns options that point at them. The report folder is just
// named here and not created, and the results file lies directly in dir, which is where a test can
// later put plot_ids.csv beside it.
ValidateOptions OptionsIn(const kuvo3::testing::TempDir& dir) {
    kuvo3::testing::WriteFile(dir / "field.csv", testing::kFieldText);
    kuvo3::testing::WriteFile(dir / "results.txt", testing::kResultsText);
    return ValidateOptions{dir / "field.csv", std::nullopt, testing::kColumns, dir / "results.txt", dir / "report"};
}

// Tells whether at least one pixel is clearly red. The bounds on green and blue rule out white,
// greys and pale tints, whose other channels are high as well.
bool HasStrongRed(const drawing::Canvas& canvas) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const drawing::Colour c = canvas.PixelAt(x, y);
            if (c.red > 0.7 && c.green < 0.3 && c.blue < 0.3) return true;
        }
    }
    return false;
}

TEST(AccuracyPictures, NegativeEstimatesAreDrawnInRed) {
    kuvo3::testing::TempDir dir;
    const Result<Validation> v = LoadValidation(OptionsIn(dir));
    ASSERT_TRUE(v.ok()) << v.error();
    // Plot 3 has an estimate of -50 for N, while the Vol estimates are all positive. The volume
    // picture is therefore the control: it shows that axes, labels and ordinary points bring in no
    // strong red themselves.
    const Result<drawing::Canvas> stems = ScatterPicture(v->accuracy[Index(Attribute::N)]);
    const Result<drawing::Canvas> volume = ScatterPicture(v->accuracy[Index(Attribute::Vol)]);
    ASSERT_TRUE(stems.ok() && volume.ok());
    EXPECT_TRUE(HasStrongRed(*stems));
    EXPECT_FALSE(HasStrongRed(*volume));
    const Result<drawing::Canvas> residuals = ResidualPicture(v->accuracy[Index(Attribute::N)]);
    ASSERT_TRUE(residuals.ok());
    EXPECT_TRUE(HasStrongRed(*residuals));
}

// Counts clearly blue pixels as a measure of how many points were drawn. The required lead of blue
// over red drops greys, where it is 0, and the limit on green drops light blues.
int BluePixels(const drawing::Canvas& canvas) {
    int n = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const drawing::Colour c = canvas.PixelAt(x, y);
            if (c.blue > 0.6 && c.blue - c.red > 0.3 && c.green < 0.6) ++n;
        }
    }
    return n;
}

TEST(AccuracyPictures, WithoutAFieldHgmResidualsAreDrawnAgainstTheAttributeItself) {
    AttributeAccuracy stems;
    stems.attribute = Attribute::N;
    stems.measured = true;
    // The two values run from 400 to 950 and from 380 to 1051, so their difference goes from -20
    // to 101 in steps of 11 and the points lie apart instead of covering each other.
    for (int i = 0; i < 12; ++i) {
        stems.pairs.push_back(PairedValue{100 + i, 400.0 + 50.0 * i, 380.0 + 61.0 * i, std::nullopt});
    }
    ComputeFigures(stems);
    const Result<drawing::Canvas> without_hgm = ResidualPicture(stems);
    ASSERT_TRUE(without_hgm.ok());
    // Asks for more than 120 blue pixels, about ten for each of the 12 plots. Leaving out plots
    // for want of a field HGM would bring the count down.
    EXPECT_GT(BluePixels(*without_hgm), 12 * 10);  // every plot drawn
    // With a field HGM for some plots, only those are drawn, against it.
    for (int i = 0; i < 3; ++i) stems.pairs[static_cast<std::size_t>(i)].observed_hgm = 10.0 + i;
    // The figures need no second ComputeFigures call here, since setting observed_hgm leaves the
    // two compared values as they were.
    const Result<drawing::Canvas> with_hgm = ResidualPicture(stems);
    ASSERT_TRUE(with_hgm.ok());
    EXPECT_GT(BluePixels(*with_hgm), 3 * 10);
    // Three points have to cover less than twelve did. The lower bound above alone would also pass
    // if the plots without an HGM were still drawn.
    EXPECT_LT(BluePixels(*with_hgm), BluePixels(*without_hgm));
}

TEST(ReportHtml, IsOnePageWithEverythingEmbedded) {
    kuvo3::testing::TempDir dir;
    const ValidateOptions options = OptionsIn(dir);
    const Result<Validation> v = LoadValidation(options);
    ASSERT_TRUE(v.ok()) << v.error();
    const Result<std::vector<std::filesystem::path>> written = WriteValidationReport(*v, options);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written->size(), 1u + 2u * 5u + 1u);  // accuracy.csv, two pictures per attribute, the page

    const std::string png = kuvo3::testing::ReadFile(options.report_dir / "scatter_vol.png");
    EXPECT_TRUE(png.starts_with("\x89PNG"));
    EXPECT_TRUE(std::filesystem::exists(options.report_dir / "residuals_hgm.png"));
    EXPECT_EQ(kuvo3::testing::ReadFile(options.report_dir / "accuracy.csv").substr(0, 9), "attribute");

    // The -0.125 looked for in this page equals 1 - 300 / 266.67 for Vol: three residuals of 10 in
    // size, against field values 100, 100 and 120 spread around their mean of 106.67.
    const std::string html = kuvo3::testing::ReadFile(options.report_dir / "report.html");
    ASSERT_FALSE(html.empty());
    // The closing quote in the search text matters: it shows that the data ends where the file on
    // disk ends, so the whole picture is embedded and not just its beginning.
    EXPECT_NE(html.find("data:image/png;base64," + Base64(png) + "\""), std::string::npos);
    // Nothing is fetched: every src is a data URI and nothing links out.
    for (std::size_t at = html.find("src="); at != std::string::npos; at = html.find("src=", at + 1)) {
        // The 15 characters are exactly the length of the expected text, src=" followed by
        // data:image.
        EXPECT_EQ(html.substr(at, 15), "src=\"data:image");
    }
    // Embedded pictures cannot set this off by chance, because the Base64 alphabet has no colon.
    EXPECT_EQ(html.find("://"), std::string::npos);
    EXPECT_EQ(html.find("<link"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // The table, the notes and the worst plots are there.
    EXPECT_NE(html.find("<td class=\"num\">-0.125</td>"), std::string::npos);
    // N has two pairs, plots 1 and 3, since plot 2 has no field N and plot 4 no results line.
    // Their estimates are 1000 and -50.
    EXPECT_NE(html.find("1 of 2 estimates are negative"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"num negative\">-50.0</td>"), std::string::npos);
    // When the page has sections, equal positions mean that the one for Vol comes first.
    EXPECT_EQ(html.find("<section id=\"Vol\">\n<h2>Vol, stem volume (m3/ha)</h2>"), html.find("<section"));
}

TEST(ReportHtml, NamesThePlotsByTheFieldIdsTheRootKeeps) {
    kuvo3::testing::TempDir dir;
    const ValidateOptions options = OptionsIn(dir);
    const Result<Validation> v = LoadValidation(options);
    ASSERT_TRUE(v.ok()) << v.error();
    ASSERT_TRUE(WriteValidationReport(*v, options).ok());
    const std::string by_number = kuvo3::testing::ReadFile(options.report_dir / "report.html");
    EXPECT_NE(by_number.find("<td class=\"num\">003</td>"), std::string::npos);
    const std::string picture_by_number = kuvo3::testing::ReadFile(options.report_dir / "residuals_vol.png");
    // Beside the results file, as the import keeps it: plot 3 is field plot "PEPQ<3>".
    kuvo3::testing::WriteFile(dir / "plot_ids.csv", "plot,id\r\n1,PEPQ1\r\n3,PEPQ<3>\r\n");
    // The same loaded validation is written again over the first report. The ids must therefore be
    // looked up while writing, because nothing is reloaded after plot_ids.csv appears.
    ASSERT_TRUE(WriteValidationReport(*v, options).ok());
    const std::string by_id = kuvo3::testing::ReadFile(options.report_dir / "report.html");
    EXPECT_NE(by_id.find("<td class=\"num\">PEPQ&lt;3&gt;</td>"), std::string::npos);
    EXPECT_EQ(by_id.find("<td class=\"num\">003</td>"), std::string::npos);
    // The residual pictures label the plots with the ids too.
    EXPECT_NE(kuvo3::testing::ReadFile(options.report_dir / "residuals_vol.png"), picture_by_number);

    // A field table that names its plots by those ids joins the same plots.
    std::string field = kuvo3::testing::ReadFile(options.field_table);
    // The line break in front ties the number to the start of a row, so "\n1," finds plot 1 and
    // not a 1 inside another cell. The comma is part of the match and is put back by the
    // replacement.
    for (const auto& [number, id] : {std::pair{"\n1,", "\nPEPQ1,"}, std::pair{"\n3,", "\n\"PEPQ<3>\","}}) {
        const auto at = field.find(number);
        ASSERT_NE(at, std::string::npos) << field;
        field.replace(at, std::strlen(number), id);
    }
    // The copy keeps the same results file, and with it the plot_ids.csv beside it that links the
    // ids to plot numbers. Just the field table differs.
    ValidateOptions by_ids = options;
    by_ids.field_table = dir / "field_ids.csv";
    kuvo3::testing::WriteFile(by_ids.field_table, field);
    const Result<Validation> joined = LoadValidation(by_ids);
    ASSERT_TRUE(joined.ok()) << joined.error();
    // Comparing the CSV text checks all the figures it holds at once, without listing them here.
    EXPECT_EQ(AccuracyCsv(joined->accuracy), AccuracyCsv(v->accuracy));
    EXPECT_TRUE(joined->field.rows_without_plot.empty());
}

TEST(RunValidation, ExitsWithTheRightCodeAndNamesWhatIsWrong) {
    kuvo3::testing::TempDir dir;
    const ValidateOptions good = OptionsIn(dir);
    // The options are filled by position: field table, an optional left empty, column mapping,
    // results file, report folder. The last case puts the report below field.csv, a regular file,
    // so the folder cannot be created. An empty message stands for a run that succeeds.
    const struct {
        const char* name;
        ValidateOptions options;
        ValidateExit exit;
        std::string message;
    } cases[] = {
        {"all is well", good, ValidateExit::Completed, ""},
        {"no field table", {dir / "none.csv", {}, {}, good.results_file, good.report_dir}, ValidateExit::Failed,
         "Cannot read the field table " + (dir / "none.csv").string()},
        {"no results file", {good.field_table, {}, testing::kColumns, dir / "none.txt", good.report_dir},
         ValidateExit::Failed, "Cannot read the results file " + (dir / "none.txt").string()},
        {"a misnamed column", {good.field_table, {}, "HGM=height", good.results_file, good.report_dir},
         ValidateExit::Failed, "no column \"height\" (named for HGM); its columns are: \"plot\", \"vol\""},
        {"a bad mapping", {good.field_table, {}, "Height=hgm", good.results_file, good.report_dir},
         ValidateExit::Usage, "\"Height\" is not an attribute"},
        {"a report folder that cannot be made", {good.field_table, {}, testing::kColumns, good.results_file,
                                                 good.field_table / "report"},
         ValidateExit::Failed, "Cannot create the report folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh streams for each case keep the text of one run out of the next. A tmpfile is open
        // for both writing and reading and disappears when closed.
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        EXPECT_EQ(RunValidation(c.options, out, err), c.exit);
        const auto text = [](std::FILE* f) {
            // After the run the position is at the end of what was written, so ftell gives the
            // length. It has to be read before the rewind, which C also requires between writing
            // to such a stream and reading from it.
            std::string s(static_cast<std::size_t>(std::ftell(f)), '\0');
            std::rewind(f);
            const std::size_t got = std::fread(s.data(), 1, s.size(), f);
            s.resize(got);
            return s;
        };
        const std::string out_text = text(out);
        const std::string err_text = text(err);
        std::fclose(out);
        std::fclose(err);
        // A good run leaves the error stream empty and prints the table and the name of the page.
        // For the others a part of the error text is compared, as the rest may hold more detail.
        if (c.message.empty()) {
            EXPECT_EQ(err_text, "");
            EXPECT_TRUE(out_text.starts_with("attribute")) << out_text;
            EXPECT_NE(out_text.find("report.html"), std::string::npos);
        } else {
            EXPECT_NE(err_text.find(c.message), std::string::npos) << err_text;
        }
    }
}

}  // namespace
}  // namespace kuvo3::validation
