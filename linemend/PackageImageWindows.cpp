// The Windows side of PackageImage: embedded cabinets are copied out of the package's streams,
// every cabinet is unpacked with the system's cabinet support (SetupIterateCabinetW), and files
// the package carries uncompressed are copied from beside it.
#include "PackageImage.h"

// After the platform header, which brings the types it is written in.
#include <setupapi.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/PathOps.h"
#include "session/TextHelpers.h"

namespace linemender::check {
namespace {

constexpr int kNameAttempts = 100;
constexpr DWORD kStreamChunk = 64 * 1024;

std::wstring NewWorkFolder() {
    std::vector<wchar_t> temp(MAX_PATH + 1);
    const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length == 0 || length >= temp.size()) return {};
    const std::wstring base = AppendBackslash(std::wstring(temp.data(), length)) + L"linemend-" +
                              UnsignedDecimal(GetCurrentProcessId()) + L"-";
    const DWORD start = GetTickCount();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::wstring folder = base + UnsignedDecimal(start + static_cast<DWORD>(attempt));
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder + L"\\";
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

// Each folder on the way below root (which exists), parents first.
bool MakeFolders(const std::wstring& root, const std::wstring& relative) {
    std::wstring path = root;
    for (const std::wstring& part : SplitText(relative, L'\\')) {
        path += part + L"\\";
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return true;
}

// Links inside are removed, never followed (a cabinet makes none, but the folder is not ours alone).
void RemoveTree(const std::wstring& folder) {
    for (const DirectoryEntry& entry : SearchDirectory(folder + L"*")) {
        if (entry.Name == L"." || entry.Name == L"..") continue;
        const std::wstring path = folder + entry.Name;
        SetFileAttributesW(path.c_str(), entry.IsDirectory() ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
        if (!entry.IsDirectory()) {
            DeleteFileW(path.c_str());
        } else if ((entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            RemoveDirectoryW(path.c_str());
        } else {
            RemoveTree(path + L"\\");
        }
    }
    RemoveDirectoryW(folder.c_str());
}

// The stream's bytes into a new file.
bool CopyStream(MSIHANDLE database, const std::wstring& name, const std::wstring& path) {
    MsiHandle view;
    if (MsiDatabaseOpenViewW(database, L"SELECT `Data` FROM `_Streams` WHERE `Name` = ?", view.Receive()) !=
        ERROR_SUCCESS) {
        return false;
    }
    const MsiHandle parameters(MsiCreateRecord(1));
    MsiHandle record;
    if (!parameters || MsiRecordSetStringW(parameters.Get(), 1, name.c_str()) != ERROR_SUCCESS ||
        MsiViewExecute(view.Get(), parameters.Get()) != ERROR_SUCCESS ||
        MsiViewFetch(view.Get(), record.Receive()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD error = 0;
    FileHandle file = FileHandle::OpenWith(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, error);
    std::vector<char> buffer(kStreamChunk);
    while (file.IsOpen()) {
        DWORD size = kStreamChunk;
        if (MsiRecordReadStream(record.Get(), 1, buffer.data(), &size) != ERROR_SUCCESS) return false;
        if (size == 0) return true;
        if (!file.Write(buffer.data(), size)) return false;
    }
    return false;
}

// What the cabinet walk takes out: each file of the package once, by its key.
struct CabinetTargets {
    std::map<std::wstring, std::wstring> Paths;  // key (its name in the cabinet) -> full target path
    std::set<std::wstring> Extracted;
    std::wstring Pending;  // the key whose extraction the system is doing
};

UINT OfferFile(CabinetTargets& targets, FILE_IN_CABINET_INFO_W& info) {
    const auto target = targets.Paths.find(info.NameInCabinet);
    // The target name has a fixed room of MAX_PATH units.
    if (target == targets.Paths.end() || targets.Extracted.contains(target->first) ||
        target->second.size() >= static_cast<std::size_t>(MAX_PATH)) {
        return FILEOP_SKIP;
    }
    std::copy(target->second.begin(), target->second.end(), info.FullTargetName);
    info.FullTargetName[target->second.size()] = L'\0';
    targets.Pending = target->first;
    return FILEOP_DOIT;
}

UINT CALLBACK OnCabinetNotice(PVOID context, UINT notification, UINT_PTR first, UINT_PTR) {
    CabinetTargets& targets = *static_cast<CabinetTargets*>(context);
    switch (notification) {
        case SPFILENOTIFY_FILEINCABINET:
            return OfferFile(targets, *reinterpret_cast<FILE_IN_CABINET_INFO_W*>(first));
        case SPFILENOTIFY_FILEEXTRACTED:
            if (reinterpret_cast<const FILEPATHS_W*>(first)->Win32Error == NO_ERROR) {
                targets.Extracted.insert(targets.Pending);
            }
            return NO_ERROR;
        case SPFILENOTIFY_NEEDNEWCABINET:
            // A file continued in a next cabinet: that file goes missing, the rest stay.
            return ERROR_FILE_NOT_FOUND;
        default:
            return NO_ERROR;
    }
}

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

PackageImage::~PackageImage() {
    if (!work_.empty()) RemoveTree(work_);
}

bool PackageImage::Unpack(const std::wstring& package, std::wstring& reason) {
    MsiHandle database;
    const UINT error = MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, database.Receive());
    if (error != ERROR_SUCCESS) {
        reason = L"cannot open " + package + L" as an installation package (error " + UnsignedDecimal(error) + L")";
        return false;
    }
    layout_ = ReadPackageLayout(database.Get());
    work_ = NewWorkFolder();
    if (work_.empty()) {
        reason =
            L"cannot make a temporary folder for the package's files (error " + UnsignedDecimal(GetLastError()) + L")";
        return false;
    }
    root_ = work_ + L"image\\";
    return Extract(package, database.Get(), reason);
}

bool PackageImage::Extract(const std::wstring& package, MSIHANDLE database, std::wstring& reason) {
    if (!MakeFolders(work_, L"image") || !MakeFolders(work_, L"media")) {
        reason = L"cannot make a folder in " + work_;
        return false;
    }
    for (const auto& [key, folder] : layout_.Folders) {
        if (MakeFolders(root_, folder)) continue;
        reason = L"cannot make the folder " + root_ + folder + L" for the directory " + key;
        return false;
    }
    CabinetTargets targets;
    for (const PackageFile& file : layout_.Files) targets.Paths[file.Key] = root_ + file.Path;
    const std::wstring beside = FolderOf(package);
    for (std::size_t i = 0; i < layout_.Media.size(); ++i) {
        const std::wstring& cabinet = layout_.Media[i].Cabinet;
        if (cabinet.empty()) continue;
        std::wstring path = beside + cabinet;
        if (IsEmbedded(layout_.Media[i])) {
            path = work_ + L"media\\" + UnsignedDecimal(static_cast<DWORD>(i)) + L".cab";
            if (!CopyStream(database, cabinet.substr(1), path)) continue;
        }
        SetupIterateCabinetW(path.c_str(), 0, OnCabinetNotice, &targets);
    }
    // Files kept out of the cabinets lie beside the package in the same layout.
    for (const PackageFile& file : layout_.Files) {
        if (targets.Extracted.contains(file.Key)) continue;
        if (!CopyFileW((beside + file.Path).c_str(), targets.Paths[file.Key].c_str(), TRUE))
            missing_.push_back(file.Key);
    }
    missing_.insert(missing_.end(), layout_.Unplaced.begin(), layout_.Unplaced.end());
    return true;
}

}  // namespace linemender::check
