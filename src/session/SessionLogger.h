// The process's one logger: debug lines into the installation log of the running action's session,
// only while the global atom "QZ_DebugLog" existed at the action's Attach.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/winapi.h"
#include "session/TextHelpers.h"

namespace linemender {

class SessionLogger {
public:
    static SessionLogger& Instance();

    void Attach(MSIHANDLE session, std::wstring_view actionName);
    bool IsOn() const { return session_ != 0 && debugAtom_ != 0; }
    void Write(const std::wstring& message) const;
    static std::wstring EscapeBrackets(std::wstring_view text);
    // Every load notification (process or thread, attach or detach) forgets the session.
    void OnLoadNotification();

    MSIHANDLE Session() const { return session_; }
    const std::wstring& ActionName() const { return actionName_; }

private:
    SessionLogger() = default;

    MSIHANDLE session_ = 0;
    std::wstring actionName_;
    ATOM debugAtom_ = 0;
};

namespace detail {

inline void AppendPiece(std::wstring& line, std::wstring_view text) {
    line.append(text);
}
inline void AppendPiece(std::wstring& line, const std::wstring& text) {
    line.append(text);
}
inline void AppendPiece(std::wstring& line, const wchar_t* text) {
    line.append(text);
}
inline void AppendPiece(std::wstring& line, const char* text) {
    line.append(WidenAnsi(text));
}
inline void AppendPiece(std::wstring& line, const std::string& text) {
    line.append(WidenAnsi(text));
}
// Numbers are written as unsigned 32-bit decimals: -1 gives 4294967295.
template <std::integral Number>
void AppendPiece(std::wstring& line, Number number) {
    line.append(UnsignedDecimal(static_cast<std::uint32_t>(number)));
}

}  // namespace detail

// The shape of every debug line: nothing is composed unless logging is on.
template <typename... Pieces>
void DebugLog(const Pieces&... pieces) {
    const SessionLogger& logger = SessionLogger::Instance();
    if (!logger.IsOn()) return;
    std::wstring message;
    (detail::AppendPiece(message, pieces), ...);
    if (logger.Session() != 0) logger.Write(message);
}

}  // namespace linemender
