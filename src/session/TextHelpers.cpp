#include "session/TextHelpers.h"

#include "platform/CodePages.h"

namespace linemender {

std::int32_t ParseDecimal(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - L'0');
    }
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::vector<std::wstring> SplitText(std::wstring_view text, wchar_t separator) {
    std::vector<std::wstring> pieces;
    if (text.empty()) return pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::wstring_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::wstring SignedDecimal(std::int32_t value) {
    return std::to_wstring(value);
}

std::wstring UnsignedDecimal(std::uint32_t value) {
    return std::to_wstring(value);
}

std::wstring WidenAnsi(std::string_view text) {
    std::wstring wide;
    return DecodeCodePage(CP_ACP, text, wide) ? wide : std::wstring();
}

std::string ToUtf8(std::wstring_view text) {
    std::string bytes;
    return EncodeCodePage(CP_UTF8, text, bytes) ? bytes : std::string();
}

std::wstring FromUtf8(std::string_view text) {
    std::wstring wide;
    return DecodeCodePage(CP_UTF8, text, wide) ? wide : std::wstring();
}

}  // namespace linemender
