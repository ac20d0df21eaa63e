// A unified diff of a file's text before and after the rules, in UTF-8, with the file's encoding
// in its header lines (the text itself is shown decoded, whatever the file's bytes are).
#pragma once

#include <cstdint>
#include <string>

namespace linemender::check {

struct DiffSide {
    std::wstring Text;
    std::wstring Label;  // what the header says of this side: the encoding, "missing", ...
};

// "--- path\tlabel", "+++ path\tlabel", then hunks with three lines of context; a last line without
// a line feed is followed by "\ No newline at end of file". Empty when the texts are equal.
std::string UnifiedDiff(const std::wstring& path, const DiffSide& before, const DiffSide& after);

}  // namespace linemender::check
