#pragma once

#include <filesystem>
#include <utility>
#include <vector>

#include "common/result.h"

namespace kuvo3 {

// The renames that move an import's finished files (tiles, a terrain model, the plot
// locations, import.txt) into place, written down before the first of them. An import cut
// off among them (killed, the machine stopped) is finished by the next run that takes the
// root's tiles lock (an import, Step 3, a map run), so the files are all old or all new.

// The journal's name in the root.
inline constexpr const char* kCommitJournalName = ".kuvo3-tiles-commit";

// One rename: a finished temporary file and the place it goes to.
using CommitMove = std::pair<std::filesystem::path, std::filesystem::path>;

// Writes the journal of `moves` in `folder` under a temporary name, then renames it into
// place: from then on the moves will be done. A failure names the cause.
Result<bool> WriteCommitJournal(const std::filesystem::path& folder, const std::vector<CommitMove>& moves);

// Removes the journal in `folder` once its moves are done.
void RemoveCommitJournal(const std::filesystem::path& folder);

// Does the moves of a journal left in `folder` (a move whose temporary file is gone was
// done) and removes it. True when there was one; a failure names the file and the cause.
// The caller holds the root's tiles lock.
Result<bool> FinishCommitJournal(const std::filesystem::path& folder);

}  // namespace kuvo3
