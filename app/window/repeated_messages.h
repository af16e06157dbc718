#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kuvo3::window {

// Keeps count of the messages of one step, so that a text shown again and again can be
// silenced for the rest of the step. The first box of every text looks as always; from
// the second one on, the box offers a check box; once ticked, that text is only counted.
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

    // The user ticked the check box for `text`: its later messages in this step are hidden.
    void Silence(std::string_view text);

    // How many messages of each text were hidden, in the order in which the texts were
    // silenced; texts silenced but never hidden afterwards are left out.
    struct HiddenCount {
        std::string text;
        std::size_t count = 0;
    };
    std::vector<HiddenCount> Hidden() const;

    // A new step starts: every text counts as new again.
    void Clear();

private:
    struct Seen {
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
