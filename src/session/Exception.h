// The library's one error: an installer error number with arguments, shown with a template from
// the package's Error table, or a ready message, from the source module its maker names. Raised by
// the file update driver; caught by the driver and the entry-point bracket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/winapi.h"

namespace linemender {

// A 32-bit failure code raised by string or COM support code.
struct FailureCode {
    HRESULT Code;
};

// A failure code with the description of its error-information object; no description when there
// is no such object or asking it failed.
struct ComError {
    HRESULT Code;
    std::optional<std::wstring> Description;
};

// " COM Error [0x%08x]: (" + the system's message, or a fallback, + ")".
std::wstring ComErrorText(HRESULT code);
// " COM Error [0x%08x]: {" + the description + "}" when there is one, else as for the code alone.
std::wstring ComErrorText(const ComError& error);

namespace detail {
inline const wchar_t* ArgumentText(const wchar_t* text) {
    return text;
}
inline const wchar_t* ArgumentText(const std::wstring& text) {
    return text.c_str();
}
inline const wchar_t* ArgumentText(std::nullptr_t) {
    return nullptr;
}
}  // namespace detail

class Exception {
public:
    // Module, line, number, then argument texts; a null text ends the list. An empty argument
    // ends it too: it and every argument after it are dropped.
    Exception(std::wstring module, std::uint32_t line, std::int32_t number,
              std::initializer_list<const wchar_t*> arguments);
    template <typename... Texts>
    Exception(std::wstring module, std::uint32_t line, std::int32_t number, const Texts&... arguments)
        : Exception(std::move(module), line, number, {detail::ArgumentText(arguments)...}) {}
    Exception(std::wstring module, std::uint32_t line, std::wstring message);
    Exception(std::wstring module, std::uint32_t line, FailureCode failure);
    Exception(std::wstring module, std::uint32_t line, const ComError& error);

    // The error line into the debug log, when logging is on.
    void Log() const;

    // "ERROR: " and the number, or the message when there is no number.
    std::wstring ErrorText() const;

    std::wstring Module;
    std::uint32_t Line = 0;
    std::int32_t Number = 0;
    std::wstring Message;
    std::vector<std::wstring> Arguments;
};

}  // namespace linemender
