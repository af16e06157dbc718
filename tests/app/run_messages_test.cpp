// What Steps 2 and 3 show about the plot location file: plot numbers as read, and
// messages that stay one short line whatever the file holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/estimation_run.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/tile_writer.h"
#include "terrain/terrain_fixtures.h"
#include "terrain/write_plot_heights.h"

namespace kuvo3 {
namespace {

using testing::ReadFile;
using testing::RecordingUi;
using testing::TempDir;
using testing::WriteFile;

// The longest message any of these inputs may produce.
constexpr std::size_t kLongestMessage = 400;

// Step3 and Step2 write the plot file and run on it, and the tests look at the texts gathered in
// ui_. Those accumulate, so a test with several runs resets ui_ in between.
class RunMessagesTest : public ::testing::Test {
protected:
    RunMessagesTest() {
        // One pulse tile, 000_000, without pulses: every plot in it gets every status text.
        WriteFile(root_ / "data/als2004/repros/bin/000_000.bin", testing::TileBytes({}));
    }
    StepOutcome Step3(const std::string& plots) {
        WriteFile(root_ / "data/kuvo3_alat.txt", plots);
        return EstimationRun(model_, root_.path(), ui_, plots_);
    }
    StepOutcome Step2(const std::string& plots) {
        WriteFile(root_ / "data/kuvo3_alat.txt", plots);
        return WritePlotHeights(model_, root_.path(), ui_);
    }
    // The texts of the "Normalizing" status, one per plot, without the common tail.
    std::vector<std::string> PlotTexts() const {
        const std::string tail = " Normalizing lidar heights to DTM...";
        std::vector<std::string> texts;
        for (const auto& s : ui_.Statuses()) {
            // Strictly longer than the tail, so the subtraction cannot wrap below zero and a text
            // without a number is skipped.
            if (s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0) {
                texts.push_back(s.substr(0, s.size() - tail.size()));
            }
        }
        return texts;
    }
    void ExpectShortOneLineMessages() const {
        for (const auto& m : ui_.Messages()) {
            EXPECT_LE(m.size(), kLongestMessage) << m.substr(0, 200);
            for (char ch : m) {
                // char may be signed: the bytes of the ellipsis, E2 80 A6, would then be negative
                // and fail the test against 0x20.
                const auto c = static_cast<unsigned char>(ch);
                ASSERT_TRUE(c >= 0x20 && c != 0x7F) << "a control character in: " << m.substr(0, 200);
            }
        }
    }

    TempDir root_;
    TerrainModel model_ = testing::MakeModel(2514000, 6855110, 10, 12, 12, [](int, int) { return 100.18F; });
    RecordingUi ui_;
    Plots plots_;
};

TEST_F(RunMessagesTest, StatusTextsShowThePlotNumberAsReadInPlainDecimals) {
    // Default stream formatting would show 0.00001 as 1e-05 and 2500000.5 as 2.5e+06. Minus zero
    // must lose its sign, and 1e5 must come out like 100000.
    ASSERT_EQ(Step3("100000,2514050,6855050\r\n"
                    "200000,2514050,6855050\r\n"
                    "0.00001,2514050,6855050\r\n"
                    "123456789012,2514050,6855050\r\n"
                    "2500000.5,2514050,6855050\r\n"
                    "-0,2514050,6855050\r\n"
                    "1e5,2514050,6855050\r\n"),
              StepOutcome::Completed);
    EXPECT_EQ(PlotTexts(), (std::vector<std::string>{"100000", "200000", "0.00001", "123456789012", "2500000.5", "0",
                                                     "100000"}));
    // The closing status text of each plot uses the same form.
    EXPECT_EQ(ui_.Statuses().back(), "100000 Ground normalized heights computed!; DONE ESTIMATION!");
}

TEST_F(RunMessagesTest, ALoneCarriageReturnEndsNoRecord) {
    // The CR does not split the text, so the third item of record 1 is 6855050, CR, 9. It is
    // quoted with the CR as \x0D, followed by the 9.
    EXPECT_EQ(Step3("7,2514050,6855050\r9,2514050,6855050\r\n"), StepOutcome::Failed);
    ASSERT_EQ(ui_.Messages().size(), 1U);
    EXPECT_NE(ui_.Messages()[0].find("record 1"), std::string::npos) << ui_.Messages()[0];
    EXPECT_NE(ui_.Messages()[0].find("\"6855050\\x0D9\""), std::string::npos) << ui_.Messages()[0];
    // The results file is started before the first record is read, so it holds the header alone.
    EXPECT_EQ(ReadFile(root_ / "data/Regression_results.txt"), "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n");
    ExpectShortOneLineMessages();
}

TEST_F(RunMessagesTest, MessagesQuoteAtMostSixtyCharactersOfAnItemAndEscapeControls) {
    struct Case {
        const char* what;
        std::string plots;
        std::string quoted;  // what the message quotes of the bad item
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    // The NUL case gives its length, 20, as a plain C string would end at the NUL; its literal is
    // split because \055 would be read as one octal escape. The first case has 1048576 sevens, of
    // which 60 are quoted before the ellipsis. An empty quoted text marks a case where just the
    // form of the messages is checked.
    const Case cases[] = {
        {"a 1 MB item", "1,2514050," + std::string(1 << 20, '7') + "x\r\n", "\"" + std::string(60, '7') + ellipsis + "\""},
        {"a NUL byte", std::string("1,2514050,68\0" "55050\r\n", 20), "\"68\\x0055050\""},
        {"an escape sequence", "1,2514050,\x1b]0;owned\x07\r\n", "\"\\x1B]0;owned\\x07\""},
        {"bytes that are not UTF-8", "1,2514050,\xff\xfe\r\n", "\"\\xFF\\xFE\""},
        {"an unclosed quote", "1,2514050,\"6855050\r\n2,3,4\r\n5,6,7\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the events of the last case, so that the count of one message below holds for
        // each case by itself.
        ui_ = RecordingUi{};
        const StepOutcome outcome = Step3(c.plots);
        ExpectShortOneLineMessages();
        if (c.quoted.empty()) continue;
        EXPECT_EQ(outcome, StepOutcome::Failed);
        ASSERT_EQ(ui_.Messages().size(), 1U);
        EXPECT_NE(ui_.Messages()[0].find(c.quoted), std::string::npos) << ui_.Messages()[0].substr(0, 300);
    }
}

TEST_F(RunMessagesTest, HugeNumbersInMessagesKeepFifteenDigits) {
    // A huge coordinate is still a number: the plot lies outside the grid, gets its message, and
    // the step completes. Written out in plain decimals the value would take 309 digits.
    EXPECT_EQ(Step3("1,1e308,6855050\r\n"), StepOutcome::Completed);
    ASSERT_EQ(ui_.Messages().size(), 1U);
    EXPECT_NE(ui_.Messages()[0].find("1e+308"), std::string::npos) << ui_.Messages()[0];
    ExpectShortOneLineMessages();

    ui_ = RecordingUi{};
    // As a plot number the same value makes Step 2 fail, and its message has to stay short too.
    EXPECT_EQ(Step2("1e308,2514050,6855050\r\n"), StepOutcome::Failed);
    ASSERT_EQ(ui_.Messages().size(), 1U);
    EXPECT_NE(ui_.Messages()[0].find("plot number 1e+308"), std::string::npos) << ui_.Messages()[0];
    ExpectShortOneLineMessages();
}

}  // namespace
}  // namespace kuvo3
