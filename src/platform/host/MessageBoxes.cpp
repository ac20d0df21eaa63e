// MessageBoxW captures what it would show and answers IDOK at once; GetForegroundWindow answers a
// fixed fake window.
#include <vector>

#include "platform/host/Internal.h"
#include "platform/host/MessageBoxes.h"
#include "platform/host/control.h"

namespace host::detail {
namespace {

std::vector<CapturedBox>& Boxes() {
    static std::vector<CapturedBox> boxes;
    return boxes;
}

}  // namespace

void ResetBoxes() {
    Boxes().clear();
}

}  // namespace host::detail

namespace host {

std::vector<CapturedBox> MessageBoxes() {
    return detail::Boxes();
}

HWND ForegroundWindow() {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x00010010u));
}

}  // namespace host

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    const std::wstring text = lpText != nullptr ? lpText : L"";
    if (host::detail::FailWithLastError("MessageBoxW", text, ERROR_NOT_ENOUGH_MEMORY)) return 0;
    std::optional<std::wstring> caption;
    if (lpCaption != nullptr) caption = lpCaption;
    host::detail::Boxes().push_back(host::CapturedBox{hWnd, text, caption, uType});
    return IDOK;
}

HWND GetForegroundWindow() {
    // No window in the foreground is a null answer, not an error.
    if (host::detail::ShouldFail("GetForegroundWindow")) return nullptr;
    return host::ForegroundWindow();
}
