#include "platform/FileSystem.h"

#include <cstddef>

#include "platform/PathOps.h"

namespace linemender {
namespace {

DirectoryEntry EntryOf(const WIN32_FIND_DATAW& data) {
    return DirectoryEntry{std::wstring(data.cFileName), data.dwFileAttributes};
}

}  // namespace

std::wstring FullPathName(const std::wstring& path) {
    if (path.empty()) return {};
    std::wstring full(MAX_PATH, L'\0');
    // Asked again with the size it answers when the text does not fit; it may grow in between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.assign(length, L'\0');
    }
    return {};
}

std::wstring ShortPathName(const std::wstring& path) {
    if (path.empty()) return {};
    std::wstring shortPath(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
        if (length == 0) return {};
        if (length < shortPath.size()) {
            shortPath.resize(length);
            return shortPath;
        }
        shortPath.assign(length, L'\0');
    }
    return {};
}

FileHandle FileHandle::OpenWith(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                                DWORD& error) {
    FileHandle file(CreateFileW(ExtendedLengthPath(path).c_str(), access, share, nullptr, disposition, flags, nullptr));
    error = file.IsOpen() ? ERROR_SUCCESS : GetLastError();
    return file;
}

bool FileHandle::Read(void* buffer, DWORD count, DWORD& read) {
    read = 0;
    return ReadFile(handle_.Get(), buffer, count, &read, nullptr) != 0;
}

bool FileHandle::Write(const void* buffer, DWORD count) {
    DWORD written = 0;
    return WriteFile(handle_.Get(), buffer, count, &written, nullptr) != 0;
}

bool FileHandle::Size(DWORD& size) {
    size = GetFileSize(handle_.Get(), nullptr);
    return size != INVALID_FILE_SIZE;
}

bool FileHandle::Facts(FileInformation& information) const {
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle_.Get(), FileBasicInfo, &basic, sizeof basic) == 0 ||
        !LinksAndSize(information)) {
        return false;
    }
    information.Attributes = basic.FileAttributes;
    const auto written = static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart);
    information.LastWrite = FILETIME{static_cast<DWORD>(written & 0xFFFFFFFFu), static_cast<DWORD>(written >> 32)};
    return true;
}

bool FileHandle::Attributes(DWORD& attributes) const {
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle_.Get(), FileBasicInfo, &basic, sizeof basic) == 0) return false;
    attributes = basic.FileAttributes;
    return true;
}

bool FileHandle::LinksAndSize(FileInformation& information) const {
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(handle_.Get(), FileStandardInfo, &standard, sizeof standard) == 0) return false;
    information.Links = standard.NumberOfLinks;
    information.Size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    return true;
}

bool FileHandle::Information(FileInformation& information) const {
    BY_HANDLE_FILE_INFORMATION data{};
    if (GetFileInformationByHandle(handle_.Get(), &data) == 0) return false;
    information.Attributes = data.dwFileAttributes;
    information.Identity.Volume = data.dwVolumeSerialNumber;
    information.Identity.Index = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    information.Links = data.nNumberOfLinks;
    information.LastWrite = data.ftLastWriteTime;
    information.Size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

std::wstring FileHandle::FinalPath() const {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = GetFinalPathNameByHandleW(handle_.Get(), path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            // A path of ours: the long form taken off.
            return StripLongPathPrefix(path);
        }
        path.assign(length, L'\0');
    }
    return {};
}

std::wstring FileHandle::NameOnVolume() const {
    constexpr std::size_t kHeader = offsetof(FILE_NAME_INFO, FileName);
    std::vector<unsigned char> buffer(kHeader + MAX_PATH * sizeof(WCHAR));
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
        if (GetFileInformationByHandleEx(handle_.Get(), FileNameInfo, info, static_cast<DWORD>(buffer.size())) != 0) {
            return std::wstring(info->FileName, info->FileNameLength / sizeof(WCHAR));
        }
        if (GetLastError() != ERROR_MORE_DATA || info->FileNameLength <= buffer.size() - kHeader) return {};
        buffer.assign(kHeader + info->FileNameLength + sizeof(WCHAR), 0);
    }
    return {};
}

bool FileHandle::Rewind() {
    return SetFilePointer(handle_.Get(), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

bool FileHandle::TruncateHere() {
    return SetEndOfFile(handle_.Get()) != 0;
}

bool FileHandle::SetBasicInformation(DWORD attributes, const FILETIME& lastWrite) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;
    basic.LastWriteTime.QuadPart =
        static_cast<LONGLONG>((static_cast<std::uint64_t>(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime);
    return SetFileInformationByHandle(handle_.Get(), FileBasicInfo, &basic, sizeof basic) != 0;
}

bool FileHandle::MarkForDeletion() {
    // Set by position: the toolchain's headers may spell the member after their DeleteFile macro.
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(handle_.Get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

std::vector<DirectoryEntry> SearchDirectory(const std::wstring& pattern) {
    std::vector<DirectoryEntry> entries;
    WIN32_FIND_DATAW data{};
    const SearchHandle search(FindFirstFileW(ExtendedLengthPath(pattern).c_str(), &data));
    if (!search) return entries;
    do {
        entries.push_back(EntryOf(data));
    } while (FindNextFileW(search.Get(), &data) != 0);
    return entries;
}

DWORD ReadFileAttributes(const std::wstring& path) {
    return GetFileAttributesW(ExtendedLengthPath(path).c_str());
}

}  // namespace linemender
