// Stands in for Windows in the host build.
// Shared internals of the stand-in file system: path mapping, the attributes the stand-in keeps,
// open handles and their sharing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "standin/hostapi.h"

namespace standin::detail {

// ---- Paths.cpp
struct ResolvedPath {
    std::filesystem::path host;  // absolute, lexically normal host path
    bool driveRoot = false;      // the path names a drive's root folder
};
// Maps a Windows path to the host. Answers ERROR_SUCCESS, ERROR_PATH_NOT_FOUND (unmapped drive,
// empty path), ERROR_BAD_NETPATH (a network path) or ERROR_INVALID_NAME (a character names may
// not hold, wildcards included).
DWORD ResolvePath(std::wstring_view windowsPath, ResolvedPath& out);
// Splits a search pattern into its folder (resolved) and its final name (as given, wildcards
// allowed there). An empty name answers ERROR_FILE_NOT_FOUND, as a search for "C:\dir\" does.
DWORD ResolvePattern(std::wstring_view pattern, ResolvedPath& folder, std::wstring& name);
constexpr DWORD kErrorBadNetPath = 53;  // ERROR_BAD_NETPATH
void ResetPaths();

// ---- What a resolved path names on the host.
enum class EntryKind { File, Folder, Missing, MissingFolder };
EntryKind KindOf(const std::filesystem::path& host);
// The error a missing entry of that kind gives: ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND.
DWORD MissingError(EntryKind kind);

// ---- FilesAttributes.cpp: the read-only, hidden, system and archive bits, which the host file
// system cannot hold for us (tests run as root, where permissions stop nothing).
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
DWORD KeptAttributes(const std::filesystem::path& host);
void KeepAttributes(const std::filesystem::path& host, DWORD attributes);
void ForgetAttributes(const std::filesystem::path& host);
// What GetFileAttributesW and a directory search report for an existing entry.
DWORD ReportedAttributes(const std::filesystem::path& host, bool folder);
void ResetAttributes();
FILETIME ToFileTime(std::filesystem::file_time_type time);

// ---- Files.cpp: handles and sharing.
constexpr DWORD kAccessRead = GENERIC_READ;
constexpr DWORD kAccessWrite = GENERIC_WRITE;
constexpr DWORD kAccessDelete = 0x00010000;  // DELETE
// Whether an open with this access and share mode may join the handles open on the file now.
bool SharingAllows(const std::filesystem::path& host, DWORD access, DWORD share);
// A fresh value for a file or search handle; never null, never INVALID_HANDLE_VALUE.
HANDLE NewHandleValue();

// ---- FilesSearch.cpp
int OpenSearchCount();
void CloseAllSearches();

}  // namespace standin::detail
