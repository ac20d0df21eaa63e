// What a second pass of a rule changed in a text, for a finding of one line: the lines that
// differ, on each side, found by the lines both texts share at their start and at their end.
#pragma once

#include <string>

#include "Report.h"

namespace linemender::check {

// The differing lines of each side, without their line ends, joined by the two characters "\n"
// and cut to a readable length; a side that has no differing line is empty.
RepairChange ChangedLines(const std::wstring& before, const std::wstring& after);

// "\"X\" becomes \"Y\"", "it adds \"Y\"", "it removes \"X\"", with "an empty line" for a side
// that is one empty line: never a pair of bare quotes.
std::wstring DescribeChange(const RepairChange& change);

}  // namespace linemender::check
