// Installer calls that answer text, by the sized-string protocol: ask with a buffer of 1,024
// characters, on ERROR_MORE_DATA ask again with room for the length plus one; any other answer
// gives empty text. Most texts fit the first buffer, so most answers take one call, which matters
// where a call goes to the installer's process.
#pragma once

#include <optional>
#include <string>

#include "platform/winapi.h"

namespace linemender {

std::wstring GetMsiProperty(MSIHANDLE session, const std::wstring& name);
// As GetMsiProperty, but nothing when the installer refuses: an unset property is then empty text.
std::optional<std::wstring> TryGetMsiProperty(MSIHANDLE session, const std::wstring& name);
std::wstring FormatMsiRecord(MSIHANDLE session, MSIHANDLE record);
// As FormatMsiRecord, but nothing when the installer refuses: an empty text is then a success.
std::optional<std::wstring> TryFormatMsiRecord(MSIHANDLE session, MSIHANDLE record);
std::wstring GetRecordString(MSIHANDLE record, UINT field);

}  // namespace linemender
