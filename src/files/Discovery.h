// Finding the files an update set edits, by the system's directory search.
#pragma once

#include <string>
#include <vector>

#include "model/UpdateModel.h"
#include "platform/FileSystem.h"

namespace linemender {

// How many folder levels below Directory a set with IncludeSubfolders searches.
constexpr int kSubfolderSearchDepth = 100;

// Takes the final path of the set's folder into its FinalFolder, unless it holds one already
// (ResolveTrustedFolder, CheckedFiles.h); false when the folder is missing or refused, and then
// refused, when given, tells which: a link not trusted or a name that is no folder on the way.
bool ResolveSetFolder(UpdateSet& set, bool* refused = nullptr);

// Appends to the set's Files the one file it creates, or every file its pattern finds that its
// exclusion pattern does not, each once. A found file's path is its folder's final path and the
// name the search returned. The search goes in pre-order, down to kSubfolderSearchDepth levels with
// IncludeSubfolders, and enters no reparse point below the set's folder (a debug line names it). A
// folder part of the pattern has its "." and ".." applied as the system applies them, and is then
// entered name by name from the set's folder the same way; one that leads outside the set's
// folder gives its path as it reads, for the file's examination to refuse. A set whose folder is
// refused gives nothing, and so does a search in a missing folder (a set that creates its file
// gives the file there, whose creation then fails).
void CollectTargetFiles(UpdateSet& set);

// Appends the folder's subfolders as its listing gives them (reparse points included, with their
// attributes); answers whether the list is non-empty afterwards.
bool ListSubfolders(const std::wstring& folder, std::vector<DirectoryEntry>& entries);

}  // namespace linemender
