#include "maps/map_set.h"

#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/system_paths.h"

namespace kuvo3 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCurrentLink = "current";

std::string CauseOf(const std::error_code& error) { return error.message(); }

// A name no other process or moment gives.
std::string NewSetId() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    std::random_device entropy;
    return "set-" + std::to_string(getpid()) + "-" + std::to_string(micros) + "-" + std::to_string(entropy() % 100000);
}

// The set that FOLDER/.sets/current names, or empty.
std::string CurrentSetName(const fs::path& sets) {
    std::error_code error;
    const fs::path target = fs::read_symlink(sets / kCurrentLink, error);
    return error ? std::string() : target.filename().string();
}

// Removes every set other than `keep` (and the current link).
void RemoveOtherSets(const fs::path& sets, const std::string& keep) {
    std::error_code error;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(sets, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name != keep && name != kCurrentLink) doomed.push_back(it->path());
    }
    for (const fs::path& path : doomed) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

}  // namespace

Result<MapSet> BeginMapSet(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder / kMapSetsFolder, error);
    if (error) return Failure{"Cannot create the maps folder " + DisplayPath(folder) + ": " + CauseOf(error) + "."};
    auto lock = OutputLock::Take(folder / ".kuvo3.lock", "The maps folder " + DisplayPath(folder));
    if (!lock) return Failure{lock.error()};
    const fs::path sets = folder / kMapSetsFolder;
    // Under the lock nobody else writes here: whatever is not the current set was left by
    // a run that failed or was killed.
    RemoveOtherSets(sets, CurrentSetName(sets));
    const fs::path staging = sets / NewSetId();
    fs::create_directory(staging, error);
    if (error) return Failure{"Cannot create " + DisplayPath(staging) + ": " + CauseOf(error) + "."};
    return MapSet{folder, staging, std::move(*lock)};
}

std::optional<Failure> CommitMapSet(MapSet& set) {
    const fs::path sets = set.folder / kMapSetsFolder;
    const std::string name = set.staging.filename().string();
    std::error_code error;

    // The switch: a new link beside the old one, renamed over it.
    const fs::path fresh_link = sets / ("current." + name);
    fs::create_directory_symlink(name, fresh_link, error);
    if (!error) fs::rename(fresh_link, sets / kCurrentLink, error);
    if (error) {
        std::error_code ignored;
        fs::remove(fresh_link, ignored);
        AbandonMapSet(set);
        return Failure{"Cannot put the new maps in place in " + DisplayPath(set.folder) + ": " + CauseOf(error) + "."};
    }

    // The links users open. A link already in place points through .sets/current and so
    // already shows the new file.
    std::set<std::string> names;
    for (fs::directory_iterator it(set.staging, error), end; !error && it != end; it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    std::string failed;
    for (const std::string& file : names) {
        const fs::path link = set.folder / file;
        const fs::path target = fs::path(kMapSetsFolder) / kCurrentLink / file;
        std::error_code link_error;
        if (fs::is_symlink(fs::symlink_status(link, link_error)) && fs::read_symlink(link, link_error) == target) continue;
        const fs::path fresh = set.folder / (file + "." + name + ".link");
        fs::create_symlink(target, fresh, link_error);
        if (!link_error) fs::rename(fresh, link, link_error);
        if (link_error) {
            fs::remove(fresh, link_error);
            failed += (failed.empty() ? "" : ", ") + DisplayPath(link);
        }
    }
    // Links to files the new set does not have (quick-looks of an earlier run, say).
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(set.folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code status_error;
        if (!fs::is_symlink(it->symlink_status(status_error))) continue;
        const fs::path target = fs::read_symlink(it->path(), status_error);
        const auto first = target.begin();
        if (status_error || first == target.end() || *first != kMapSetsFolder) continue;
        if (!names.contains(target.filename().string())) stale.push_back(it->path());
    }
    for (const fs::path& path : stale) fs::remove(path, error);

    RemoveOtherSets(sets, name);
    if (!failed.empty()) return Failure{"The new maps are in place, but cannot be linked as " + failed + "."};
    return std::nullopt;
}

void AbandonMapSet(MapSet& set) {
    std::error_code error;
    fs::remove_all(set.staging, error);
}

}  // namespace kuvo3
