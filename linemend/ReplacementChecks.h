// What the rules' own texts tell without any file: a replace rule whose pattern finds its own
// replacement again edits a file again on every repair or reinstall (port=80 -> port=8080).
#pragma once

#include <set>
#include <string>

#include "Report.h"
#include "driver/TxtManager.h"

namespace linemender::check {

// For each replace rule of the named sets, the text it writes for a match (its replacement, any
// group of the match taken as empty) is run through the rest of its set's replace rules, as the
// first pass goes on, and then through all of them again, as a repair runs them, by the engine
// the installation uses. A rule whose text comes out of the second pass changed is a warning: a
// repair would edit the file again. Rules that undo each other's second edit (remove a line,
// then add it again) pass.
void CheckReplacementsFindThemselves(const TxtManager& manager, const std::set<std::wstring>& sets, Report& report);

}  // namespace linemender::check
