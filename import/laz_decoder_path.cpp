/*
 * Decides which LAZ decoder script to run. The candidate places are gathered from the environment
 * and the running program first, and the choice among them is a separate step that depends only on
 * those places and the disk. An override settles the matter alone; otherwise the installed script
 * comes before the source tree's.
 */
#include "import/laz_decoder_path.h"

#include <cstdlib>
#include <system_error>

#include "common/system_paths.h"
#include "import/point_file.h"

namespace kuvo3::import {
namespace {

// The error codes keep a missing or unreadable path from throwing; it simply counts as incomplete.
bool IsComplete(const std::filesystem::path& script) {
    std::error_code error;
    return std::filesystem::is_regular_file(script, error) &&
           std::filesystem::is_directory(script.parent_path() / "node_modules" / "laz-perf", error);
}

}  // namespace

LazDecoderPlaces ThisProgramsLazDecoderPlaces() {
    LazDecoderPlaces places;
    const char* env = std::getenv("KUVO3_LAZCAT");
    if (env != nullptr) places.override_script = env;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Left empty when the link cannot be read, and the search then skips it.
    if (!error) places.installed_script = (self.parent_path() / KUVO3_LAZCAT_INSTALLED).lexically_normal();
    places.source_script = KUVO3_LAZCAT_SCRIPT;
    return places;
}

Result<std::filesystem::path> FindLazDecoder(const LazDecoderPlaces& places) {
    if (!places.override_script.empty()) {
        const std::filesystem::path script = places.override_script;
        std::error_code error;
        // An override that is missing fails at once instead of falling back to another decoder.
        // Only the script itself is checked, not laz-perf beside it.
        if (std::filesystem::is_regular_file(script, error)) return script;
        return Failure{"KUVO3_LAZCAT names the LAZ decoder " + DisplayPath(script) +
                       ", which is not there: point it at lazcat.js with laz-perf installed beside it "
                       "(npm ci in its folder), or unset it to use the installed decoder"};
    }
    std::string looked;
    for (const std::filesystem::path* script : {&places.installed_script, &places.source_script}) {
        if (script->empty()) continue;
        if (IsComplete(*script)) return *script;
        looked += (looked.empty() ? "" : " and ") + DisplayPath(script->parent_path());
    }
    return Failure{"reading LAZ needs the decoder lazcat.js with laz-perf, found in neither " + looked +
                   ": install the kuvo3 package (it brings both), or run npm ci in import/lazperf of the "
                   "source tree (tools/setup.sh does), or set KUVO3_LAZCAT to a lazcat.js with "
                   "node_modules/laz-perf beside it"};
}

// Gives a path even when the search fails, so the result may not exist: the override if one is
// set, else the source tree's script. Callers that need the reason should use FindLazDecoder.
std::filesystem::path LazDecoderScript() {
    const LazDecoderPlaces places = ThisProgramsLazDecoderPlaces();
    auto found = FindLazDecoder(places);
    if (found) return *found;
    return places.override_script.empty() ? places.source_script : std::filesystem::path(places.override_script);
}

}  // namespace kuvo3::import
