#include "files/Discovery.h"

#include <algorithm>
#include <set>

#include "files/CheckedFiles.h"
#include "platform/FileSystem.h"
#include "platform/PathOps.h"
#include "session/SessionLogger.h"

namespace linemender {

namespace {

constexpr wchar_t kAlreadySearched[] = L"Folder already searched: ";

bool IsDotEntry(const std::wstring& name) {
    return name == L"." || name == L"..";
}

bool IsAllowed(const std::vector<std::wstring>& allowed, const std::wstring& finalPath) {
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::wstring& folder) { return IsWithinFolder(finalPath, folder); });
}

// The folders one search visits, in pre-order, each once: a folder reached again (through a link
// to it, or links that loop) is skipped, so the search is linear in the folders below the set's.
struct FolderWalk {
    std::vector<std::wstring> folders;  // as the search spells them
    std::vector<std::wstring> allowed;  // final paths: the set's folder and trusted links followed
    std::set<FileIdentity> visited;
};

void Visit(const std::wstring& folder, int levelsLeft, FolderWalk& walk) {
    walk.folders.push_back(folder);
    if (levelsLeft <= 0) return;
    std::vector<std::wstring> subfolders;
    ListSubfolders(folder, subfolders);
    for (const std::wstring& subfolder : subfolders) {
        const std::optional<ResolvedFolder> entered = ResolveSubfolder(subfolder, walk.allowed);
        if (!entered) continue;
        if (!walk.visited.insert(entered->Identity).second) {
            DebugLog(kAlreadySearched, subfolder);
            continue;
        }
        if (entered->ThroughLink && !IsAllowed(walk.allowed, entered->FinalPath)) {
            walk.allowed.push_back(entered->FinalPath);
        }
        Visit(subfolder, levelsLeft - 1, walk);
    }
}

// Nothing when the folder is missing or a link on the way to it is refused.
FolderWalk WalkFolders(const std::wstring& folder, int depth, std::vector<std::wstring> allowed) {
    FolderWalk walk;
    if (folder.empty() || depth < 0) return walk;
    const std::optional<ResolvedFolder> root = ResolveTrustedFolder(folder);
    if (!root) return walk;
    walk.allowed = std::move(allowed);
    if (!IsAllowed(walk.allowed, root->FinalPath)) walk.allowed.push_back(root->FinalPath);
    walk.visited.insert(root->Identity);
    Visit(folder, depth, walk);
    return walk;
}

void AppendMatches(const std::wstring& folder, const std::wstring& pattern, std::vector<std::wstring>& paths) {
    if (pattern.empty()) return;
    const std::wstring base = AppendBackslash(folder);
    // The search answers bare names: a pattern with a folder part (sub\*.ini) finds them in that folder.
    const std::wstring found = base + pattern.substr(0, pattern.rfind(L'\\') + 1);
    for (const DirectoryEntry& entry : SearchDirectory(base + pattern)) {
        if (!entry.IsDirectory()) paths.push_back(found + entry.Name);
    }
}

}  // namespace

bool ResolveSetFolder(UpdateSet& set) {
    if (!set.AllowedFolders.empty()) return true;
    const std::optional<ResolvedFolder> root = ResolveTrustedFolder(set.Directory);
    if (root) set.AllowedFolders.push_back(root->FinalPath);
    return root.has_value();
}

void CollectTargetFiles(UpdateSet& set) {
    const bool keepBackup = (set.Options & SetOption::KeepBackup) != 0;
    if (SetCreatesFile(set)) {
        // The file need not exist yet: the set builds it.
        ResolveSetFolder(set);
        const std::wstring path = AppendBackslash(set.Directory) + set.FileName;
        set.Files.emplace_back(path, keepBackup);
        return;
    }
    const int depth = (set.Options & SetOption::IncludeSubfolders) != 0 ? kSubfolderSearchDepth : 0;
    FolderWalk walk = WalkFolders(set.Directory, depth, std::move(set.AllowedFolders));
    set.AllowedFolders = std::move(walk.allowed);
    std::vector<std::wstring> excluded;
    std::vector<std::wstring> included;
    for (const std::wstring& folder : walk.folders) {
        AppendMatches(folder, set.ExcludedFileName, excluded);
        AppendMatches(folder, set.FileName, included);
    }
    // Both lists come from the same search of the same folders, so equal files are spelled alike.
    for (std::wstring& path : included) {
        if (std::find(excluded.begin(), excluded.end(), path) != excluded.end()) continue;
        set.Files.emplace_back(std::move(path), keepBackup);
    }
}

bool ListSubfolders(const std::wstring& folder, std::vector<std::wstring>& paths) {
    const std::wstring base = AppendBackslash(folder);
    for (const DirectoryEntry& entry : SearchDirectory(base + L"*")) {
        if (entry.IsDirectory() && !IsDotEntry(entry.Name)) paths.push_back(base + entry.Name);
    }
    return !paths.empty();
}

}  // namespace linemender
