// Showing an error to the user through the installer, and the Error table lookup it needs for
// immediate actions.
#include "session/ErrorReport.h"

#include "platform/UniqueHandle.h"
#include "session/Exception.h"
#include "session/MsiRecord.h"
#include "session/MsiTableReader.h"
#include "session/SessionLogger.h"
#include "session/TextHelpers.h"

namespace linemender {
namespace {

// Message types with their icons: a warning (0x30) for a ready message, an error (0x10) for a
// numbered one whose template the installer takes from its Error table.
constexpr auto kWarningMessage = static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_WARNING | MB_ICONWARNING);
constexpr auto kErrorMessage = static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_ICONERROR);
constexpr wchar_t kFirstFieldTemplate[] = L"[1]";

void ShowMessageBox(const std::wstring& text) {
    MessageBoxW(GetForegroundWindow(), text.c_str(), nullptr, MB_ICONERROR | MB_OK);
}

// Field 1 holds the number (or stays empty), fields 2 and on the arguments, in order.
std::vector<RecordValue> NumberedFields(RecordValue number, const std::vector<std::wstring>& arguments) {
    std::vector<RecordValue> values{number};
    values.insert(values.end(), arguments.begin(), arguments.end());
    return values;
}

void SendWarning(MSIHANDLE session, const Exception& error) {
    // Two fields, the second left empty.
    const MsiHandle record = MakeRecord(kFirstFieldTemplate, {error.Message, kNullField});
    MsiProcessMessage(session, kWarningMessage, record.Get());
}

void SendError(MSIHANDLE session, const Exception& error) {
    const MsiHandle record = MakeRecord(nullptr, NumberedFields(error.Number, error.Arguments));
    MsiProcessMessage(session, kErrorMessage, record.Get());
}

void ShowNumberedError(MSIHANDLE session, const Exception& error) {
    if (const std::optional<std::wstring> text = FormatErrorText(session, error.Number, error.Arguments)) {
        ShowMessageBox(*text);
    }
}

}  // namespace

void ReportError(const Exception& error, MSIHANDLE session) {
    if (MsiGetMode(session, MSIRUNMODE_SCHEDULED)) {
        if (session == 0) return;
        if (error.Number == 0) {
            SendWarning(session, error);
        } else {
            SendError(session, error);
        }
        return;
    }
    if (session == 0) return;
    if (error.Number == 0) {
        ShowMessageBox(error.Message);
    } else {
        ShowNumberedError(session, error);
    }
}

std::optional<std::wstring> TryFormatTemplate(MSIHANDLE session, const std::wstring& messageTemplate,
                                              const std::vector<std::wstring>& arguments) {
    return TryFormatRecord(session, messageTemplate, NumberedFields(kNullField, arguments));
}

std::wstring LookupErrorTemplate(MSIHANDLE session, std::int32_t number) {
    MsiTableReader reader(session);
    reader.ReadTable(L"Error", {}, L"Error = " + SignedDecimal(number));
    std::wstring text;
    for (const TableRow& row : reader.Rows()) {
        text.append(row.GetValue(L"Message"));
        DebugLog(L"Error template [", number, L"]: ", text);
    }
    return text;
}

std::optional<std::wstring> FormatErrorText(MSIHANDLE session, std::int32_t number,
                                            const std::vector<std::wstring>& arguments) {
    const std::wstring messageTemplate = LookupErrorTemplate(session, number);
    if (messageTemplate.empty()) return std::nullopt;
    return TryFormatTemplate(session, messageTemplate, arguments);
}

}  // namespace linemender
