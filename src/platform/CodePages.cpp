#include "platform/CodePages.h"

#include <climits>

namespace linemender {

bool DecodeCodePage(UINT codePage, std::string_view bytes, std::wstring& text) {
    text.clear();
    if (bytes.empty()) return true;
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int count = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), count, nullptr, 0);
    if (length <= 0) return false;
    text.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(codePage, 0, bytes.data(), count, text.data(), length) == length;
}

bool EncodeCodePage(UINT codePage, std::wstring_view text, std::string& bytes) {
    bytes.clear();
    if (text.empty()) return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int count = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    return WideCharToMultiByte(codePage, 0, text.data(), count, bytes.data(), size, nullptr, nullptr) == size;
}

}  // namespace linemender
