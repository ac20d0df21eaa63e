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

// Fills the set's Files: the one file it creates, or every file its pattern finds that its
// exclusion pattern does not; and its AllowedFolders with what the search allowed.
void CollectTargetFiles(UpdateSet& set);

// Appends, in pre-order, the files matching the pattern in the folder and down to depth levels
// below it; answers whether the list is non-empty afterwards. Each folder is searched once, by
// identity, and a subfolder that is a link is entered only when its owner is trusted (a refused
// one is skipped with a debug line); a folder refused on the way to the first gives nothing.
bool FindFiles(const std::wstring& folder, const std::wstring& pattern, int depth,
               std::vector<std::wstring>& paths);

// Appends the folder's subfolders, links to folders included; answers whether the list is
// non-empty afterwards.
bool ListSubfolders(const std::wstring& folder, std::vector<std::wstring>& paths);

// Whether a full path (IsFullPath) names an existing file or folder; other paths never do.
bool FileExists(const std::wstring& path);

}  // namespace linemender
