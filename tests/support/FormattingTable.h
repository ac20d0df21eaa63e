// The table of texts and their formatting that the Wine suite checks against the installer
// (tests/support/installer-formatting.tsv), for the host tests of the stand-in and of the library.
#pragma once

#include <string>
#include <vector>

#include "standin/control.h"

namespace linemender::testing {

struct FormattingCase {
    std::string name;
    std::string kind;  // "same", "cut", "installer" or "wine", as the table's head explains
    std::wstring text;
    std::wstring expected;  // <NUL> read as U+0000
};

// Every row of the table; empty when it cannot be read.
std::vector<FormattingCase> InstallerFormattingCases();

// The properties and environment the table's rows were formatted with, set on the stand-in.
void SetFormattingTableProperties(MSIHANDLE session);

}  // namespace linemender::testing
