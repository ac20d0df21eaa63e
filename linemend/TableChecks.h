// The checks of a package's tables: what would make Linemender do nothing, do something else
// than meant, or fail on every machine, found before anyone installs the package.
#pragma once

#include <set>
#include <string>

#include "Package.h"
#include "Report.h"
#include "driver/TxtManager.h"

namespace linemender::check {

// What the command line gives the check: the names of --prop and --dir, whose values are known.
struct GivenNames {
    std::set<std::wstring> Properties;
    std::set<std::wstring> Directories;
};

// Errors and warnings of the two tables, the custom actions, their sequencing and the Error rows.
// manager holds every set and rule as the configuration action would see them, formatted.
void CheckTables(const PackageFacts& facts, const TxtManager& manager, Report& report);

// What the rules' patterns refer to: properties defined nowhere (warning), hidden properties
// while the deferred actions lack the hide-target bit (warning), and what only an installation
// knows (note). Answers the keys of the sets whose patterns need such a value and did not get
// one on the command line; their run would be a guess.
std::set<std::wstring> CheckReferences(const PackageFacts& facts, const GivenNames& given, MSIHANDLE session,
                                       Report& report);

// Properties the installer itself sets on the machine that installs.
bool IsInstallerProperty(const std::wstring& name);

}  // namespace linemender::check
