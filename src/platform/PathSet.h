// A set of file paths that finds a path by any of the spellings Windows reads as the same name:
// letters in either case, the long-path prefix ("\\?\", "\\?\UNC\"), repeated and trailing
// backslashes. Other spellings (short names, "." and ".." parts, links) are not told.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace linemender {

// Hashing and equality of paths as the file system compares names: ordinally, ignoring case by
// the system's uppercase table. A path is one key in whatever spelling it is given; callers that
// want other spellings to meet give CanonicalSpelling.
struct NameHash {
    std::size_t operator()(const std::wstring& path) const;
};
struct SameName {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// A map keyed by a path compared as names are: found in constant time, where an ordered map of
// paths compares names a dozen times a lookup.
template <typename T>
using NameMap = std::unordered_map<std::wstring, T, NameHash, SameName>;

class PathSet {
public:
    void Add(const std::wstring& path);
    bool Contains(const std::wstring& path) const;
    bool Empty() const { return paths_.empty(); }

private:
    std::unordered_set<std::wstring, NameHash, SameName> paths_;  // held in their canonical spelling
};

// Whether the two paths name one file by the spellings PathSet tells apart: compared ordinally,
// without regard to case, as the file system compares names.
bool IsSamePath(const std::wstring& a, const std::wstring& b);

// The path without its long-path prefix, with each run of backslashes as one (a leading pair
// stays a pair) and without trailing backslashes; the letters as they are.
std::wstring CanonicalSpelling(const std::wstring& path);

}  // namespace linemender
