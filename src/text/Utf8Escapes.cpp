#include "text/Utf8Escapes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace linemender {

namespace {

unsigned char ByteAt(std::string_view bytes, std::size_t index) {
    return static_cast<unsigned char>(bytes[index]);
}

bool IsHighSurrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
bool IsByteEscape(std::uint32_t unit) {
    return unit >= FirstByteEscape && unit <= LastByteEscape;
}

// Writes code's UTF-8 bytes at out; returns the end of what it wrote.
char* WriteUtf8(char* out, char32_t code) {
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// Units encoded per block: the block's room (three bytes a unit at most) stays small beside the text.
constexpr std::size_t kEncodeBlockUnits = 4096;

constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::uint64_t kLowBits = 0x0101010101010101u;

// How many bytes at the end of a piece begin a sequence that may go on in the next piece: a lead
// byte among the last three whose sequence would need more bytes than are left. No sequence can
// reach past its lead byte's own length, so none that starts earlier is cut.
std::size_t CutSequenceLength(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const unsigned char byte = ByteAt(bytes, size - back);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        std::size_t length = 1;
        if (byte >= 0xC2 && byte <= 0xDF) length = 2;
        if (byte >= 0xE0 && byte <= 0xEF) length = 3;
        if (byte >= 0xF0 && byte <= 0xF4) length = 4;
        return length > back ? back : 0;
    }
    return 0;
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
    Utf8Findings findings;
    DecodeUtf8Piece(bytes, true, text, findings);
}

std::size_t DecodeUtf8Piece(std::string_view bytes, bool last, std::wstring& text, Utf8Findings& findings) {
    const std::size_t end = last ? bytes.size() : bytes.size() - CutSequenceLength(bytes);
    // Never more units than bytes: the text is sized once and cut back to what was decoded.
    const std::size_t start = text.size();
    text.resize(start + end);
    wchar_t* const out = text.data() + start;
    std::size_t written = 0;
    std::size_t at = 0;
    while (at < end) {
        // Eight ASCII bytes at a time, the common case of configuration text.
        if (end - at >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at, 8);
            if ((word & kHighBits) == 0) {
                if (((word - kLowBits) & ~word & kHighBits) != 0) findings.Zero = true;
                for (std::size_t k = 0; k < 8; ++k) out[written + k] = static_cast<wchar_t>(bytes[at + k]);
                written += 8;
                at += 8;
                continue;
            }
        }
        const unsigned char lead = ByteAt(bytes, at);
        if (lead < 0x80) {
            if (lead == 0) findings.Zero = true;
            out[written++] = static_cast<wchar_t>(lead);
            ++at;
            continue;
        }
        findings.NonAscii = true;
        const std::size_t length = WellFormedUtf8Length(bytes.substr(0, end), at);
        if (length == 0) {
            findings.Stray = true;
            out[written++] = static_cast<wchar_t>(0xDC00 | lead);
            ++at;
            continue;
        }
        char32_t code = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (ByteAt(bytes, at + k) & 0x3F);
        if (code < 0x10000) {
            out[written++] = static_cast<wchar_t>(code);
        } else {
            code -= 0x10000;
            out[written++] = static_cast<wchar_t>(0xD800 + (code >> 10));
            out[written++] = static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        }
        at += length;
    }
    text.resize(start + written);
    return end;
}

bool EncodeUtf8Escaped(std::wstring_view text, std::string& bytes) {
    // Block by block, written through a pointer into room for the block's most bytes and cut back
    // to what was written: a unit at a time through push_back costs several times as much.
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t blockEnd = std::min(text.size(), i + kEncodeBlockUnits);
        const std::size_t start = bytes.size();
        // Three bytes a unit, and one more for a pair whose second unit lies past the block.
        bytes.resize(start + 3 * (blockEnd - i) + 1);
        char* const begin = bytes.data() + start;
        char* out = begin;
        bool held = true;
        for (; i < blockEnd; ++i) {
            const auto unit = static_cast<std::uint32_t>(text[i]) & 0xFFFF;
            if (unit < 0x80) {
                *out++ = static_cast<char>(unit);
            } else if (IsHighSurrogate(unit) && i + 1 < text.size() &&
                       IsLowSurrogate(static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF)) {
                const auto low = static_cast<std::uint32_t>(text[++i]) & 0xFFFF;
                out = WriteUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            } else if (IsByteEscape(unit)) {
                *out++ = static_cast<char>(unit & 0xFF);
            } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
                held = false;
                break;
            } else {
                out = WriteUtf8(out, unit);
            }
        }
        bytes.resize(start + static_cast<std::size_t>(out - begin));
        if (!held) return false;
    }
    return true;
}

bool Utf8CanHold(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(text[i]) & 0xFFFF;
        if (unit < 0xD800 || unit > 0xDFFF || IsByteEscape(unit)) continue;
        if (IsHighSurrogate(unit) && i + 1 < text.size() &&
            IsLowSurrogate(static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF)) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace linemender
