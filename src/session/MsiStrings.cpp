#include "session/MsiStrings.h"

namespace linemender {
namespace {

template <typename Call>
std::wstring ReadSizedString(Call call) {
    wchar_t empty[1] = {L'\0'};
    DWORD length = 0;
    UINT result = call(empty, &length);
    if (result == ERROR_SUCCESS) return {};
    if (result != ERROR_MORE_DATA) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD capacity = length + 1;
    result = call(text.data(), &capacity);
    if (result != ERROR_SUCCESS) return {};
    text.resize(capacity < length + 1 ? capacity : length);
    return text;
}

}  // namespace

std::wstring GetMsiProperty(MSIHANDLE session, const std::wstring& name) {
    return ReadSizedString(
        [&](wchar_t* buffer, DWORD* length) { return MsiGetPropertyW(session, name.c_str(), buffer, length); });
}

std::wstring FormatMsiRecord(MSIHANDLE session, MSIHANDLE record) {
    return ReadSizedString(
        [&](wchar_t* buffer, DWORD* length) { return MsiFormatRecordW(session, record, buffer, length); });
}

std::wstring GetRecordString(MSIHANDLE record, UINT field) {
    return ReadSizedString(
        [&](wchar_t* buffer, DWORD* length) { return MsiRecordGetStringW(record, field, buffer, length); });
}

}  // namespace linemender
