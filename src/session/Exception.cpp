#include "session/Exception.h"

#include <optional>

#include "platform/AsciiText.h"
#include "platform/UniqueHandle.h"
#include "session/SessionLogger.h"
#include "session/TextHelpers.h"

namespace linemender {
namespace {

constexpr wchar_t kComposeFailed[] = L"An exception was thrown while composing the exception message.";
constexpr DWORD kUserDefaultLanguage = 0x0400;
constexpr std::uint32_t kFirstDispatchError = 0x80040201u;
constexpr std::uint32_t kLastDispatchError = 0x8004FFFFu;
constexpr std::uint32_t kDispatchErrorBase = 0x80040200u;

std::wstring ComErrorPrefix(HRESULT code) {
    return L" COM Error [0x" + HexText(static_cast<std::uint32_t>(code), 8, false) + L"]: ";
}

// The system's message for the code without its final line end; nothing when it has none. A
// message that was only a line end stays, empty: the fallback texts are for codes without one.
std::optional<std::wstring> SystemMessage(HRESULT code) {
    LocalText allocated;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, static_cast<DWORD>(code), kUserDefaultLanguage,
                       reinterpret_cast<LPWSTR>(allocated.Receive()), 0, nullptr);
    if (length == 0 || !allocated) return std::nullopt;
    std::wstring text(allocated.Get(), length);
    if (text.size() > 1 && text.back() == L'\n') {
        text.pop_back();
        if (!text.empty() && text.back() == L'\r') text.pop_back();
    }
    return text;
}

std::wstring FallbackMessage(HRESULT code) {
    const auto value = static_cast<std::uint32_t>(code);
    if (value >= kFirstDispatchError && value <= kLastDispatchError) {
        return L"IDispatch error #" + SignedDecimal(static_cast<std::int32_t>(value - kDispatchErrorBase));
    }
    return L"Unknown error 0x" + HexText(value, 1, true);
}

template <typename Compose>
std::wstring ComposeOrFixedText(Compose compose) {
    try {
        return compose();
    } catch (...) {
        return kComposeFailed;
    }
}

}  // namespace

std::wstring ComErrorText(HRESULT code) {
    const std::optional<std::wstring> text = SystemMessage(code);
    return ComErrorPrefix(code) + L"(" + (text ? *text : FallbackMessage(code)) + L")";
}

std::wstring ComErrorText(const ComError& error) {
    if (error.Description && !error.Description->empty()) {
        return ComErrorPrefix(error.Code) + L"{" + *error.Description + L"}";
    }
    return ComErrorText(error.Code);
}

Exception::Exception(std::wstring module, std::uint32_t line, std::int32_t number,
                     std::initializer_list<const wchar_t*> arguments)
    : Module(std::move(module)), Line(line), Number(number) {
    for (const wchar_t* argument : arguments) {
        if (argument == nullptr || *argument == L'\0') break;
        Arguments.emplace_back(argument);
    }
}

Exception::Exception(std::wstring module, std::uint32_t line, std::wstring message)
    : Module(std::move(module)), Line(line), Message(std::move(message)) {}

Exception::Exception(std::wstring module, std::uint32_t line, FailureCode failure)
    : Module(std::move(module)), Line(line) {
    Message = ComposeOrFixedText([&] { return ComErrorText(failure.Code); });
}

Exception::Exception(std::wstring module, std::uint32_t line, const ComError& error)
    : Module(std::move(module)), Line(line) {
    Message = ComposeOrFixedText([&] { return ComErrorText(error); });
}

std::wstring Exception::ErrorText() const {
    if (Number != 0) return L"ERROR: " + SignedDecimal(Number);
    return L"ERROR: " + Message;
}

void Exception::Log() const {
    if (!SessionLogger::Instance().IsOn()) return;
    DebugLog(Module, L":", Line, L" -> ", ErrorText());
}

}  // namespace linemender
