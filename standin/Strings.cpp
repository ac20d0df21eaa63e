// Stands in for Windows in the host build.
// CompareStringOrdinal: code unit by code unit, ignoring case by the uppercase table the stand-in
// keeps for names (HostText.h: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic; Windows'
// table holds more). A count of -1 reads up to the terminating zero.
#include <cwchar>
#include <string_view>

#include "standin/HostText.h"
#include "standin/Internal.h"

int CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2, int cchCount2, BOOL bIgnoreCase) {
    using namespace standin::detail;
    if (FailWithLastError("CompareStringOrdinal", {}, ERROR_INVALID_PARAMETER)) return 0;
    if (lpString1 == nullptr || lpString2 == nullptr || cchCount1 < -1 || cchCount2 < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::wstring_view first(lpString1, cchCount1 == -1 ? std::wcslen(lpString1) : std::size_t(cchCount1));
    const std::wstring_view second(lpString2, cchCount2 == -1 ? std::wcslen(lpString2) : std::size_t(cchCount2));
    const std::size_t common = first.size() < second.size() ? first.size() : second.size();
    for (std::size_t i = 0; i < common; ++i) {
        const auto a = static_cast<std::uint32_t>(bIgnoreCase ? FoldCase(first[i]) : first[i]) & 0xFFFF;
        const auto b = static_cast<std::uint32_t>(bIgnoreCase ? FoldCase(second[i]) : second[i]) & 0xFFFF;
        if (a != b) return a < b ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
    if (first.size() == second.size()) return CSTR_EQUAL;
    return first.size() < second.size() ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}
