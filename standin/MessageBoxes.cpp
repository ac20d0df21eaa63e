// Stands in for Windows in the host build.
// MessageBoxW captures what it would show and answers IDOK at once; GetForegroundWindow answers a
// fixed fake window.
#include "standin/MessageBoxes.h"

#include <vector>

#include "standin/Internal.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

std::vector<CapturedBox>& Boxes() {
    static std::vector<CapturedBox> boxes;
    return boxes;
}

}  // namespace

void ResetBoxes() {
    Boxes().clear();
}

}  // namespace standin::detail

namespace standin {

std::vector<CapturedBox> MessageBoxes() {
    return detail::Boxes();
}

HWND ForegroundWindow() {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x00010010u));
}

}  // namespace standin

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    const std::wstring text = lpText != nullptr ? lpText : L"";
    if (standin::detail::FailWithLastError("MessageBoxW", text, ERROR_NOT_ENOUGH_MEMORY)) return 0;
    std::optional<std::wstring> caption;
    if (lpCaption != nullptr) caption = lpCaption;
    standin::detail::Boxes().push_back(standin::CapturedBox{hWnd, text, caption, uType});
    return IDOK;
}

HWND GetForegroundWindow() {
    // No window in the foreground is a null answer, not an error.
    if (standin::detail::ShouldFail("GetForegroundWindow")) return nullptr;
    return standin::ForegroundWindow();
}
