#include "Check.h"

#include <map>

#include "FolderKeys.h"
#include "InstalledFiles.h"
#include "Package.h"
#include "PreviewRun.h"
#include "ReplacementChecks.h"
#include "Secrets.h"
#include "TableChecks.h"
#include "TableNames.h"
#include "driver/TxtManager.h"
#include "msidata/CustomActionData.h"
#include "msidata/HiddenProperties.h"
#include "platform/FileSystem.h"
#include "platform/PathOps.h"
#include "platform/winapi.h"
#include "session/MsiStrings.h"
#include "session/TextHelpers.h"

namespace linemender::check {
namespace {

// The path made full against the current folder; as given when the system cannot, so that a
// message still names what the command line said.
std::wstring FullOrAsGiven(const std::wstring& path) {
    std::wstring full = FullPathName(path);
    return full.empty() ? path : full;
}

void MarkUnreadable(Report& report, std::wstring reason) {
    report.Unreadable = true;
    report.UnreadableReason = reason;
    report.Add(Level::Error, L"", L"", L"", std::move(reason));
}

// Each --dir key the package does not know is an error; false when there was one.
bool FolderKeysKnown(const CheckRequest& request, const PackageFacts& facts, Report& report) {
    const std::vector<std::wstring> known = KnownFolderKeys(facts);
    for (const auto& [key, folder] : request.Folders) {
        std::wstring reason = UnknownFolderKeyReason(key, known);
        if (reason.empty()) continue;
        report.UnknownFolderKey = true;
        report.Add(Level::Error, L"", L"", L"", std::move(reason));
    }
    return !report.UnknownFolderKey;
}

// Each set's Directory as its row writes it.
std::map<std::wstring, std::wstring> SetDirectories(const PackageFacts& facts) {
    std::map<std::wstring, std::wstring> directories;
    for (const TableRow& row : facts.Sets.Rows) {
        directories[row.GetValue(SetColumn(SetField::Key))] = row.GetValue(SetColumn(SetField::Directory));
    }
    return directories;
}

// The sets no sample run covered and whose patterns formatted as an installation would: the
// rules' own texts are all there is to check them by.
std::set<std::wstring> SetsWithoutRun(const TxtManager& manager, const std::set<std::wstring>& guessed,
                                      const Report& report) {
    std::set<std::wstring> sets;
    for (const UpdateSet& set : manager.Sets) {
        if (!guessed.contains(set.Key)) sets.insert(set.Key);
    }
    for (const SetRun& run : report.Runs) {
        if (run.Ran) sets.erase(run.Key);
    }
    return sets;
}

void RunSamples(const CheckRequest& request, const PackageFacts& facts,
                const std::map<std::wstring, std::wstring>& folders, TxtManager& manager, MSIHANDLE session,
                PreviewOptions& options, Report& report) {
    options.Uninstall = request.Uninstall;
    options.Diff = request.Diff;
    options.Folders = folders;
    options.SetDirectories = SetDirectories(facts);
    RunPreview(manager, session, options, report);
}

bool ReadFolders(const CheckRequest& request, std::map<std::wstring, std::wstring>& folders, Report& report) {
    for (const auto& [key, folder] : request.Folders) {
        const std::wstring full = FullOrAsGiven(folder);
        const DWORD attributes = ReadFileAttributes(full);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            MarkUnreadable(report, L"cannot read the folder " + full + L" given for " + key);
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            MarkUnreadable(report, L"--dir " + key + L" takes a folder; " + full + L" is a file");
            return false;
        }
        // Directory properties end in a backslash, as the installer sets them.
        folders[key] = AppendBackslash(full);
    }
    return true;
}

// A missing file, a folder and a file that is no package are told apart: the installer answers
// the same error for all three.
bool OpenPackage(Package& package, Report& report) {
    const DWORD attributes = ReadFileAttributes(report.Package);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        MarkUnreadable(report, L"there is no package file " + report.Package);
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        MarkUnreadable(report, report.Package + L" is a folder; the package to check comes first");
        return false;
    }
    UINT error = ERROR_SUCCESS;
    if (package.Open(report.Package, error)) return true;
    MarkUnreadable(report, report.Package +
                               L" is not a Windows Installer package (the installer cannot open it: error " +
                               UnsignedDecimal(error) + L")");
    return false;
}

// The command line's properties, after the package's Property table, and its folders.
GivenNames GiveValues(const CheckRequest& request, const std::map<std::wstring, std::wstring>& folders,
                      MSIHANDLE session) {
    GivenNames given;
    for (const auto& [name, value] : request.Properties) {
        MsiSetPropertyW(session, name.c_str(), value.c_str());
        given.Properties.insert(name);
    }
    for (const auto& [key, folder] : folders) {
        MsiSetPropertyW(session, key.c_str(), folder.c_str());
        given.Directories.insert(key);
    }
    return given;
}

std::vector<std::wstring> HiddenValues(MSIHANDLE session, const std::vector<std::wstring>& listed,
                                       const std::vector<std::wstring>& marked) {
    std::vector<std::wstring> values;
    for (const std::vector<std::wstring>* names : {&listed, &marked}) {
        for (const std::wstring& name : *names) values.push_back(GetMsiProperty(session, name));
    }
    return values;
}

void CheckPackage(const CheckRequest& request, const PackageFacts& facts,
                  const std::map<std::wstring, std::wstring>& folders, const Package& package, const GivenNames& given,
                  Report& report) {
    const MSIHANDLE session = package.Session();
    // The model the configuration action would build, from every row of both tables: the text the
    // immediate action carries, formatted by the installer.
    TxtManager manager(session);
    CustomActionDataReader data = CustomActionDataReader::FromText(BuildDataText(session));
    data.Parse();
    manager.CollectData(data, Phase::Configuration);
    for (const TableRow& row : facts.Sets.Rows) report.SetKeys.push_back(row.GetValue(SetColumn(SetField::Key)));
    CheckTables(facts, manager, report);
    CheckFileNamesInstalled(SetDirectories(facts), ReadInstalledNames(package.Database()), manager, report);
    PreviewOptions options;
    options.Guessed = CheckReferences(facts, given, session, report);
    if (report.RunRequested) RunSamples(request, facts, folders, manager, session, options, report);
    CheckReplacementsFindThemselves(manager, SetsWithoutRun(manager, options.Guessed, report), report);
}

}  // namespace

Report RunCheck(const CheckRequest& request) {
    Report report;
    report.Uninstall = request.Uninstall;
    report.RunRequested = !request.Folders.empty();
    report.Package = FullOrAsGiven(request.Package);
    std::map<std::wstring, std::wstring> folders;
    if (!ReadFolders(request, folders, report)) return report;
    Package package;
    if (!OpenPackage(package, report)) return report;
    PackageFacts facts = package.ReadFacts();
    if (!FolderKeysKnown(request, facts, report)) return report;
    const MSIHANDLE session = package.Session();
    const GivenNames given = GiveValues(request, folders, session);
    // The list the installation reads, which --prop may have given.
    facts.HiddenProperties = ListedNames(GetMsiProperty(session, kHiddenPropertiesProperty));
    const SecretMask mask(HiddenValues(session, facts.HiddenProperties, request.Hidden));
    CheckPackage(request, facts, folders, package, given, report);
    MaskReport(mask, report);
    return report;
}

}  // namespace linemender::check
