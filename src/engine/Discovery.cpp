#include "engine/Discovery.h"

#include <algorithm>

#include "engine/PathOps.h"
#include "platform/FileSystem.h"

namespace linemender {

namespace {

bool IsDotEntry(const std::wstring& name) { return name == L"." || name == L".."; }

}  // namespace

void CollectTargetFiles(UpdateSet& set) {
    const bool keepBackup = (set.Options & SetOption::KeepBackup) != 0;
    if (SetCreatesFile(set)) {
        // The file need not exist yet: the set builds it.
        const std::wstring path = AppendBackslash(set.Directory) + set.FileName;
        set.Files.emplace_back(path, keepBackup);
        return;
    }
    const int depth = (set.Options & SetOption::IncludeSubfolders) != 0 ? kSubfolderSearchDepth : 0;
    std::vector<std::wstring> excluded;
    FindFiles(set.Directory, set.ExcludedFileName, depth, excluded);
    std::vector<std::wstring> included;
    FindFiles(set.Directory, set.FileName, depth, included);
    // Both lists come from the same search of the same folder, so equal files are spelled alike.
    for (std::wstring& path : included) {
        if (std::find(excluded.begin(), excluded.end(), path) != excluded.end()) continue;
        set.Files.emplace_back(std::move(path), keepBackup);
    }
}

bool FindFiles(const std::wstring& folder, const std::wstring& pattern, int depth,
               std::vector<std::wstring>& paths) {
    if (folder.empty() || pattern.empty() || depth < 0) return !paths.empty();
    const std::wstring base = AppendBackslash(folder);
    // The search answers bare names: a pattern with a folder part (sub\*.ini) finds them in that folder.
    const std::wstring found = base + pattern.substr(0, pattern.rfind(L'\\') + 1);
    for (const DirectoryEntry& entry : SearchDirectory(base + pattern)) {
        if (!entry.IsDirectory()) paths.push_back(found + entry.Name);
    }
    std::vector<std::wstring> subfolders;
    ListSubfolders(folder, subfolders);
    for (const std::wstring& subfolder : subfolders) FindFiles(subfolder, pattern, depth - 1, paths);
    return !paths.empty();
}

bool ListSubfolders(const std::wstring& folder, std::vector<std::wstring>& paths) {
    const std::wstring base = AppendBackslash(folder);
    for (const DirectoryEntry& entry : SearchDirectory(base + L"*")) {
        if (entry.IsDirectory() && !IsDotEntry(entry.Name)) paths.push_back(base + entry.Name);
    }
    return !paths.empty();
}

bool FileExists(const std::wstring& path) {
    if (path.empty()) return false;
    if (path.front() != L'\\' && path.find(L':') == std::wstring::npos) return false;
    return SearchFindsEntry(path);
}

}  // namespace linemender
