// Stands in for Windows in the host build.
// MsiProcessMessage: every message is captured with its record and the text the installer would log.
// Simplified: no user interface. Errors and warnings are acknowledged as if shown; progress and
// action data messages are taken by nobody (0) until a test has the user cancel.
#include <optional>

#include "standin/InstallerDatabase.h"
#include "standin/InstallerFormat.h"
#include "standin/InstallerHandles.h"
#include "standin/InstallerLog.h"
#include "standin/InstallerSession.h"

namespace standin {
namespace detail {
namespace {

constexpr int kMessageKindMask = static_cast<int>(0xFF000000u);
// What the installer answers for a message it showed and the user acknowledged.
constexpr int kAcknowledged = IDOK;
constexpr int kNotHandled = 0;
constexpr int kInvalid = -1;

int MessageKind(INSTALLMESSAGE type) {
    return static_cast<int>(type) & kMessageKindMask;
}

FieldValue CapturedField(const Field& field) {
    if (const auto* text = std::get_if<std::wstring>(&field)) return *text;
    if (const auto* number = std::get_if<int>(&field)) return *number;
    return std::monostate{};
}

// The Message of the Error table row whose Error is the number, as the installer finds the
// template of an error sent without one.
std::optional<std::wstring> ErrorTemplate(const Database& database, const Field& number) {
    const std::optional<int> wanted = FieldInteger(number);
    const Table* table = database.FindTable(L"Error");
    if (!wanted || table == nullptr) return std::nullopt;
    const std::optional<std::size_t> key = table->ColumnIndex(L"Error");
    const std::optional<std::size_t> message = table->ColumnIndex(L"Message");
    if (!key || !message) return std::nullopt;
    for (const Row& row : table->rows) {
        if (FieldInteger(row[*key]) == wanted) {
            std::wstring text = FieldText(row[*message]);
            if (text.empty()) return std::nullopt;
            return text;
        }
    }
    return std::nullopt;
}

// The Template of the action's ActionText row: what its action data messages are formatted with.
std::optional<std::wstring> ActionDataTemplate(const Database& database, const std::wstring& action) {
    const Table* table = database.FindTable(L"ActionText");
    if (action.empty() || table == nullptr) return std::nullopt;
    const std::optional<std::size_t> name = table->ColumnIndex(L"Action");
    const std::optional<std::size_t> templateColumn = table->ColumnIndex(L"Template");
    if (!name || !templateColumn) return std::nullopt;
    for (const Row& row : table->rows) {
        if (FieldText(row[*name]) == action) {
            std::wstring text = FieldText(row[*templateColumn]);
            if (text.empty()) return std::nullopt;
            return text;
        }
    }
    return std::nullopt;
}

std::wstring LoggedText(const Session& session, INSTALLMESSAGE type, const Record& record) {
    if (MessageKind(type) == INSTALLMESSAGE_ERROR && FieldText(record, 0).empty() && record.fields.size() > 1) {
        if (std::optional<std::wstring> found = ErrorTemplate(*session.database, record.fields[1])) {
            return FormatTemplate(*found, record, &session);
        }
    }
    if (MessageKind(type) == INSTALLMESSAGE_ACTIONDATA) {
        if (std::optional<std::wstring> found = ActionDataTemplate(*session.database, session.runningAction)) {
            return FormatTemplate(*found, record, &session);
        }
    }
    return FormatRecord(record, &session);
}

bool IsProgressKind(int kind) {
    return kind == INSTALLMESSAGE_PROGRESS || kind == INSTALLMESSAGE_ACTIONDATA;
}

// What the installer answers a progress or action data message: IDCANCEL from the user's cancel on.
int ProgressAnswer(Session& session) {
    if (!session.cancelled && session.progressUntilCancel > 0 && --session.progressUntilCancel == 0) {
        session.cancelled = true;
    }
    return session.cancelled ? IDCANCEL : kNotHandled;
}

}  // namespace
}  // namespace detail

using namespace detail;

std::vector<CapturedMessage> Messages(MSIHANDLE session) {
    return ControlledSession(session).messages;
}

void ClearMessages(MSIHANDLE session) {
    ControlledSession(session).messages.clear();
}

void CancelAtProgressMessage(MSIHANDLE session, int nth) {
    Session& controlled = ControlledSession(session);
    controlled.cancelled = false;
    controlled.progressUntilCancel = nth < 1 ? 1 : nth;
}

std::vector<std::wstring> LogLines(MSIHANDLE session) {
    std::vector<std::wstring> lines;
    for (const CapturedMessage& message : ControlledSession(session).messages) {
        if (MessageKind(message.type) == INSTALLMESSAGE_INFO) lines.push_back(message.text);
    }
    return lines;
}

}  // namespace standin

using namespace standin;
using namespace standin::detail;

int MsiProcessMessage(MSIHANDLE hInstall, INSTALLMESSAGE eMessageType, MSIHANDLE hRecord) {
    if (InjectedFailure("MsiProcessMessage", {}, ERROR_FUNCTION_FAILED)) return kInvalid;
    Session* session = FindSession(hInstall);
    const Record* record = FindObject<Record>(hRecord);
    if (session == nullptr || record == nullptr) return kInvalid;
    CapturedMessage captured{eMessageType, {}, LoggedText(*session, eMessageType, *record)};
    for (const Field& field : record->fields) captured.fields.push_back(CapturedField(field));
    const int kind = MessageKind(eMessageType);
    // The bar's movements are shown, not logged.
    if (kind != INSTALLMESSAGE_PROGRESS) LogLine(*session, captured.text);
    session->messages.push_back(std::move(captured));
    if (IsProgressKind(kind)) return ProgressAnswer(*session);
    return kind == INSTALLMESSAGE_ERROR || kind == INSTALLMESSAGE_WARNING ? kAcknowledged : kNotHandled;
}
