// The files a package installs, by the directory they go to, and the check that an exact
// FileName names one of them: a typo (app.inii) would otherwise find nothing on every machine.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Report.h"
#include "driver/TxtManager.h"
#include "platform/winapi.h"

namespace linemender::check {

// A file as the File table names it: "SHORT.INI|long name.ini", or one name that is both.
struct InstalledName {
    std::wstring Long;
    std::wstring Short;  // empty when the table gives one name
};

// Directory key -> the files installed there, from the File table and each file's component's
// Directory_.
using InstalledNames = std::map<std::wstring, std::vector<InstalledName>>;

InstalledNames ReadInstalledNames(MSIHANDLE database);

// A set whose FileName is one exact name (no wildcard, no folder part), in a directory the
// package installs files into, warns when none of them has that name as the file system
// compares names. A set that creates its file needs none.
void CheckFileNamesInstalled(const std::map<std::wstring, std::wstring>& setDirectories,
                             const InstalledNames& installed, const TxtManager& manager, Report& report);

}  // namespace linemender::check
