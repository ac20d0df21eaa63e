// Names of the package's two update tables and their columns, as the package author writes them.
#pragma once

namespace linemender {

namespace PackageTable {
inline constexpr wchar_t UpdateSets[] = L"QZ_LinemendSet";
inline constexpr wchar_t UpdateRules[] = L"QZ_Linemend";
}  // namespace PackageTable

namespace SetColumn {
inline constexpr wchar_t Key[] = L"Key";
inline constexpr wchar_t Component[] = L"Component";
inline constexpr wchar_t FileName[] = L"FileName";
inline constexpr wchar_t ExcludedFileName[] = L"ExcludedFileName";
inline constexpr wchar_t Directory[] = L"Directory";
inline constexpr wchar_t Options[] = L"Options";
}  // namespace SetColumn

namespace RuleColumn {
inline constexpr wchar_t LinemendSet[] = L"LinemendSet";
inline constexpr wchar_t FindPattern[] = L"FindPattern";
inline constexpr wchar_t ReplacePattern[] = L"ReplacePattern";
inline constexpr wchar_t Options[] = L"Options";
inline constexpr wchar_t Order[] = L"Order";
inline constexpr wchar_t FileEncoding[] = L"FileEncoding";
}  // namespace RuleColumn

}  // namespace linemender
