// Path operations on full Windows paths in wide text, backslash the only separator.
#pragma once

#include <string>

namespace linemender {

// The path with a backslash appended when it is non-empty and does not already end in one.
std::wstring AppendBackslash(const std::wstring& path);

// Whether the path starts with two backslashes or has a colon as its second character.
bool IsAbsolutePath(const std::wstring& path);

// The path without a leading "\\?\".
std::wstring StripLongPathPrefix(const std::wstring& path);

// No long-path prefix, no trailing backslashes; leading backslashes removed, except that a path
// starting with two or more keeps exactly two.
std::wstring NormalizePath(const std::wstring& path);

// "\\?\" put in front of an absolute path of 248 characters or more that lacks it.
std::wstring ToLongPath(const std::wstring& path);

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
