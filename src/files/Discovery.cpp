#include "files/Discovery.h"

#include <algorithm>
#include <optional>

#include "files/CheckedFiles.h"
#include "platform/PathOps.h"
#include "platform/PathSet.h"

namespace linemender {

namespace {

bool IsDotEntry(const std::wstring& name) {
    return name == L"." || name == L"..";
}

// The folders one search visits, in pre-order, each by its final path. Nothing below the set's
// folder is followed, so no folder is reached twice.
void Visit(const std::wstring& folder, int levelsLeft, std::vector<std::wstring>& folders) {
    folders.push_back(folder);
    if (levelsLeft <= 0) return;
    std::vector<DirectoryEntry> subfolders;
    ListSubfolders(folder, subfolders);
    for (const DirectoryEntry& entry : subfolders) {
        if (const std::optional<ResolvedFolder> entered = EnterSubfolder(folder, entry.Name, entry.Attributes)) {
            Visit(entered->FinalPath, levelsLeft - 1, folders);
        }
    }
}

// A folder's path without the backslash FullPathName leaves after a folder part, a root's kept.
std::wstring WithoutTrailingBackslash(std::wstring path) {
    if (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

// Where a path with a folder part lands once its "." and ".." are applied: below the set's folder
// its final path, entered name by name without following anything; outside it, its text alone.
struct PartFolder {
    bool Outside = false;
    std::wstring Text;                  // the folder as the system would read the path
    std::optional<std::wstring> Final;  // entered: its final path
};

PartFolder ApplyFolderPart(const std::wstring& setFolder, const std::wstring& folderText) {
    PartFolder part;
    part.Text = WithoutTrailingBackslash(folderText);
    if (part.Text.empty() || !IsWithinFolder(part.Text, setFolder)) {
        part.Outside = true;
        return part;
    }
    std::wstring current = setFolder;
    const std::wstring below = part.Text.substr(std::min(part.Text.size(), AppendBackslash(setFolder).size()));
    for (std::size_t at = 0; at < below.size();) {
        std::size_t end = below.find(L'\\', at);
        if (end == std::wstring::npos) end = below.size();
        const std::optional<ResolvedFolder> entered = EnterSubfolder(current, below.substr(at, end - at), 0);
        if (!entered) return part;
        current = entered->FinalPath;
        at = end + 1;
    }
    part.Final = current;
    return part;
}

// The files in a folder whose names match the pattern, a folder part of it applied first; for a
// folder part that leads outside the set's folder, that path alone.
void AppendMatches(const std::wstring& setFolder, const std::wstring& folder, const std::wstring& pattern,
                   std::vector<std::wstring>& paths) {
    if (pattern.empty()) return;
    const std::size_t cut = pattern.rfind(L'\\');
    const std::wstring name = cut == std::wstring::npos ? pattern : pattern.substr(cut + 1);
    std::wstring searched = folder;
    if (cut != std::wstring::npos) {
        const PartFolder part =
            ApplyFolderPart(setFolder, FullPathName(AppendBackslash(folder) + pattern.substr(0, cut + 1)));
        if (part.Outside) {
            paths.push_back(AppendBackslash(part.Text) + name);
            return;
        }
        if (!part.Final) return;
        searched = *part.Final;
    }
    if (name.empty()) return;
    const std::wstring base = AppendBackslash(searched);
    for (const DirectoryEntry& entry : SearchDirectory(base + name)) {
        if (!entry.IsDirectory()) paths.push_back(base + entry.Name);
    }
}

// The file a creating set builds: its name read as the system reads it (trailing dots and spaces
// gone, "." and ".." applied), in its folder's final path when that lies below the set's folder.
std::wstring CreatedPath(const UpdateSet& set) {
    const std::wstring full = FullPathName(AppendBackslash(set.FinalFolder) + set.FileName);
    if (full.empty()) return AppendBackslash(set.FinalFolder) + set.FileName;
    const PartFolder part = ApplyFolderPart(set.FinalFolder, PathDirectory(full) + L"\\");
    return part.Final ? AppendBackslash(*part.Final) + PathName(full) : full;
}

}  // namespace

bool ResolveSetFolder(UpdateSet& set, bool* refused) {
    if (refused != nullptr) *refused = false;
    if (!set.FinalFolder.empty()) return true;
    const std::optional<ResolvedFolder> root = ResolveTrustedFolder(set.Directory, refused);
    if (root) set.FinalFolder = root->FinalPath;
    return root.has_value();
}

void CollectTargetFiles(UpdateSet& set) {
    bool refused = false;
    const bool resolved = ResolveSetFolder(set, &refused);
    const bool keepBackup = (set.Options & SetOption::KeepBackup) != 0;
    if (SetCreatesFile(set)) {
        // The file need not exist yet: the set builds it, and a missing folder fails its creation.
        if (refused) return;
        const std::wstring path = resolved ? CreatedPath(set) : AppendBackslash(set.Directory) + set.FileName;
        set.Files.emplace_back(path, keepBackup);
        return;
    }
    if (!resolved) return;
    const int depth = (set.Options & SetOption::IncludeSubfolders) != 0 ? kSubfolderSearchDepth : 0;
    std::vector<std::wstring> folders;
    Visit(set.FinalFolder, depth, folders);
    std::vector<std::wstring> excluded;
    std::vector<std::wstring> included;
    for (const std::wstring& folder : folders) {
        AppendMatches(set.FinalFolder, folder, set.ExcludedFileName, excluded);
        AppendMatches(set.FinalFolder, folder, set.FileName, included);
    }
    // One file is one path, compared as the file system compares names.
    PathSet skipped;
    for (const std::wstring& path : excluded) skipped.Add(path);
    for (std::wstring& path : included) {
        if (skipped.Contains(path)) continue;
        skipped.Add(path);
        set.Files.emplace_back(std::move(path), keepBackup);
    }
}

bool ListSubfolders(const std::wstring& folder, std::vector<DirectoryEntry>& entries) {
    const std::wstring base = AppendBackslash(folder);
    for (DirectoryEntry& entry : SearchDirectory(base + L"*")) {
        if (entry.IsDirectory() && !IsDotEntry(entry.Name)) entries.push_back(std::move(entry));
    }
    return !entries.empty();
}

}  // namespace linemender
