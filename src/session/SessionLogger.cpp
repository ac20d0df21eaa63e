#include "session/SessionLogger.h"

#include "session/MsiRecord.h"

namespace linemender {
namespace {

constexpr wchar_t kDebugAtomName[] = L"QZ_DebugLog";

}  // namespace

SessionLogger& SessionLogger::Instance() {
    static SessionLogger logger;
    return logger;
}

void SessionLogger::Attach(MSIHANDLE session, std::wstring_view actionName) {
    session_ = session;
    actionName_.assign(actionName);
    debugAtom_ = GlobalFindAtomW(kDebugAtomName);
}

void SessionLogger::Write(const std::wstring& message) const {
    std::wstring line;
    if (!actionName_.empty()) {
        line.append(actionName_);
        line.append(L": ");
    }
    line.append(EscapeBrackets(message));
    // The line is the template, in a record of two empty fields.
    const MsiHandle record = MakeRecord(line.c_str(), {kNullField, kNullField});
    MsiProcessMessage(session_, INSTALLMESSAGE_INFO, record.Get());
}

std::wstring SessionLogger::EscapeBrackets(std::wstring_view text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'[') {
            escaped.append(L"[\\[]");
        } else if (c == L']') {
            escaped.append(L"[\\]]");
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

void SessionLogger::OnLoadNotification() {
    session_ = 0;
    actionName_.clear();
}

}  // namespace linemender
