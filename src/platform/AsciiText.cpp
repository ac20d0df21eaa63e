#include "platform/AsciiText.h"

namespace linemender {

std::wstring HexText(std::uint32_t value, std::size_t minDigits, bool upper) {
    const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    std::wstring text;
    do {
        text.insert(text.begin(), digits[value & 0xFu]);
        value >>= 4;
    } while (value != 0);
    if (text.size() < minDigits) text.insert(0, minDigits - text.size(), L'0');
    return text;
}

}  // namespace linemender
