// Stands in for Windows in the host build.
// Record calls of the installer, and field conversions shared with views and formatting.
#include "standin/InstallerRecords.h"

#include <limits>
#include <memory>

#include "standin/InstallerHandles.h"
#include "standin/InstallerText.h"

namespace standin::detail {
namespace {

constexpr UINT kMaxRecordFields = 65535;
// Documented answer of MsiRecordGetFieldCount for a handle that is no record.
constexpr UINT kInvalidFieldCount = static_cast<UINT>(-1);
// Documented answer of MsiRecordGetStringW for a stream field.
constexpr UINT kErrorInvalidDatatype = 1804;

Field* WritableField(MSIHANDLE handle, UINT index, UINT& error) {
    Record* record = FindObject<Record>(handle);
    if (record == nullptr) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (index >= record->fields.size()) {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    return &record->fields[index];
}

}  // namespace

Field TextField(std::wstring text) {
    if (text.empty()) return std::monostate{};
    return text;
}

Field IntegerField(int value) {
    if (value == MSI_NULL_INTEGER) return std::monostate{};
    return value;
}

std::wstring FieldText(const Field& field) {
    if (const auto* text = std::get_if<std::wstring>(&field)) return *text;
    if (const auto* number = std::get_if<int>(&field)) return std::to_wstring(*number);
    return {};
}

std::wstring FieldText(const Record& record, std::size_t index) {
    return index < record.fields.size() ? FieldText(record.fields[index]) : std::wstring();
}

std::optional<int> ParseDecimal(std::wstring_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == L'-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + (c - L'0');
        if (value > std::numeric_limits<unsigned int>::max()) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    // The smallest value is the null marker itself.
    if (value == MSI_NULL_INTEGER) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> FieldInteger(const Field& field) {
    if (const auto* number = std::get_if<int>(&field)) return *number;
    if (const auto* text = std::get_if<std::wstring>(&field)) return ParseDecimal(*text);
    return std::nullopt;
}

}  // namespace standin::detail

using namespace standin::detail;

MSIHANDLE MsiCreateRecord(UINT cParams) {
    if (UINT failure = InjectedFailure("MsiCreateRecord", {}, ERROR_OUTOFMEMORY)) {
        SetLastError(failure);
        return 0;
    }
    if (cParams > kMaxRecordFields) return 0;
    auto record = std::make_shared<Record>();
    record->fields.resize(static_cast<std::size_t>(cParams) + 1);
    return AddHandle(std::move(record));
}

UINT MsiRecordGetFieldCount(MSIHANDLE hRecord) {
    if (InjectedFailure("MsiRecordGetFieldCount", {}, ERROR_INVALID_HANDLE)) return kInvalidFieldCount;
    const Record* record = FindObject<Record>(hRecord);
    if (record == nullptr) return kInvalidFieldCount;
    return static_cast<UINT>(record->fields.size() - 1);
}

UINT MsiRecordSetStringW(MSIHANDLE hRecord, UINT iField, LPCWSTR szValue) {
    if (UINT failure = InjectedFailure("MsiRecordSetStringW", {}, ERROR_FUNCTION_FAILED)) return failure;
    UINT error = ERROR_SUCCESS;
    Field* field = WritableField(hRecord, iField, error);
    if (field == nullptr) return error;
    *field = TextField(szValue == nullptr ? std::wstring() : std::wstring(szValue));
    return ERROR_SUCCESS;
}

UINT MsiRecordSetInteger(MSIHANDLE hRecord, UINT iField, int iValue) {
    if (UINT failure = InjectedFailure("MsiRecordSetInteger", {}, ERROR_FUNCTION_FAILED)) return failure;
    UINT error = ERROR_SUCCESS;
    Field* field = WritableField(hRecord, iField, error);
    if (field == nullptr) return error;
    *field = IntegerField(iValue);
    return ERROR_SUCCESS;
}

UINT MsiRecordGetStringW(MSIHANDLE hRecord, UINT iField, LPWSTR szValueBuf, LPDWORD pcchValueBuf) {
    if (UINT failure = InjectedFailure("MsiRecordGetStringW", {}, ERROR_FUNCTION_FAILED)) return failure;
    const Record* record = FindObject<Record>(hRecord);
    if (record == nullptr) return ERROR_INVALID_HANDLE;
    if (iField < record->fields.size() && std::holds_alternative<StreamField>(record->fields[iField])) {
        return kErrorInvalidDatatype;
    }
    return CopySizedString(FieldText(*record, iField), szValueBuf, pcchValueBuf);
}

int MsiRecordGetInteger(MSIHANDLE hRecord, UINT iField) {
    if (InjectedFailure("MsiRecordGetInteger", {}, ERROR_INVALID_HANDLE)) return MSI_NULL_INTEGER;
    const Record* record = FindObject<Record>(hRecord);
    if (record == nullptr || iField >= record->fields.size()) return MSI_NULL_INTEGER;
    return FieldInteger(record->fields[iField]).value_or(MSI_NULL_INTEGER);
}
