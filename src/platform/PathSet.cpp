#include "platform/PathSet.h"

#include <functional>
#include <string_view>

#include "platform/AsciiText.h"
#include "platform/PathOps.h"
#include "platform/winapi.h"

namespace linemender {

namespace {

// What every spelling of a unit shares: case folding turns letters (and letters beyond ASCII,
// some of them into ASCII ones) into each other, never anything else, so only the other ASCII
// units are hashed as themselves. Folding keeps one unit one unit, so positions line up.
wchar_t HashedUnit(wchar_t unit) {
    return static_cast<std::uint32_t>(unit) < 0x80 && !IsAsciiLetter(unit) ? unit : L'A';
}

}  // namespace

std::wstring CanonicalSpelling(const std::wstring& path) {
    std::wstring_view rest = path;
    std::wstring canonical;
    if (rest.starts_with(kLongUncPrefix)) {
        canonical = L"\\\\";
        rest.remove_prefix(kLongUncPrefix.size());
    } else if (rest.starts_with(kLongPathPrefix)) {
        rest.remove_prefix(kLongPathPrefix.size());
    } else if (rest.starts_with(L"\\\\")) {
        canonical = L"\\\\";
        rest.remove_prefix(2);
    }
    canonical.reserve(canonical.size() + rest.size());
    for (const wchar_t unit : rest) {
        if (unit == L'\\' && !canonical.empty() && canonical.back() == L'\\') continue;
        canonical.push_back(unit);
    }
    while (canonical.size() > 2 && canonical.back() == L'\\') canonical.pop_back();
    return canonical;
}

std::size_t NameHash::operator()(const std::wstring& path) const {
    std::wstring hashed(path.size(), L'\0');
    for (std::size_t i = 0; i < path.size(); ++i) hashed[i] = HashedUnit(path[i]);
    return std::hash<std::wstring>()(hashed);
}

// Windows compares file names ordinally, ignoring case by the system's uppercase table.
bool SameName::operator()(const std::wstring& a, const std::wstring& b) const {
    if (a.size() != b.size()) return false;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

namespace {

// The system's ordinal order ignoring case; a comparison the system refuses falls back to the
// units themselves, so the order stays an order.
int CompareNames(const std::wstring& a, const std::wstring& b) {
    const int result =
        CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
    if (result != 0) return result - CSTR_EQUAL;
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

bool IsSamePath(const std::wstring& a, const std::wstring& b) {
    return CompareNames(CanonicalSpelling(a), CanonicalSpelling(b)) == 0;
}

void PathSet::Add(const std::wstring& path) {
    paths_.insert(CanonicalSpelling(path));
}

bool PathSet::Contains(const std::wstring& path) const {
    return paths_.count(CanonicalSpelling(path)) != 0;
}

}  // namespace linemender
