#include "session/MsiStrings.h"

namespace linemender {
namespace {

// Characters of the first buffer, its terminator included.
constexpr DWORD kFirstBufferLength = 1024;

template <typename Call>
std::optional<std::wstring> TryReadSizedString(Call call) {
    // On the stack, so that a short text is copied once, into a string of its own size.
    wchar_t first[kFirstBufferLength];
    DWORD length = kFirstBufferLength;
    UINT result = call(first, &length);
    if (result == ERROR_SUCCESS)
        return std::wstring(first, length < kFirstBufferLength ? length : kFirstBufferLength - 1);
    if (result != ERROR_MORE_DATA) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD capacity = length + 1;
    result = call(text.data(), &capacity);
    if (result != ERROR_SUCCESS) return std::nullopt;
    text.resize(capacity < length ? capacity : length);
    return text;
}

template <typename Call>
std::wstring ReadSizedString(Call call) {
    return TryReadSizedString(call).value_or(std::wstring());
}

}  // namespace

std::wstring GetMsiProperty(MSIHANDLE session, const std::wstring& name) {
    return ReadSizedString(
        [&](wchar_t* buffer, DWORD* length) { return MsiGetPropertyW(session, name.c_str(), buffer, length); });
}

std::optional<std::wstring> TryGetMsiProperty(MSIHANDLE session, const std::wstring& name) {
    return TryReadSizedString(
        [&](wchar_t* buffer, DWORD* length) { return MsiGetPropertyW(session, name.c_str(), buffer, length); });
}

std::wstring FormatMsiRecord(MSIHANDLE session, MSIHANDLE record) {
    return ReadSizedString(
        [&](wchar_t* buffer, DWORD* length) { return MsiFormatRecordW(session, record, buffer, length); });
}

std::optional<std::wstring> TryFormatMsiRecord(MSIHANDLE session, MSIHANDLE record) {
    return TryReadSizedString(
        [&](wchar_t* buffer, DWORD* length) { return MsiFormatRecordW(session, record, buffer, length); });
}

std::wstring GetRecordString(MSIHANDLE record, UINT field) {
    return ReadSizedString(
        [&](wchar_t* buffer, DWORD* length) { return MsiRecordGetStringW(record, field, buffer, length); });
}

}  // namespace linemender
