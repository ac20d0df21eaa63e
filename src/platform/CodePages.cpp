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

// WC_NO_BEST_FIT_CHARS keeps the conversion from putting a look-alike in a character's place
// unannounced (a for U+0101), so the used-default answer tells every character the code page
// lacks. A system whose ANSI code page is UTF-8 takes neither that flag nor a default-character
// answer; there only an unpaired surrogate has no bytes, and WC_ERR_INVALID_CHARS refuses it.
bool EncodeAnsiExactly(std::wstring_view text, std::string& bytes) {
    bytes.clear();
    if (text.empty()) return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const bool utf8System = GetACP() == CP_UTF8;
    const UINT codePage = utf8System ? CP_UTF8 : CP_ACP;
    const DWORD flags = utf8System ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    const LPBOOL usedDefaultAnswer = utf8System ? nullptr : &usedDefault;
    const int count = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, flags, text.data(), count, nullptr, 0, nullptr, usedDefaultAnswer);
    if (size <= 0 || usedDefault) return false;
    bytes.resize(static_cast<std::size_t>(size));
    const int written =
        WideCharToMultiByte(codePage, flags, text.data(), count, bytes.data(), size, nullptr, usedDefaultAnswer);
    return written == size && !usedDefault;
}

}  // namespace linemender
