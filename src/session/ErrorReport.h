// Showing the library's errors to the user through the installer: the Error table's templates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/winapi.h"
#include "session/Exception.h"

namespace linemender {

// Installer error numbers of a failed file; the package's Error table holds their texts.
namespace ErrorNumber {
constexpr std::int32_t ReadFailed = 4112;
constexpr std::int32_t WriteFailed = 4116;
constexpr std::int32_t InvalidFileName = 4158;
constexpr std::int32_t RuleFailed = 4159;
}  // namespace ErrorNumber

// A warning or error message when deferred, a message box when immediate; never fails.
void ReportError(const Exception& error, MSIHANDLE session);

// An Error table template formatted as the installer shows it: the arguments are [2], [3] and on,
// [1] is the error number's place and stays empty. Empty for an empty template or when the
// installer refuses; TryFormatTemplate tells the refusal apart.
std::wstring FormatTemplate(MSIHANDLE session, const std::wstring& messageTemplate,
                            const std::vector<std::wstring>& arguments);
std::optional<std::wstring> TryFormatTemplate(MSIHANDLE session, const std::wstring& messageTemplate,
                                              const std::vector<std::wstring>& arguments);

// The Message texts of the Error table rows for that number, joined; empty when there is none.
std::wstring LookupErrorTemplate(MSIHANDLE session, std::int32_t number);

// The text the installer shows for an error of that number: its Error table template formatted
// with the arguments (TryFormatTemplate). Nothing when the table has no template for the number or
// the installer refuses to format it.
std::optional<std::wstring> FormatErrorText(MSIHANDLE session, std::int32_t number,
                                            const std::vector<std::wstring>& arguments);

}  // namespace linemender
