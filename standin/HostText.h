// Stands in for Windows in the host build.
// Text helpers shared by the stand-in: UTF-16 units (one per wchar_t) to and from UTF-8, and the
// case-insensitive comparison Windows applies to file, key, value, atom and module names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace standin::detail {

constexpr char32_t kReplacementCharacter = 0xFFFD;

inline bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Out is a string or anything with its push_back.
template <typename Out>
void AppendUtf8(Out& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

template <typename Out>
void AppendUtf16(Out& out, char32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<wchar_t>(code));
    } else {
        code -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    }
}

// Reads one code point from UTF-16 units at index i and steps past it. An unpaired surrogate is
// answered as itself (the caller decides what it becomes) with paired = false.
inline char32_t NextUtf16(std::wstring_view text, std::size_t& i, bool& unpaired) {
    const char32_t unit = static_cast<char32_t>(text[i]) & 0xFFFF;
    ++i;
    unpaired = false;
    if (IsHighSurrogate(unit) && i < text.size() && IsLowSurrogate(static_cast<char32_t>(text[i]) & 0xFFFF)) {
        const char32_t low = static_cast<char32_t>(text[i]) & 0xFFFF;
        ++i;
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    unpaired = IsHighSurrogate(unit) || IsLowSurrogate(unit);
    return unit;
}

// Reads one code point from UTF-8 at index i and steps past the longest well-formed prefix it
// used. An ill-formed sequence answers valid = false and steps past its maximal subpart, so each
// such subpart becomes one replacement character, as Unicode recommends.
inline char32_t NextUtf8(std::string_view text, std::size_t& i, bool& valid) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i++);
    valid = true;
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t code = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        valid = false;
        return kReplacementCharacter;
    }
    for (int k = 1; k < length; ++k) {
        if (i >= text.size() || byte(i) < low || byte(i) > high) {
            valid = false;
            return kReplacementCharacter;
        }
        code = (code << 6) | (byte(i) & 0x3F);
        ++i;
        low = 0x80;
        high = 0xBF;
    }
    return code;
}

// UTF-16 units to UTF-8. An unpaired surrogate is written in the generalised three-byte form, so a
// host file name made from it maps back to the same units.
inline std::string Utf16ToUtf8Name(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool unpaired = false;
        AppendUtf8(out, NextUtf16(text, i, unpaired));
    }
    return out;
}

// UTF-8 host names back to UTF-16 units; the generalised form of a surrogate is read back as that
// unit, any other ill-formed sequence becomes U+FFFD.
inline std::wstring Utf8NameToUtf16(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0xED && i + 2 < text.size()) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            const auto third = static_cast<unsigned char>(text[i + 2]);
            if (second >= 0xA0 && second <= 0xBF && third >= 0x80 && third <= 0xBF) {
                out.push_back(static_cast<wchar_t>(0xD000 | ((second & 0x3F) << 6) | (third & 0x3F)));
                i += 3;
                continue;
            }
        }
        bool valid = false;
        AppendUtf16(out, NextUtf8(text, i, valid));
    }
    return out;
}

// Simple uppercase mapping of the scripts names are likely to use: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic. Windows compares names by an uppercase table; other characters
// compare exactly here.
inline wchar_t FoldCase(wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u >= 'a' && u <= 'z') return static_cast<wchar_t>(u - 0x20);
    if (u < 0x80) return c;
    if ((u >= 0xE0 && u <= 0xFE && u != 0xF7)) return static_cast<wchar_t>(u - 0x20);
    if (u == 0xFF) return static_cast<wchar_t>(0x178);
    if (u >= 0x100 && u <= 0x137 && (u & 1)) return static_cast<wchar_t>(u - 1);
    if (u >= 0x139 && u <= 0x148 && !(u & 1)) return static_cast<wchar_t>(u - 1);
    if (u >= 0x14A && u <= 0x177 && (u & 1)) return static_cast<wchar_t>(u - 1);
    if ((u == 0x17A || u == 0x17C || u == 0x17E)) return static_cast<wchar_t>(u - 1);
    if (u >= 0x3B1 && u <= 0x3C9 && u != 0x3C2) return static_cast<wchar_t>(u - 0x20);
    if (u >= 0x430 && u <= 0x44F) return static_cast<wchar_t>(u - 0x20);
    if (u >= 0x450 && u <= 0x45F) return static_cast<wchar_t>(u - 0x50);
    return c;
}

inline bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

// Orders names without regard to case, then exactly, so every order is total and repeatable.
inline bool LessNoCase(std::wstring_view a, std::wstring_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<std::uint32_t>(FoldCase(a[i]));
        const auto y = static_cast<std::uint32_t>(FoldCase(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// Wide text from a narrow ASCII name (procedure names and the like), for fault subjects.
inline std::wstring WidenAscii(std::string_view text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace standin::detail
