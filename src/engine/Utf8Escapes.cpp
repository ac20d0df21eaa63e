#include "engine/Utf8Escapes.h"

#include <cstdint>

namespace linemender {

namespace {

unsigned char ByteAt(std::string_view bytes, std::size_t index) { return static_cast<unsigned char>(bytes[index]); }

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsByteEscape(std::uint32_t unit) { return unit >= FirstByteEscape && unit <= LastByteEscape; }

void AppendUtf16(std::wstring& text, char32_t code) {
    if (code < 0x10000) {
        text.push_back(static_cast<wchar_t>(code));
        return;
    }
    code -= 0x10000;
    text.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
    text.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
}

void AppendUtf8(std::string& bytes, char32_t code) {
    if (code < 0x80) {
        bytes.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
        bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
        bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        bytes.push_back(static_cast<char>(0xF0 | (code >> 18)));
        bytes.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

std::size_t WellFormedUtf8Length(std::string_view bytes, std::size_t at) {
    const unsigned char lead = ByteAt(bytes, at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // The second byte's range excludes the overlong forms, the surrogates and what lies past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() - at < length) return 0;
    const unsigned char second = ByteAt(bytes, at + 1);
    if (second < low || second > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((ByteAt(bytes, at + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

void DecodeUtf8Escaped(std::string_view bytes, std::wstring& text) {
    text.reserve(text.size() + bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const unsigned char lead = ByteAt(bytes, at);
        if (lead < 0x80) {
            text.push_back(static_cast<wchar_t>(lead));
            ++at;
            continue;
        }
        const std::size_t length = WellFormedUtf8Length(bytes, at);
        if (length == 0) {
            text.push_back(static_cast<wchar_t>(0xDC00 | lead));
            ++at;
            continue;
        }
        char32_t code = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (ByteAt(bytes, at + k) & 0x3F);
        AppendUtf16(text, code);
        at += length;
    }
}

bool EncodeUtf8Escaped(std::wstring_view text, std::string& bytes) {
    bytes.reserve(bytes.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(text[i]) & 0xFFFF;
        if (unit < 0x80) {
            bytes.push_back(static_cast<char>(unit));
            continue;
        }
        if (IsHighSurrogate(unit) && i + 1 < text.size() &&
            IsLowSurrogate(static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF)) {
            const auto low = static_cast<std::uint32_t>(text[++i]) & 0xFFFF;
            AppendUtf8(bytes, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (IsByteEscape(unit)) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            return false;
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    return true;
}

}  // namespace linemender
