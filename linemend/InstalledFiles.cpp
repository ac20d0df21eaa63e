#include "InstalledFiles.h"

#include "Package.h"
#include "TableNames.h"
#include "platform/PathSet.h"

namespace linemender::check {
namespace {

// How many of a directory's names a finding lists before it says how many more there are.
constexpr std::size_t kNamesShown = 5;

bool IsOneExactName(const std::wstring& name) {
    return !name.empty() && name.find_first_of(L"*?\\/") == std::wstring::npos;
}

std::wstring Listing(const std::vector<InstalledName>& names) {
    std::wstring text;
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += (i == 0 ? L"" : L", ") + names[i].Long;
    if (names.size() > kNamesShown) text += L" and " + std::to_wstring(names.size() - kNamesShown) + L" more";
    return text;
}

void CheckSet(const UpdateSet& set, const std::wstring& directory, const std::vector<InstalledName>& names,
              Report& report) {
    // Names compare as the file system compares them: either case, short names too.
    PathSet known;
    for (const InstalledName& name : names) {
        known.Add(name.Long);
        if (!name.Short.empty()) known.Add(name.Short);
    }
    if (known.Contains(set.FileName)) return;
    report.Add(Level::Warning, kSetTableName, set.Key, set.Key,
               L"FileName \"" + set.FileName + L"\" names no file the package installs into " + directory + L" (" +
                   Listing(names) + L"): the set finds it only where something else puts it there");
}

}  // namespace

InstalledNames ReadInstalledNames(MSIHANDLE database) {
    std::map<std::wstring, std::wstring> directoryOf;  // component -> its Directory_
    for (const TableRow& row : ReadTableContent(database, L"Component").Rows) {
        directoryOf[row.GetValue(L"Component")] = row.GetValue(L"Directory_");
    }
    InstalledNames installed;
    for (const TableRow& row : ReadTableContent(database, L"File").Rows) {
        const auto directory = directoryOf.find(row.GetValue(L"Component_"));
        if (directory == directoryOf.end()) continue;
        const std::wstring name = row.GetValue(L"FileName");
        const std::size_t bar = name.find(L'|');
        if (bar == std::wstring::npos) {
            installed[directory->second].push_back({name, L""});
        } else {
            installed[directory->second].push_back({name.substr(bar + 1), name.substr(0, bar)});
        }
    }
    return installed;
}

void CheckFileNamesInstalled(const std::map<std::wstring, std::wstring>& setDirectories,
                             const InstalledNames& installed, const TxtManager& manager, Report& report) {
    for (const UpdateSet& set : manager.Sets) {
        if (!IsOneExactName(set.FileName) || SetCreatesFile(set)) continue;
        const auto directory = setDirectories.find(set.Key);
        if (directory == setDirectories.end()) continue;
        const auto names = installed.find(directory->second);
        if (names != installed.end()) CheckSet(set, directory->second, names->second, report);
    }
}

}  // namespace linemender::check
