// The configuration action's work on sample folders, in memory only: each selected set is run
// through the configuration's own examine (its folder resolved, its files found, each opened
// through the checked open, read and run through its rules, its outcome decided), as the action
// would; nothing is written, backed up or journaled. Each file that changes is run through its
// rules a second time, as a repair or reinstall would run them, to see whether they edit it again.
#pragma once

#include <map>
#include <set>
#include <string>

#include "Report.h"
#include "driver/TxtManager.h"

namespace linemender::check {

struct PreviewOptions {
    bool Uninstall = false;
    bool Diff = false;
    std::map<std::wstring, std::wstring> Folders;         // directory key -> sample folder, from --dir
    std::map<std::wstring, std::wstring> SetDirectories;  // set key -> its Directory as written
    std::set<std::wstring> Guessed;                       // sets whose patterns need what only an installation knows
};

// Runs every set of the manager the mode selects and that has a sample folder; the installer's
// error texts come from the session's Error table. A set finds a file an earlier set changed as
// that set left it.
void RunPreview(TxtManager& manager, MSIHANDLE session, const PreviewOptions& options, Report& report);

}  // namespace linemender::check
