// Finding the files an update set edits, by the system's directory search.
#pragma once

#include <string>
#include <vector>

#include "model/UpdateModel.h"

namespace linemender {

// How many folder levels below Directory a set with IncludeSubfolders searches.
constexpr int kSubfolderSearchDepth = 100;

// Takes the final path of the set's folder into its AllowedFolders, unless it holds one already;
// false when the folder is missing or a link on the way to it is refused (see CheckedFiles.h).
bool ResolveSetFolder(UpdateSet& set);

// Appends to the set's Files the one file it creates, or every file its pattern finds that its
// exclusion pattern does not, and fills its AllowedFolders with what the search allowed. The
// search goes in pre-order, down to kSubfolderSearchDepth levels with IncludeSubfolders. Each
// folder is searched once, by identity, and a subfolder that is a link is entered only when its
// owner is trusted (a refused one is skipped with a debug line); a folder refused on the way to
// the set's gives nothing.
void CollectTargetFiles(UpdateSet& set);

// Appends the folder's subfolders, links to folders included; answers whether the list is
// non-empty afterwards.
bool ListSubfolders(const std::wstring& folder, std::vector<std::wstring>& paths);

}  // namespace linemender
