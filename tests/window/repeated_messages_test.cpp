/*
 * Walks messages from a plain box, through a box with a check box, to silence, and checks what is
 * reported about them afterwards. Next both answers how a text is to be presented and remembers
 * that it came, so in these tests the order of the calls is itself the input. Silence stops
 * further showings of a message, Hidden then tells how often it came again, and
 * HiddenMessagesSummary words that list for the user. Texts are matched by their MessageKind,
 * which disregards differences in numbers.
 */
#include "app/window/repeated_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kuvo3::window {
namespace {

using P = RepeatedMessages::Presentation;

TEST(RepeatedMessagesTest, EachTextIsPlainFirstThenOffersTheCheckBoxUntilSilenced) {
    // Each step: the text shown, whether the user ticks the box, and the expected presentation.
    const struct {
        const char* text;
        bool tick;
        P expected;
    } steps[] = {
        {"!", false, P::Plain},
        {"Point falls outside Zmodel!", false, P::Plain},
        {"!", false, P::WithCheckBox},
        {"!", true, P::WithCheckBox},  // ticked here
        {"!", false, P::Hidden},
        {"Point falls outside Zmodel!", false, P::WithCheckBox},
        {"!", false, P::Hidden},
        {"! ", false, P::Plain},  // another text
    };
    RepeatedMessages repeated;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(repeated.Next(steps[i].text), steps[i].expected) << "message " << i;
        // The tick belongs to the box that Next has just asked for, so it follows that call: step
        // 3 still expects WithCheckBox and step 4 is the first Hidden.
        if (steps[i].tick) repeated.Silence(steps[i].text);
    }
    const auto hidden = repeated.Hidden();
    ASSERT_EQ(hidden.size(), 1U);
    EXPECT_EQ(hidden[0].text, "!");
    // Steps 4 and 6 make the 2; the three showings of "!" up to the tick do not count as hidden.
    EXPECT_EQ(hidden[0].count, 2U);
}

TEST(RepeatedMessagesTest, MessagesThatDifferInTheirNumbersAreOneKind) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Cannot read the pulse tile /r/data/als2004/repros/bin/002_000.bin. Plot 3 is left without estimates.",
         "Cannot read the pulse tile /r/data/als2004/repros/bin/011_020.bin. Plot 17 is left without estimates.", true},
        {"Plot 3: its centre (2514250.5, 6855050) lies outside the pulse tile grid; its estimates are left empty.",
         "Plot 224: its centre (-5000, 1.25) lies outside the pulse tile grid; its estimates are left empty.", true},
        {"Plot 3: Vol left empty; the plot's laser features do not allow this estimate.",
         "Plot 3: Vol, G left empty; the plot's laser features do not allow these estimates.", false},
        {"!", "! ", false},
        {"Version 1.2.", "Version 10.", true},
    };
    // The third pair stays apart because its words differ ("Vol" against "Vol, G"), while "1.2"
    // and "10" match, so a decimal point inside a number does not split it.
    for (const auto& c : cases) {
        EXPECT_EQ(MessageKind(c.a) == MessageKind(c.b), c.same) << c.a << "\n" << c.b;
    }
    // A run with a missing tile: one plain box, one with the check box, then silence.
    RepeatedMessages repeated;
    EXPECT_EQ(repeated.Next(cases[0].a), P::Plain);
    EXPECT_EQ(repeated.Next(cases[0].b), P::WithCheckBox);
    repeated.Silence(cases[0].b);
    // Plots 18 to 39 give the 22 hidden texts counted below. They differ from the silenced text in
    // the plot number, which is enough to set varied and so to get the "messages like" wording.
    // The example quoted is the first text of the kind, although that one was shown.
    for (int plot = 18; plot < 40; ++plot) {
        const std::string text = "Cannot read the pulse tile /r/data/als2004/repros/bin/011_020.bin. Plot " +
                                 std::to_string(plot) + " is left without estimates.";
        EXPECT_EQ(repeated.Next(text), P::Hidden);
    }
    const auto hidden = repeated.Hidden();
    ASSERT_EQ(hidden.size(), 1U);
    EXPECT_EQ(hidden[0].count, 22U);
    EXPECT_TRUE(hidden[0].varied);
    EXPECT_EQ(HiddenMessagesSummary(hidden),
              std::string("22 messages were not shown in this step:\n22 x messages like \"") + cases[0].a + "\"");
}

TEST(RepeatedMessagesTest, ClearStartsEveryTextAfresh) {
    RepeatedMessages repeated;
    repeated.Next("a");
    repeated.Next("a");
    repeated.Silence("a");
    EXPECT_EQ(repeated.Next("a"), P::Hidden);
    // Forgetting the silence alone would not do: the earlier showings must go too, or the next "a"
    // would come back WithCheckBox instead of Plain.
    repeated.Clear();
    EXPECT_TRUE(repeated.Hidden().empty());
    EXPECT_EQ(repeated.Next("a"), P::Plain);
    EXPECT_EQ(repeated.Next("a"), P::WithCheckBox);
}

TEST(RepeatedMessagesTest, HiddenCountsKeepTheOrderOfSilencingAndSkipTextsNeverHidden) {
    RepeatedMessages repeated;
    for (const char* text : {"b", "b", "a", "a", "c", "c"}) repeated.Next(text);
    repeated.Silence("b");
    repeated.Silence("c");  // silenced, but never comes again
    repeated.Silence("a");
    repeated.Silence("b");  // a second tick changes nothing
    for (const char* text : {"a", "b", "a", "a"}) EXPECT_EQ(repeated.Next(text), P::Hidden);
    // The ticks came in the order b, c, a. The list follows that order, although "a" was the first
    // to be hidden, and "c" drops out with a count of 0.
    const auto hidden = repeated.Hidden();
    ASSERT_EQ(hidden.size(), 2U);
    EXPECT_EQ(hidden[0].text, "b");
    EXPECT_EQ(hidden[0].count, 1U);
    EXPECT_EQ(hidden[1].text, "a");
    EXPECT_EQ(hidden[1].count, 3U);
}

TEST(RepeatedMessagesTest, SummaryGivesTheTotalAndTheCountOfEachText) {
    EXPECT_EQ(HiddenMessagesSummary({}), "");
    EXPECT_EQ(HiddenMessagesSummary({{"!", 1}}), "1 message was not shown in this step:\n1 x \"!\"");
    EXPECT_EQ(HiddenMessagesSummary({{"!", 46}, {"Point falls outside Zmodel!", 2}}),
              "48 messages were not shown in this step:\n46 x \"!\"\n2 x \"Point falls outside Zmodel!\"");
}

}  // namespace
}  // namespace kuvo3::window
