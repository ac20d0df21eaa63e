// Stands in for Windows in the host build.
// Names compared as Windows compares them: a host folder's entry found by a name that differs
// from its own only in case (ordinal, by the uppercase table of HostText.h, as
// CompareStringOrdinal ignores case). The host file system compares exactly, so a folder's names
// are read once and kept by their uppercase form while the folder's change time stays as it was;
// callers ask only once the exact name has missed, so an exact hit costs nothing here. An entry the
// stand-in itself creates right after such a miss joins the names kept, so a run of creates in one
// folder reads it once, as Windows looks a name up in its index.
#include <dirent.h>
#include <sys/stat.h>

#include <unordered_map>

#include "standin/FilesInternal.h"
#include "standin/HostText.h"

namespace standin::detail {
namespace {

namespace fs = std::filesystem;

// More folders than this and the kept names start over: a bound for long fuzzing runs.
constexpr std::size_t kMostFolders = 256;

struct FolderNames {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    std::unordered_map<std::wstring, std::wstring> byUpper;  // the least host name of each form
};

std::unordered_map<std::string, FolderNames>& Folders() {
    static std::unordered_map<std::string, FolderNames> folders;  // by host folder path
    return folders;
}

std::wstring UpperForm(std::wstring_view name) {
    std::wstring upper(name);
    for (wchar_t& c : upper) c = FoldCase(c);
    return upper;
}

// Several host names may differ only in case; the least is kept, so the answer repeats.
void Keep(FolderNames& names, std::wstring name) {
    std::wstring& kept = names.byUpper[UpperForm(name)];
    if (kept.empty() || name < kept) kept = std::move(name);
}

bool SameState(const struct stat& state, const FolderNames& names) {
    return state.st_dev == names.device && state.st_ino == names.inode &&
           state.st_ctim.tv_sec == names.changed.tv_sec && state.st_ctim.tv_nsec == names.changed.tv_nsec;
}

void Record(const struct stat& state, FolderNames& names) {
    names.device = state.st_dev;
    names.inode = state.st_ino;
    names.changed = state.st_ctim;
}

void ReadFolder(const fs::path& folder, const struct stat& state, FolderNames& names) {
    names.byUpper.clear();
    Record(state, names);
    DIR* stream = ::opendir(folder.c_str());
    if (stream == nullptr) return;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") Keep(names, Utf8NameToUtf16(name));
    }
    ::closedir(stream);
}

FolderNames* NamesOf(const fs::path& folder) {
    struct stat state {};
    if (::stat(folder.c_str(), &state) != 0 || !S_ISDIR(state.st_mode)) {
        Folders().erase(folder.native());
        return nullptr;
    }
    if (Folders().size() >= kMostFolders && Folders().count(folder.native()) == 0) Folders().clear();
    FolderNames& names = Folders()[folder.native()];
    if (!SameState(state, names)) ReadFolder(folder, state, names);
    return &names;
}

}  // namespace

std::wstring EntryNameNoCase(const fs::path& folder, std::wstring_view name) {
    const FolderNames* names = name.empty() ? nullptr : NamesOf(folder);
    if (names == nullptr) return {};
    const auto found = names->byUpper.find(UpperForm(name));
    return found == names->byUpper.end() ? std::wstring() : found->second;
}

void NoteNewEntry(const fs::path& entry) {
    const auto found = Folders().find(entry.parent_path().native());
    if (found == Folders().end()) return;
    struct stat state {};
    if (::stat(entry.parent_path().c_str(), &state) != 0) {
        Folders().erase(found);
        return;
    }
    Keep(found->second, Utf8NameToUtf16(entry.filename().native()));
    Record(state, found->second);
}

void ResetNameLookup() {
    Folders().clear();
}

}  // namespace standin::detail
