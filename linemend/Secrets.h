// Secrets kept out of what the tool prints: the values of hidden properties (those the package's
// or the command line's MsiHiddenProperties lists, and those the author marks with --hidden) are
// shown as ******** wherever they stand in a finding, a file's path or rule list, or a diff.
#pragma once

#include <string>
#include <vector>

#include "Report.h"

namespace linemender::check {

inline constexpr wchar_t kMask[] = L"********";

class SecretMask {
public:
    // Values that are empty are no secret and are left out.
    explicit SecretMask(std::vector<std::wstring> values);

    bool Empty() const { return values_.empty(); }
    // Every occurrence of each value masked, longer values first, so a value that holds a shorter
    // one is masked whole. A value shorter than kShortValue is masked only where it is no part of
    // a longer word (a letter, digit or '_' on neither side), since inside words such a value is
    // a coincidence, and masking it there would leave the report unreadable (every "a" of
    // "warning") while hiding nothing.
    std::wstring Apply(std::wstring text) const;
    std::string ApplyUtf8(std::string text) const;

    static constexpr std::size_t kShortValue = 4;

private:
    std::vector<std::wstring> values_;
};

// Masks every text of the report that is printed, in place.
void MaskReport(const SecretMask& mask, Report& report);

}  // namespace linemender::check
