// Path operations on Windows paths in wide text: the one place that decides what a full path is
// and how its long form is spelled. Only IsFullPath reads a slash as a separator: the others take
// paths in the system's own spelling, backslashes only.
#pragma once

#include <string>
#include <string_view>

namespace linemender {

// The long-path prefix, which turns off the system's own path parsing, and its form for a path
// on a network share ("\\?\UNC\server\share").
inline constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";
inline constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

// Whether no current folder completes the path: one on a drive ("C:\"), on a share
// ("\\server\share"), or in a long or device form ("\\?\C:\", "\\.\"). A slash separates
// as a backslash does. "C:dir" (the current folder of drive C:) and "\dir" (the current drive's
// root) are not full.
bool IsFullPath(std::wstring_view path);

bool HasLongPathPrefix(std::wstring_view path);

// The path with a backslash appended when it is non-empty and does not already end in one.
std::wstring AppendBackslash(const std::wstring& path);

// The path without its long-path prefix: "\\?\C:\dir" is "C:\dir", "\\?\UNC\server\share" is
// "\\server\share"; any other path as it is.
std::wstring StripLongPathPrefix(const std::wstring& path);

// The long form ("\\?\", "\\?\UNC\" for a network path) of a full path of 248 characters or more
// that lacks it; any other path unchanged. The long form turns off the system's own path parsing,
// so the path must already be full and in its final spelling: no ".", "..", "/" or doubled
// backslash. A path with a slash, or in a device form already, stays as it is.
std::wstring ExtendedLengthPath(const std::wstring& path);

// The exact form of a full path in the system's final spelling: "\\?\" before a drive path,
// "\\?\UNC\" for a network path, so the system opens the name as given (a trailing dot or space
// included) instead of parsing it. A path in a long or device form already, one with a slash, or
// one that is not full, stays as it is.
std::wstring ExactPath(const std::wstring& path);

// No long-path prefix, no trailing backslashes; leading backslashes removed, except that a path
// starting with two or more keeps exactly two.
std::wstring NormalizePath(const std::wstring& path);

// The text after the last backslash, else after the last ">", else the whole path.
std::wstring PathName(const std::wstring& path);

// The text before the last backslash; empty without one, and for a bare "\\server" prefix.
std::wstring PathDirectory(const std::wstring& path);

// Whether the file name (PathName of the normalized path) holds a character file names may not hold.
bool HasInvalidFileName(const std::wstring& path);

// PathName cut off at its last full stop.
std::wstring PathStem(const std::wstring& path);

// The text after the last full stop, empty when none or when it lies before the last backslash.
std::wstring PathExtension(const std::wstring& path);

}  // namespace linemender
