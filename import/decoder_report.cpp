/*
 * Turns a decoder's wait status and error output into one line of explanation, trying the most
 * specific cause first. The missing-module exit status comes before any text, then node's loading
 * errors, the script's own report, a signal and a line naming an error; the bare exit status is
 * the last resort. The order matters, because an earlier match hides the later ones.
 */
#include "import/decoder_report.h"

#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "common/message_text.h"
#include "common/system_paths.h"

namespace kuvo3::import {
namespace {

// Returns trimmed views into `text`, which must outlive them; blank lines are dropped, so an empty
// result means nothing but line ends and spaces was written.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // A last line without a newline makes find return npos, which the minimum turns into the
        // text's size; the same clamp below keeps remove_prefix within the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (!line.empty()) lines.push_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// substr shortens to what is there, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "Error: ...", "RangeError [ERR_X]: ...": a name ending in Error, then a colon.
bool IsErrorLine(std::string_view line) {
    // "RangeError [ERR_X]: bad" is cut at the colon, then at " [", leaving "RangeError", which
    // passes. A stack line such as "at f (a.js:10)" leaves "at f (a.js", which is refused for its
    // spaces.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = line.substr(0, colon);
    if (const std::size_t code = name.find(" ["); code != std::string_view::npos) name = name.substr(0, code);
    if (name.find_first_of(" \t") != std::string_view::npos) return false;
    return name.size() >= 5 && name.substr(name.size() - 5) == "Error";
}

std::string InstallHint(const std::filesystem::path& script) {
    return "install it with: cd " + DisplayPath(script.parent_path()) + " && npm ci (tools/setup.sh does this)";
}

}  // namespace

std::string DecoderFailureCause(int wait_status, std::string_view decoder_errors, const std::filesystem::path& script) {
    const std::vector<std::string_view> lines = Lines(decoder_errors);
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == kDecoderMissingModule) {
        return "laz-perf, the LAZ decoder's library, cannot be loaded; " + InstallHint(script);
    }
    for (const std::string_view line : lines) {
        // node's own words when the script itself cannot be loaded.
        if (line.find("Cannot find module") != std::string_view::npos) {
            // A line naming the script's own file means the script is missing; otherwise the
            // script's dependency could not be found, and installing is the advice.
            const bool script_missing = line.find(script.filename().string()) != std::string_view::npos;
            if (script_missing) {
                return "node cannot find the LAZ decoder script " + DisplayPath(script) +
                       " (set KUVO3_LAZCAT to the script's path)";
            }
            return "node cannot load the LAZ decoder: " + MessageItem(line) + "; " + InstallHint(script);
        }
    }
    // The script's own one-line report on the file: it ran, so the file is at fault.
    for (const std::string_view line : lines) {
        // The prefix is 8 characters long, which is what substr(8) removes before the rest is
        // quoted.
        if (StartsWith(line, "lazcat: ")) {
            return "the file is corrupt or cut short (the LAZ decoder says: " + MessageItem(line.substr(8)) + ")";
        }
    }
    // Looked at only after the text, so a report the script managed to write wins over the signal.
    // WTERMSIG has a meaning only once WIFSIGNALED holds.
    if (WIFSIGNALED(wait_status)) {
        const int signal = WTERMSIG(wait_status);
        const char* name = strsignal(signal);
        return "the LAZ decoder was stopped by signal " + std::to_string(signal) + " (" +
               (name != nullptr ? std::string(name) : std::string("?")) + ")" +
               (signal == SIGKILL ? "; perhaps the system ran out of memory" : "");
    }
    // Anything else from node: the line naming the error ("TypeError: ..."), not the
    // source line or the stack trace around it.
    for (const std::string_view line : lines) {
        if (IsErrorLine(line)) return "the LAZ decoder failed: " + MessageItem(line);
    }
    // -1 stands for a status that is neither an exit nor a signal; the first line of output is
    // added if there is one.
    const int code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return "the LAZ decoder failed (exit status " + std::to_string(code) + ")" +
           (lines.empty() ? std::string() : ": " + MessageItem(lines.front()));
}

}  // namespace kuvo3::import
