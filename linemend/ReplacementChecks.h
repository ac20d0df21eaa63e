// What the rules' own texts tell without any file: a replace rule whose pattern finds its own
// replacement again edits a file again on every repair or reinstall (port=80 -> port=8080).
#pragma once

#include <set>
#include <string>

#include "Report.h"
#include "driver/TxtManager.h"

namespace linemender::check {

// Runs each replace rule of the named sets, through the engine the installation uses, on the
// text it writes for a match (its replacement, any group of the match taken as empty), and warns
// of each rule that changes that text: a second pass over what it wrote would match again.
void CheckReplacementsFindThemselves(const TxtManager& manager, const std::set<std::wstring>& sets, Report& report);

}  // namespace linemender::check
