// Stands in for Windows in the host build.
// Names compared as Windows compares them: a host folder's entry found by a name that differs
// from its own only in case (ordinal, by the uppercase table of HostText.h, as
// CompareStringOrdinal ignores case). The host file system compares exactly, so a folder's names
// are read once and kept by their uppercase form, by the folder's identity, while its change time
// stays as it was;
// callers ask only once the exact name has missed, so an exact hit costs nothing here. An entry the
// stand-in itself creates right after such a miss joins the names kept, so a run of creates in one
// folder reads it once, as Windows looks a name up in its index.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "standin/FilesInternal.h"
#include "standin/HostText.h"

namespace standin::detail {
namespace {

namespace fs = std::filesystem;

// More folders than this and the kept names start over: a bound for long fuzzing runs.
constexpr std::size_t kMostFolders = 256;

struct FolderNames {
    timespec changed{};
    std::unordered_map<std::wstring, std::wstring> byUpper;  // the least host name of each form
};

// A folder by its identity, so a folder reached by path and one held open are the same.
struct FolderKey {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderKey&) const = default;
};
struct FolderKeyHash {
    std::size_t operator()(const FolderKey& key) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(key.inode) * 31 + key.device);
    }
};

std::unordered_map<FolderKey, FolderNames, FolderKeyHash>& Folders() {
    static std::unordered_map<FolderKey, FolderNames, FolderKeyHash> folders;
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

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads the folder the stream was opened on (and closes it).
void ReadFolder(DIR* stream, const struct stat& state, FolderNames& names) {
    names.byUpper.clear();
    names.changed = state.st_ctim;
    if (stream == nullptr) return;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") Keep(names, Utf8NameToUtf16(name));
    }
    ::closedir(stream);
}

// The names of the folder with that state, read again by open() when it changed since.
template <typename Open>
const FolderNames* NamesOf(const struct stat& state, Open open) {
    if (!S_ISDIR(state.st_mode)) return nullptr;
    const FolderKey key{state.st_dev, state.st_ino};
    if (Folders().size() >= kMostFolders && Folders().count(key) == 0) Folders().clear();
    FolderNames& names = Folders()[key];
    if (names.byUpper.empty() || !SameTime(state.st_ctim, names.changed)) ReadFolder(open(), state, names);
    return &names;
}

std::wstring Lookup(const FolderNames* names, std::wstring_view name) {
    if (names == nullptr || name.empty()) return {};
    const auto found = names->byUpper.find(UpperForm(name));
    return found == names->byUpper.end() ? std::wstring() : found->second;
}

void Note(const struct stat& state, std::wstring name) {
    const auto found = Folders().find(FolderKey{state.st_dev, state.st_ino});
    if (found == Folders().end()) return;
    Keep(found->second, std::move(name));
    found->second.changed = state.st_ctim;
}

}  // namespace

std::wstring EntryNameNoCase(const fs::path& folder, std::wstring_view name) {
    struct stat state {};
    if (::stat(folder.c_str(), &state) != 0) return {};
    return Lookup(NamesOf(state, [&] { return ::opendir(folder.c_str()); }), name);
}

std::wstring EntryNameNoCaseIn(int folder, std::wstring_view name) {
    struct stat state {};
    if (::fstat(folder, &state) != 0) return {};
    const auto open = [folder] {
        const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* stream = listing < 0 ? nullptr : ::fdopendir(listing);
        if (stream == nullptr && listing >= 0) ::close(listing);
        return stream;
    };
    return Lookup(NamesOf(state, open), name);
}

void NoteNewEntry(const fs::path& entry) {
    struct stat state {};
    if (::stat(entry.parent_path().c_str(), &state) == 0) Note(state, Utf8NameToUtf16(entry.filename().native()));
}

void NoteNewEntryIn(int folder, std::wstring_view name) {
    struct stat state {};
    if (::fstat(folder, &state) == 0) Note(state, std::wstring(name));
}

void ResetNameLookup() {
    Folders().clear();
}

}  // namespace standin::detail
