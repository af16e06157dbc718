#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/user_interface.h"

namespace kuvo3 {

// A user interface for work that must not speak to the user while it runs (a worker
// thread of the map run): every message is counted by its text, status texts are dropped.
class MessageTally : public UserInterface {
public:
    void SetStatus(std::string_view) override {}
    void SetPointer(PointerKind) override {}
    std::optional<std::string> ChooseOpenFile(std::string_view, std::string_view) override { return std::nullopt; }
    void ShowMessage(std::string_view text) override { ++counts_[std::string(text)]; }
    bool YieldToWindow() override { return true; }

    // Counts `count` more of the message `text`.
    void Count(std::string_view text, std::int64_t count) { counts_[std::string(text)] += count; }

    // Adds another tally's counts to this one.
    void Add(const MessageTally& other) {
        for (const auto& [text, count] : other.counts_) counts_[text] += count;
    }

    // Every message text with its count, in text order.
    const std::map<std::string, std::int64_t>& counts() const { return counts_; }

private:
    std::map<std::string, std::int64_t> counts_;
};

}  // namespace kuvo3
