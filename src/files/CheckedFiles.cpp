#include "files/CheckedFiles.h"

#include <algorithm>

#include "platform/AsciiText.h"
#include "platform/PathOps.h"
#include "platform/PathSet.h"
#include "session/SessionLogger.h"

namespace linemender {
namespace {

constexpr wchar_t kLinkNotFollowed[] = L"Reparse point not followed, its owner is not trusted: ";
constexpr wchar_t kFolderMoved[] = L"Folder not entered, it no longer lies where its search found it: ";
constexpr wchar_t kFolderIsLink[] = L"Folder not entered, it is a reparse point: ";
constexpr wchar_t kFileRefused[] = L"File refused, ";
constexpr wchar_t kOtherName[] = L"its final path is not the path it was opened by: ";
constexpr wchar_t kHardLinked[] = L"it has more than one hard link: ";
constexpr wchar_t kOutsidePlace[] = L"it lies outside the folders it may be in: ";
constexpr wchar_t kChanged[] = L"it is no longer the file that was checked: ";
constexpr wchar_t kIsLink[] = L"it is a link: ";

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A link is held without delete sharing while it is followed, so it cannot be swapped meanwhile.
constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kLookAt = READ_CONTROL | FILE_READ_ATTRIBUTES;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
// What a new file needs to take an owner and DACL of another (FileSecurity::ApplyTo).
constexpr DWORD kSecurityRights = READ_CONTROL | WRITE_DAC | WRITE_OWNER;
constexpr DWORD kFolderFlags = FILE_FLAG_BACKUP_SEMANTICS;
constexpr DWORD kNoFollow = FILE_FLAG_OPEN_REPARSE_POINT;
constexpr std::size_t kLargestWrite = 0x40000000u;  // one WriteFile call at a time

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Final paths come from the file system in one spelling; the fold only keeps a drive letter's or
// a name's ASCII case from mattering, as it does not to Windows.
bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](wchar_t x, wchar_t y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// A folder's final path in one form: no trailing backslash, except for a drive's root ("C:\").
std::wstring FolderForm(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\' && !(path.size() == 3 && path[1] == L':')) path.pop_back();
    return path;
}

// The folder a final path lies in, in FolderForm.
std::wstring ParentOf(const std::wstring& path) {
    const std::size_t cut = path.rfind(L'\\');
    if (cut == std::wstring::npos) return {};
    if (cut == 2 && path[1] == L':') return path.substr(0, 3);
    return path.substr(0, cut);
}

// The root of a full path ("C:\" or "\\server\share\") and the names after it; false for a path
// that is not full, or not in the system's spelling (backslashes only) that final paths have.
bool SplitFullPath(const std::wstring& folder, std::wstring& root, std::vector<std::wstring>& names) {
    std::wstring text = StripLongPathPrefix(folder);
    // A drive's root as PathDirectory gives it ("C:" of "C:\a.txt").
    if (text.size() == 2 && text[1] == L':') text.push_back(L'\\');
    if (!IsFullPath(text) || text.find(L'/') != std::wstring::npos) return false;
    std::size_t at = 0;
    if (text[1] == L':') {
        root = text.substr(0, 3);
        at = 3;
    } else {
        const std::size_t server = text.find(L'\\', 2);
        if (server == std::wstring::npos || server == 2) return false;
        const std::size_t share = text.find(L'\\', server + 1);
        root = AppendBackslash(text.substr(0, share));
        at = share == std::wstring::npos ? text.size() : share + 1;
    }
    names.clear();
    while (at < text.size()) {
        std::size_t end = text.find(L'\\', at);
        if (end == std::wstring::npos) end = text.size();
        if (end > at) names.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

// The final path of a drive's or share's root opened as root: where the system gives none, the
// root as spelled, its drive letter in capitals.
std::wstring RootFinalPath(const FileHandle& top, const std::wstring& root) {
    std::wstring final = FolderForm(top.FinalPath());
    if (!final.empty() || root.size() != 3 || root[1] != L':') return final;
    return std::wstring{AsciiUpper(root[0]), L':', L'\\'};
}

// The final path of an open made by that path. Where the system gives none (Wine gives none past
// MAX_PATH characters), it is the open's name on its volume after the root of that path, when the
// root lies on the open's volume: links are resolved in that name as in a final path.
std::wstring FinalPathOf(const FileHandle& handle, const std::wstring& openedPath) {
    std::wstring final = handle.FinalPath();
    if (!final.empty()) return final;
    std::wstring root;
    std::vector<std::wstring> names;
    const std::wstring name = handle.NameOnVolume();
    if (name.empty() || name.front() != L'\\' || !SplitFullPath(openedPath, root, names)) return {};
    DWORD error = ERROR_SUCCESS;
    const FileHandle top =
        FileHandle::OpenWith(root, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, kFolderFlags, error);
    FileInformation rootInformation;
    FileInformation information;
    if (!top.Information(rootInformation) || !handle.Information(information) ||
        rootInformation.Identity.Volume != information.Identity.Volume) {
        return {};
    }
    const std::wstring rootFinal = RootFinalPath(top, root);
    if (rootFinal.size() != 3 || rootFinal[1] != L':') return {};  // a drive's root: "C:\"
    return rootFinal.substr(0, 2) + name;
}

// Follows a reparse point found trusted: the folder it leads to.
std::optional<ResolvedFolder> FollowFolderLink(const std::wstring& path) {
    DWORD error = ERROR_SUCCESS;
    const FileHandle target =
        FileHandle::OpenWith(ExactPath(path), FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, kFolderFlags, error);
    FileInformation information;
    if (!target.IsOpen() || !target.Facts(information) || !information.IsFolder()) return std::nullopt;
    std::wstring final = FolderForm(FinalPathOf(target, path));
    if (final.empty()) return std::nullopt;
    return ResolvedFolder{std::move(final)};
}

// Whether the attributes of the entry at the path, not followed, mark a reparse point.
bool IsListedAsLink(const std::wstring& path) {
    const DWORD attributes = ReadFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// One name on the way to a set's folder, opened inside its parent's final path without following:
// a plain folder, or a trusted link then followed. A name is missing only when the system says so;
// anything else that ends the walk refuses the folder.
std::optional<ResolvedFolder> EnterFolderOnTheWay(const std::wstring& parent, const std::wstring& name, bool& refused) {
    const std::wstring path = AppendBackslash(parent) + name;
    DWORD error = ERROR_SUCCESS;
    const FileHandle entry =
        FileHandle::OpenWith(ExactPath(path), kLookAt, kShareNoDelete, OPEN_EXISTING, kFolderFlags | kNoFollow, error);
    refused = !IsMissing(error);
    FileInformation information;
    if (!entry.IsOpen() || !entry.Facts(information) || !information.IsFolder()) return std::nullopt;
    // Wine shows a Unix link to a folder through any handle as a plain folder, the link's target;
    // only the path's own attributes tell it, so both are asked.
    if (information.IsReparsePoint() || IsListedAsLink(path)) {
        if (!entry.IsChangeableOnlyByTrustedAccounts()) {
            DebugLog(kLinkNotFollowed, path);
            return std::nullopt;
        }
        std::optional<ResolvedFolder> target = FollowFolderLink(path);
        refused = !target.has_value();
        return target;
    }
    // A short name on the way is the same folder: only where it lies is checked.
    std::wstring final = FolderForm(FinalPathOf(entry, path));
    if (final.empty() || !EqualNoCase(ParentOf(final), parent)) {
        DebugLog(kFolderMoved, path);
        return std::nullopt;
    }
    refused = false;
    return ResolvedFolder{std::move(final)};
}

// Whether the name entered in the parent reached the folder of that final path: the name itself,
// or its short name. A link, which under Wine shows through a handle as a plain folder, lands on
// another name, whose short name is not the one entered.
bool NamesFolder(const std::wstring& final, const std::wstring& parent, const std::wstring& name) {
    const std::wstring path = AppendBackslash(parent) + name;
    if (IsSamePath(final, path)) return true;
    return IsSamePath(ParentOf(final), parent) && IsSamePath(PathName(ShortPathName(ExactPath(final))), name);
}

OpenOutcome Refuse(const wchar_t* reason, const std::wstring& path) {
    DebugLog(kFileRefused, reason, path);
    return OpenOutcome::Refused;
}

bool RefuseDelete(const wchar_t* reason, const std::wstring& path) {
    DebugLog(kFileRefused, reason, path);
    return false;
}

// Takes the open of a file made without following links through the checks: it must be a plain
// file of one name, the one its path names, in the place.
OpenOutcome Examine(const std::wstring& path, const FilePlace& place, FileHandle opened, CheckedFile& file) {
    FileInformation information;
    if (!opened.Facts(information) || information.IsFolder()) return OpenOutcome::Failed;
    if (information.IsReparsePoint()) return Refuse(kIsLink, path);
    if (information.Links > 1) return Refuse(kHardLinked, path);
    std::wstring final = FinalPathOf(opened, path);
    if (final.empty()) return OpenOutcome::Failed;
    if (!IsSamePath(final, path)) return Refuse(kOtherName, path);
    if (!place.Allows(final)) return Refuse(kOutsidePlace, path);
    file.NameFolder = ParentOf(final);
    file.Handle = std::move(opened);
    file.Information = information;
    file.FinalPath = std::move(final);
    return OpenOutcome::Opened;
}

// A read-only file to restore: the bit is cleared through an open that needs no write access,
// then the file is opened for writing and must be the same file.
OpenOutcome OpenReadOnlyForRestore(const std::wstring& path, const FilePlace& place, CheckedFile& file) {
    DWORD error = ERROR_SUCCESS;
    constexpr DWORD kAttributesOnly = kLookAt | FILE_WRITE_ATTRIBUTES;
    FileHandle opened =
        FileHandle::OpenWith(ExactPath(path), kAttributesOnly, kShareNoDelete, OPEN_EXISTING, kNoFollow, error);
    if (!opened.IsOpen()) {
        file.Error = error;
        return IsMissing(error) ? OpenOutcome::Missing : OpenOutcome::Failed;
    }
    CheckedFile attributes;
    const OpenOutcome examined = Examine(path, place, std::move(opened), attributes);
    if (examined != OpenOutcome::Opened) return examined;
    const DWORD bits = attributes.Information.Attributes;
    if ((bits & FILE_ATTRIBUTE_READONLY) == 0) return OpenOutcome::Failed;
    const DWORD cleared =
        (bits & ~FILE_ATTRIBUTE_READONLY) != 0 ? bits & ~FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    if (!attributes.Handle.SetBasicInformation(cleared, FILETIME{})) return OpenOutcome::Failed;
    FileHandle writable =
        FileHandle::OpenWith(ExactPath(attributes.FinalPath), kReadWrite, 0, OPEN_EXISTING, kNoFollow, error);
    if (!writable.IsOpen()) {
        file.Error = error;
        return OpenOutcome::Failed;
    }
    const OpenOutcome again = Examine(path, place, std::move(writable), file);
    if (again != OpenOutcome::Opened) return again;
    if (!IdentifyCheckedFile(file) || !IdentifyCheckedFile(attributes)) return OpenOutcome::Failed;
    if (file.Information.Identity != attributes.Information.Identity) return Refuse(kChanged, path);
    file.Writable = true;
    return OpenOutcome::Opened;
}

// The folder of a new file's path, as it is opened ("C:\\" for "C:\\a.txt").
std::wstring FolderPathOf(const std::wstring& path) {
    std::wstring folderPath = PathDirectory(path);
    // A drive's root as PathDirectory gives it ("C:" of "C:\a.txt").
    if (!folderPath.empty() && folderPath.back() == L':') folderPath.push_back(L'\\');
    return folderPath;
}

}  // namespace

bool IsWithinFolder(const std::wstring& finalPath, const std::wstring& folder) {
    if (folder.empty()) return false;
    if (EqualNoCase(finalPath, folder)) return true;
    const std::wstring base = AppendBackslash(folder);
    return finalPath.size() > base.size() && EqualNoCase(std::wstring_view(finalPath).substr(0, base.size()), base);
}

FolderPlaces::FolderPlaces(std::vector<std::wstring> setFolders) : setFolders_(std::move(setFolders)) {}

const FilePlace* FolderPlaces::Of(const std::wstring& folder) {
    auto found = places_.find(folder);
    if (found == places_.end()) found = places_.emplace(folder, Reach(folder)).first;
    return found->second ? &*found->second : nullptr;
}

std::optional<FilePlace> FolderPlaces::Reach(const std::wstring& folder) const {
    for (const std::wstring& setFolder : setFolders_) {
        if (!IsWithinFolder(folder, setFolder)) continue;
        std::optional<ResolvedFolder> current = ResolvedFolder{setFolder};
        const std::wstring below = folder.substr(std::min(folder.size(), AppendBackslash(setFolder).size()));
        for (std::size_t at = 0; current && at < below.size();) {
            std::size_t end = below.find(L'\\', at);
            if (end == std::wstring::npos) end = below.size();
            // A doubled backslash names no folder of its own, as the file system reads it.
            if (end > at) current = EnterSubfolder(current->FinalPath, below.substr(at, end - at), 0);
            at = end + 1;
        }
        if (current) return FilePlace{current->FinalPath, true};
    }
    return std::nullopt;
}

bool FilePlace::Allows(const std::wstring& finalPath) const {
    const std::wstring parent = ParentOf(finalPath);
    return DirectlyIn ? EqualNoCase(parent, Folder) : IsWithinFolder(parent, Folder);
}

std::optional<ResolvedFolder> ResolveTrustedFolder(const std::wstring& folder, bool* refused) {
    bool refusedHere = false;
    if (refused == nullptr) refused = &refusedHere;
    *refused = false;
    std::wstring root;
    std::vector<std::wstring> names;
    if (!SplitFullPath(folder, root, names)) return std::nullopt;
    DWORD error = ERROR_SUCCESS;
    const FileHandle top =
        FileHandle::OpenWith(root, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, kFolderFlags, error);
    FileInformation information;
    if (!top.IsOpen() || !top.Facts(information)) return std::nullopt;
    ResolvedFolder current{RootFinalPath(top, root)};
    if (current.FinalPath.empty()) return std::nullopt;
    for (const std::wstring& name : names) {
        // Each name is opened inside the final path found so far, so a folder swapped on the way
        // shows as a name that no longer lies in its parent.
        std::optional<ResolvedFolder> next = EnterFolderOnTheWay(current.FinalPath, name, *refused);
        if (!next) return std::nullopt;
        current = std::move(*next);
    }
    return current;
}

std::optional<ResolvedFolder> EnterSubfolder(const std::wstring& parentFinalPath, const std::wstring& name,
                                             DWORD listedAttributes) {
    const std::wstring path = AppendBackslash(parentFinalPath) + name;
    // Wine lists a Unix link to a folder as a reparse point but shows it through a handle as a plain
    // folder: the listing, the open and where the open landed each tell a link.
    if ((listedAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        DebugLog(kFolderIsLink, path);
        return std::nullopt;
    }
    DWORD error = ERROR_SUCCESS;
    const FileHandle entry = FileHandle::OpenWith(ExactPath(path), FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                                                  kFolderFlags | kNoFollow, error);
    FileInformation information;
    if (!entry.IsOpen() || !entry.Facts(information) || !information.IsFolder()) return std::nullopt;
    if (information.IsReparsePoint()) {
        DebugLog(kFolderIsLink, path);
        return std::nullopt;
    }
    std::wstring final = FolderForm(FinalPathOf(entry, path));
    if (final.empty() || !NamesFolder(final, parentFinalPath, name)) {
        DebugLog(kFolderMoved, path);
        return std::nullopt;
    }
    return ResolvedFolder{std::move(final)};
}

OpenOutcome OpenCheckedFile(const std::wstring& path, const FilePlace& place, FileUse use, CheckedFile& file) {
    file = CheckedFile{};
    const DWORD access = use == FileUse::Read ? GENERIC_READ : kReadWrite;
    const DWORD share = use == FileUse::Read ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    DWORD error = ERROR_SUCCESS;
    const std::wstring exact = ExactPath(path);
    FileHandle opened =
        FileHandle::OpenWith(exact, access, share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | kNoFollow, error);
    if (opened.IsOpen()) {
        const OpenOutcome outcome = Examine(path, place, std::move(opened), file);
        file.Writable = outcome == OpenOutcome::Opened && use != FileUse::Read;
        return outcome;
    }
    file.Error = error;
    if (IsMissing(error)) return OpenOutcome::Missing;
    if (error != ERROR_ACCESS_DENIED || use == FileUse::Read) return OpenOutcome::Failed;
    if (use == FileUse::Restore) return OpenReadOnlyForRestore(path, place, file);
    // A file that refuses writing is still read: its rules may change nothing.
    opened = FileHandle::OpenWith(exact, GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | kNoFollow, error);
    if (!opened.IsOpen()) return OpenOutcome::Failed;
    return Examine(path, place, std::move(opened), file);
}

// The folder a new file of that path goes in, opened without following and held without delete
// sharing (with read access: an open without it takes no part in sharing). An open whose check
// fails is closed; error tells the system's refusal, ERROR_SUCCESS a failed check.
void CreationFolder::Open(const std::wstring& folderPath, DWORD& error) {
    folder_ = FileHandle::OpenWith(ExactPath(folderPath), GENERIC_READ, kShareNoDelete, OPEN_EXISTING,
                                   kFolderFlags | kNoFollow, error);
    folderPath_ = folderPath;
    if (!folder_.IsOpen()) return;
    error = ERROR_SUCCESS;
    if (!StillHolds()) folder_.Close();
}

// What an open of the folder's path is checked for, asked of the open held: its attributes and
// where it lies now are the same question whichever open of that folder asks them.
bool CreationFolder::StillHolds() {
    DWORD attributes = 0;
    if (!folder_.Attributes(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return false;
    }
    const std::wstring final = FolderForm(FinalPathOf(folder_, folderPath_));
    if (final.empty() || !IsSamePath(final, folderPath_)) return false;
    finalFolder_ = final;
    return true;
}

const FileHandle* CreationFolder::Hold(const std::wstring& path, const FilePlace& place, std::wstring& finalFolder,
                                       DWORD& error) {
    const std::wstring folderPath = FolderPathOf(path);
    error = ERROR_SUCCESS;
    if (!folder_.IsOpen() || folderPath != folderPath_ || !StillHolds()) Open(folderPath, error);
    if (!folder_.IsOpen() || !place.Allows(AppendBackslash(finalFolder_) + PathName(path))) return nullptr;
    finalFolder = finalFolder_;
    return &folder_;
}

OpenOutcome CreateCheckedFile(const std::wstring& path, const FilePlace& place, DWORD attributes, CheckedFile& file,
                              const FileSecurity* security, CreationFolder* held) {
    file = CheckedFile{};
    std::wstring folderFinal;
    CreationFolder once;
    const FileHandle* folder = (held != nullptr ? *held : once).Hold(path, place, folderFinal, file.Error);
    if (folder == nullptr) {
        if (file.Error == ERROR_SUCCESS) return Refuse(kOutsidePlace, path);
        return IsMissing(file.Error) ? OpenOutcome::Missing : OpenOutcome::Failed;
    }
    // A new file is never read-only yet: a copy that fails must be deleted again.
    const DWORD bits = attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
    const DWORD access = kReadWrite | DELETE | (security != nullptr ? kSecurityRights : 0);
    const DWORD given = bits != 0 ? bits : FILE_ATTRIBUTE_NORMAL;
    FileHandle created = security != nullptr ? security->CreateIn(*folder, PathName(path), access, given, file.Error)
                                             : FileHandle::CreateIn(*folder, PathName(path), access, given, file.Error);
    if (!created.IsOpen()) {
        return file.Error == ERROR_FILE_EXISTS ? OpenOutcome::Exists : OpenOutcome::Failed;
    }
    if (!created.Facts(file.Information)) {
        created.MarkForDeletion();
        return OpenOutcome::Failed;
    }
    // Made in the folder held, so named by that folder's final path and the name.
    file.NameFolder = folderFinal;
    file.FinalPath = AppendBackslash(folderFinal) + PathName(path);
    file.Handle = std::move(created);
    file.Writable = true;
    return OpenOutcome::Opened;
}

bool IdentifyCheckedFile(CheckedFile& file) {
    if (file.Identified) return true;
    FileInformation information;
    if (!file.Handle.Information(information)) return false;
    file.Information.Identity = information.Identity;
    file.Identified = true;
    return true;
}

bool ReadCheckedFile(CheckedFile& file, std::string& bytes) {
    DWORD size = 0;
    if (!file.Handle.Size(size)) return false;
    // One byte more than the size tells a file of 4 GiB or more, whose size the low 32 bits misstate.
    if (static_cast<std::size_t>(size) >= bytes.max_size()) return false;
    bytes.assign(static_cast<std::size_t>(size) + 1, '\0');
    DWORD read = 0;
    if (!file.Handle.Read(bytes.data(), size + 1, read) || read > size) return false;
    bytes.resize(read);
    return true;
}

bool StartReplacing(CheckedFile& file) {
    FileInformation now;
    if (!file.Writable || !file.Handle.LinksAndSize(now)) return false;
    if (now.Links > 1) {
        DebugLog(kFileRefused, kChanged, file.FinalPath);
        return false;
    }
    file.SizeBeforeReplacing = now.Size;
    return file.Handle.Rewind();
}

bool FinishReplacing(CheckedFile& file, std::uint64_t written) {
    // Content at least as long as the old covers all of it: nothing is left to cut.
    return written >= file.SizeBeforeReplacing || file.Handle.TruncateHere();
}

bool WriteNewContent(CheckedFile& created, std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += kLargestWrite) {
        const std::size_t count = std::min(kLargestWrite, bytes.size() - at);
        if (!created.Handle.Write(bytes.data() + at, static_cast<DWORD>(count))) return false;
    }
    return true;
}

bool ReplaceContent(CheckedFile& file, std::string_view bytes) {
    return StartReplacing(file) && WriteNewContent(file, bytes) && FinishReplacing(file, bytes.size());
}

bool DeleteCheckedFile(const std::wstring& path, const FilePlace& place, bool clearReadOnly) {
    DWORD error = ERROR_SUCCESS;
    FileHandle opened = FileHandle::OpenWith(ExactPath(path), DELETE | kLookAt | FILE_WRITE_ATTRIBUTES, kShareAll,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | kNoFollow, error);
    FileInformation information;
    if (!opened.IsOpen() || !opened.Facts(information) || information.IsFolder()) return false;
    // Only a plain file is deleted: never a link, whoever made it, and never one name of several.
    if (information.IsReparsePoint()) return RefuseDelete(kIsLink, path);
    if (information.Links > 1) return RefuseDelete(kHardLinked, path);
    const std::wstring final = FinalPathOf(opened, path);
    if (final.empty() || !place.Allows(final)) return RefuseDelete(kOutsidePlace, path);
    if (!IsSamePath(final, path)) return RefuseDelete(kOtherName, path);
    if ((information.Attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        if (!clearReadOnly) return false;
        const DWORD rest = information.Attributes & ~FILE_ATTRIBUTE_READONLY;
        if (!opened.SetBasicInformation(rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL, FILETIME{})) return false;
    }
    return opened.MarkForDeletion();
}

}  // namespace linemender
