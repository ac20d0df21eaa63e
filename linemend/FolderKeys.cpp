#include "FolderKeys.h"

#include <algorithm>
#include <cwctype>

#include "TableNames.h"

namespace linemender::check {
namespace {

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(static_cast<wint_t>(x)) == std::towupper(static_cast<wint_t>(y));
           });
}

void AddOnce(std::vector<std::wstring>& keys, const std::wstring& key) {
    if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

std::wstring Joined(const std::vector<std::wstring>& keys) {
    std::wstring text;
    for (const std::wstring& key : keys) text += (text.empty() ? L"" : L", ") + key;
    return text.empty() ? L"none" : text;
}

}  // namespace

std::vector<std::wstring> KnownFolderKeys(const PackageFacts& facts) {
    std::vector<std::wstring> keys;
    for (const TableRow& row : facts.Sets.Rows) AddOnce(keys, row.GetValue(SetColumn(SetField::Directory)));
    for (const std::wstring& key : facts.Directories) AddOnce(keys, key);
    return keys;
}

std::wstring UnknownFolderKeyReason(const std::wstring& key, const std::vector<std::wstring>& known) {
    if (std::find(known.begin(), known.end(), key) != known.end()) return {};
    std::wstring reason = L"--dir " + key +
                          L" names no directory of the package and no set's Directory (keys are "
                          L"case-sensitive); it knows: " +
                          Joined(known);
    const auto alike = std::find_if(known.begin(), known.end(),
                                    [&](const std::wstring& candidate) { return EqualIgnoringCase(candidate, key); });
    if (alike != known.end()) reason += L"; did you mean " + *alike + L"?";
    return reason;
}

FolderList WithPackageFolders(const FolderList& given, const std::map<std::wstring, std::wstring>& package) {
    FolderList folders = given;
    // A lambda does not capture a structured binding in clang 14, which builds the fuzz targets.
    for (const auto& entry : package) {
        const std::wstring& key = entry.first;
        const bool named = std::any_of(given.begin(), given.end(), [&](const auto& pair) { return pair.first == key; });
        if (!named) folders.emplace_back(key, entry.second);
    }
    return folders;
}

}  // namespace linemender::check
