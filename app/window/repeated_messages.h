#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kuvo3::window {

// The kind of a message: its text with every number in it (a plot number, a coordinate, a
// count, the digits of a tile's file name) replaced by "#". Messages that differ only in
// those are one kind: "Plot 3: ..." and "Plot 17: ..." about two missing tiles.
std::string MessageKind(std::string_view text);

// Keeps count of the messages of one step, so that a kind of message shown again and
// again can be silenced for the rest of the step. The first box of every kind looks as
// always; from the second message of the kind on, the box offers a check box; once
// ticked, messages of that kind are only counted.
class RepeatedMessages {
public:
    enum class Presentation {
        Plain,         // the first time in this step: the plain box
        WithCheckBox,  // shown before in this step: the box with the check box
        Hidden,        // silenced in this step: not shown, only counted
    };

    // The message that silences a repeated text, shown beside the check box.
    static constexpr const char* kCheckBoxText = "Do not show this message again in this step";

    // How to present `text` now; counts it.
    Presentation Next(std::string_view text);

    // The user ticked the check box for `text`: later messages of its kind in this step
    // are hidden.
    void Silence(std::string_view text);

    // How many messages of each kind were hidden, in the order in which the kinds were
    // silenced; kinds silenced but never hidden afterwards are left out. `text` is the
    // first text of the kind; `varied` tells that hidden texts differed from it.
    struct HiddenCount {
        std::string text;
        std::size_t count = 0;
        bool varied = false;
    };
    std::vector<HiddenCount> Hidden() const;

    // A new step starts: every text counts as new again.
    void Clear();

private:
    struct Seen {
        std::string example;  // the first text of the kind
        bool varied = false;  // a hidden text differed from it
        std::size_t shown = 0;
        bool silenced = false;
        std::size_t hidden = 0;
        std::size_t silenced_order = 0;
    };
    std::unordered_map<std::string, Seen> seen_;
    std::size_t silenced_count_ = 0;
};

// The text of the box that ends a step in which messages were hidden: how many, by text.
// Empty when `hidden` is empty.
std::string HiddenMessagesSummary(const std::vector<RepeatedMessages::HiddenCount>& hidden);

}  // namespace kuvo3::window
