// Stands in for Windows in the host build.
// Record formatting as the installer does it for MsiFormatRecordW and for the messages it logs.
#pragma once

#include <string>
#include <string_view>

#include "standin/InstallerRecords.h"

namespace standin::detail {

struct Session;

// Replaces [Property] by the property's value (empty when unset or without a session), [n] by
// field n, [%NAME] by the environment value, [\x] by x and [~] by a NUL, inside out: [[PTR]] is
// the value of the property PTR names. {text} keeps its braces without a property reference and
// is dropped when one of its properties is unset. Replaced values are not formatted again; file
// and component references ([#File], [$Comp], [!File]) stay as written, as this stand-in keeps no
// installation to resolve them in. tests/support/installer-formatting.tsv holds the cases checked
// against the installer under Wine.
std::wstring FormatTemplate(std::wstring_view text, const Record& record, const Session* session);

// Field 0 as the template; without one, the record's dump.
std::wstring FormatRecord(const Record& record, const Session* session);

// "1: v1 2: v2 ...", each field followed by a blank, as the installer shows a record without template.
std::wstring DumpRecord(const Record& record);

}  // namespace standin::detail
