#include "platform/CodePages.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace linemender {

namespace {

// No code page the library converts with gives a UTF-16 unit more than three bytes (UTF-8; a
// pair's four bytes are two per unit), and none gives more units than bytes.
constexpr std::size_t kMostBytesPerUnit = 3;

bool IsHighSurrogate(wchar_t unit) {
    const auto code = static_cast<std::uint32_t>(unit) & 0xFFFF;
    return code >= 0xD800 && code <= 0xDBFF;
}

// The units of the next piece from start: at most kConversionPieceUnits, never ending between
// the two units of a pair, which only convert together.
std::size_t PieceLength(std::wstring_view text, std::size_t start) {
    std::size_t length = std::min(kConversionPieceUnits, text.size() - start);
    if (start + length < text.size() && IsHighSurrogate(text[start + length - 1])) ++length;
    return length;
}

// How WideCharToMultiByte is asked for text that must convert exactly, in the system's ANSI code
// page. WC_NO_BEST_FIT_CHARS keeps the conversion from putting a look-alike in a character's place
// unannounced (a for U+0101), so the used-default answer tells every character the code page
// lacks. A system whose ANSI code page is UTF-8 takes neither that flag nor a default-character
// answer; there only an unpaired surrogate has no bytes, and WC_ERR_INVALID_CHARS refuses it.
struct ExactAnsi {
    UINT codePage = CP_ACP;
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    bool askUsedDefault = true;

    ExactAnsi() {
        if (GetACP() == CP_UTF8) {
            codePage = CP_UTF8;
            flags = WC_ERR_INVALID_CHARS;
            askUsedDefault = false;
        }
    }

    // Appends the bytes of one piece; false when it has none exactly.
    bool Convert(std::wstring_view piece, std::string& bytes) const {
        const std::size_t start = bytes.size();
        const std::size_t room = piece.size() * kMostBytesPerUnit;
        bytes.resize(start + room);
        BOOL usedDefault = FALSE;
        const int written =
            WideCharToMultiByte(codePage, flags, piece.data(), static_cast<int>(piece.size()), bytes.data() + start,
                                static_cast<int>(room), nullptr, askUsedDefault ? &usedDefault : nullptr);
        bytes.resize(start + (written > 0 ? static_cast<std::size_t>(written) : 0));
        return written > 0 && !usedDefault;
    }
};

}  // namespace

bool DecodeCodePage(UINT codePage, std::string_view bytes, std::wstring& text) {
    text.clear();
    if (bytes.empty()) return true;
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    // One call: a code page's sequences are not cut, and the bound is known without asking.
    text.resize(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                           static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return length > 0;
}

bool EncodeCodePage(UINT codePage, std::wstring_view text, std::string& bytes) {
    bytes.clear();
    bytes.reserve(text.size());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t length = PieceLength(text, start);
        const std::size_t at = bytes.size();
        const std::size_t room = length * kMostBytesPerUnit;
        bytes.resize(at + room);
        const int written = WideCharToMultiByte(codePage, 0, text.data() + start, static_cast<int>(length),
                                                bytes.data() + at, static_cast<int>(room), nullptr, nullptr);
        if (written <= 0) return false;
        bytes.resize(at + static_cast<std::size_t>(written));
        start += length;
    }
    return true;
}

bool EncodeAnsiExactly(std::wstring_view text, std::string& bytes) {
    bytes.clear();
    bytes.reserve(text.size());
    const ExactAnsi ansi;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t length = PieceLength(text, start);
        if (!ansi.Convert(text.substr(start, length), bytes)) return false;
        start += length;
    }
    return true;
}

bool AnsiGivesBack(std::wstring_view text, std::string_view bytes) {
    const ExactAnsi ansi;
    std::string piece;
    std::size_t compared = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t length = PieceLength(text, start);
        piece.clear();
        if (!ansi.Convert(text.substr(start, length), piece)) return false;
        if (bytes.substr(compared, piece.size()) != piece) return false;
        compared += piece.size();
        start += length;
    }
    return compared == bytes.size();
}

}  // namespace linemender
