#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/output_lock.h"
#include "common/result.h"

namespace kuvo3 {

// The files of one map run (its GeoTIFFs, summary and quick-looks) are made in a folder of
// their own and put in place together, so that a maps folder shows either the set of the
// last run that finished or the set before it, never some files of each:
//
//   FOLDER/.sets/ID/...             each set's files (ID unique per process and moment)
//   FOLDER/.sets/current -> ID      the set in place, switched in one rename
//   FOLDER/NAME -> .sets/current/NAME   what users and GIS programs open
//
// One run at a time writes a maps folder: the set holds FOLDER/.kuvo3.lock while it lives.
struct MapSet {
    std::filesystem::path folder;   // the maps folder
    std::filesystem::path staging;  // where this run writes its files
    OutputLock lock;
};

// Takes the maps folder's lock (a failure names the run that holds it), removes what
// earlier runs that failed or were killed left in FOLDER/.sets, and makes this run's
// staging folder. Creates FOLDER as needed.
Result<MapSet> BeginMapSet(const std::filesystem::path& folder);

// Puts the staged files in place as the folder's set: one rename switches .sets/current,
// then every file of the set gets its link in FOLDER (a file of an older version's layout,
// not a link, is replaced by the link), links to names the new set lacks go, and the
// earlier set is removed. A failure before the switch leaves the earlier set in place.
std::optional<Failure> CommitMapSet(MapSet& set);

// Removes the staging folder of a set that will not be committed.
void AbandonMapSet(MapSet& set);

// The name of the folder under FOLDER that holds the sets.
inline constexpr const char* kMapSetsFolder = ".sets";

}  // namespace kuvo3
