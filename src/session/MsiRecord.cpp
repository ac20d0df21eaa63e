#include "session/MsiRecord.h"

#include <algorithm>

#include "session/MsiStrings.h"

namespace linemender {
namespace {

// Fields 1 on from the values; false at the first the installer refuses when every one must hold.
bool SetValues(MSIHANDLE record, std::span<const RecordValue> values, bool everyOne) {
    UINT field = 1;
    bool all = true;
    for (const RecordValue& value : values) {
        all = value.SetIn(record, field++) && all;
        if (!all && everyOne) return false;
    }
    return all;
}

}  // namespace

bool RecordValue::SetIn(MSIHANDLE record, UINT field) const {
    switch (kind_) {
        case Kind::Number:
            return MsiRecordSetInteger(record, field, number_) == ERROR_SUCCESS;
        case Kind::Text:
            return MsiRecordSetStringW(record, field, text_) == ERROR_SUCCESS;
        case Kind::Null:
            break;
    }
    return true;
}

MsiHandle MakeRecord(const wchar_t* messageTemplate, std::span<const RecordValue> values) {
    MsiHandle record(MsiCreateRecord(static_cast<UINT>(values.size())));
    if (!record) return record;
    if (messageTemplate != nullptr) MsiRecordSetStringW(record.Get(), 0, messageTemplate);
    SetValues(record.Get(), values, false);
    return record;
}

MsiHandle MakeRecord(const wchar_t* messageTemplate, std::initializer_list<RecordValue> values) {
    return MakeRecord(messageTemplate, std::span<const RecordValue>(values.begin(), values.size()));
}

MsiHandle MakeRecord(std::initializer_list<RecordValue> values) {
    return MakeRecord(nullptr, values);
}

std::optional<std::wstring> TryFormatRecord(MSIHANDLE session, const std::wstring& messageTemplate,
                                            std::span<const RecordValue> values) {
    if (messageTemplate.empty()) return std::wstring();
    const MsiHandle record(MsiCreateRecord(static_cast<UINT>(std::max<std::size_t>(values.size(), 1))));
    if (!record || MsiRecordSetStringW(record.Get(), 0, messageTemplate.c_str()) != ERROR_SUCCESS ||
        !SetValues(record.Get(), values, true)) {
        return std::nullopt;
    }
    return TryFormatMsiRecord(session, record.Get());
}

bool FormattingCannotChange(std::wstring_view text) {
    return text.find_first_of(L"[]{}") == std::wstring_view::npos;
}

std::wstring FormatText(MSIHANDLE session, const std::wstring& text) {
    if (FormattingCannotChange(text)) return text;
    return TryFormatRecord(session, text, {}).value_or(std::wstring());
}

}  // namespace linemender
