// Stands in for Windows in the host build.
#include "standin/InstallerText.h"

#include <algorithm>

namespace standin::detail {

UINT CopySizedString(std::wstring_view text, LPWSTR buffer, LPDWORD length) {
    if (length == nullptr) return buffer == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    const DWORD capacity = *length;
    *length = static_cast<DWORD>(text.size());
    if (buffer == nullptr) return ERROR_SUCCESS;
    if (text.size() + 1 > capacity) {
        if (capacity > 0) {
            const std::size_t copied = capacity - 1;
            std::copy_n(text.data(), copied, buffer);
            buffer[copied] = L'\0';
        }
        return ERROR_MORE_DATA;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = L'\0';
    return ERROR_SUCCESS;
}

}  // namespace standin::detail
