#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/user_interface.h"

namespace kuvo3::testing {

// A user interface that records every call as one line of text:
// "status:TEXT", "pointer:Hourglass" / "pointer:Arrow", "choose:TITLE|FILTER",
// "message:TEXT" and "yield". ChooseOpenFile answers from `chosen_files` (nothing when
// it is empty); YieldToWindow answers false from the yield numbered `stop_at_yield` on.
class RecordingUi : public UserInterface {
public:
    void SetStatus(std::string_view text) override { events.push_back("status:" + std::string(text)); }
    void SetPointer(PointerKind kind) override {
        events.push_back(kind == PointerKind::Hourglass ? "pointer:Hourglass" : "pointer:Arrow");
    }
    std::optional<std::string> ChooseOpenFile(std::string_view title, std::string_view filter) override {
        events.push_back("choose:" + std::string(title) + "|" + std::string(filter));
        if (chosen_files.empty()) return std::nullopt;
        std::string path = chosen_files.front();
        chosen_files.pop_front();
        return path;
    }
    void ShowMessage(std::string_view text) override { events.push_back("message:" + std::string(text)); }
    bool YieldToWindow() override {
        events.push_back("yield");
        ++yields;
        return stop_at_yield == 0 || yields < stop_at_yield;
    }

    // The recorded events that start with `prefix`, with the prefix removed.
    std::vector<std::string> Only(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
        }
        return out;
    }
    std::vector<std::string> Statuses() const { return Only("status:"); }
    std::vector<std::string> Messages() const { return Only("message:"); }

    std::vector<std::string> events;
    std::deque<std::string> chosen_files;
    int stop_at_yield = 0;  // 0: never stop
    int yields = 0;
};

}  // namespace kuvo3::testing
