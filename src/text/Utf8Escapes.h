// UTF-8 bytes to UTF-16 text and back, losing no byte: a byte that begins no well-formed
// sequence is carried through the text as the lone surrogate U+DC00 + byte (U+DC80 to U+DCFF,
// since every byte below 0x80 is well-formed), and written back as that byte. So the text of any
// bytes encodes to exactly those bytes, and a rule can edit a file with a stray byte without
// changing the byte or the file's encoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace linemender {

// The first and last units that carry a byte.
inline constexpr wchar_t FirstByteEscape = 0xDC80;
inline constexpr wchar_t LastByteEscape = 0xDCFF;

// The length (1 to 4) of the well-formed sequence that starts at bytes[at], or 0 when none does:
// a continuation byte, a lead byte that cannot begin a sequence (C0, C1, F5 to FF), an overlong
// form, an encoded surrogate, a code point past U+10FFFF, or a sequence the bytes cut short.
std::size_t WellFormedUtf8Length(std::string_view bytes, std::size_t at);

// Appends the text of the bytes to text; each byte that begins no well-formed sequence becomes
// one escape unit.
void DecodeUtf8Escaped(std::string_view bytes, std::wstring& text);

// What decoding met, which tells UTF-8 from ANSI in a file without a mark.
struct Utf8Findings {
    bool NonAscii = false;  // a byte of 0x80 or above
    bool Stray = false;     // a byte that begins no well-formed sequence, carried as an escape
    bool Zero = false;      // a zero byte, which no UTF-8 text holds
};

// DecodeUtf8Escaped for one piece of a file read piece by piece: unless the piece is the last,
// a sequence its end may cut is left for the next piece. Answers how many bytes it decoded, and
// adds to findings what it met. The pieces give the text the whole bytes give.
std::size_t DecodeUtf8Piece(std::string_view bytes, bool last, std::wstring& text, Utf8Findings& findings);

// Appends the UTF-8 of the text to bytes. An escape unit standing alone becomes the byte it
// carries. False at any other unpaired surrogate, which UTF-8 cannot hold (a rule can leave one
// by splitting a pair): the platform's conversion would write U+FFFD for it without a word. The
// bytes then end where that surrogate stands.
bool EncodeUtf8Escaped(std::wstring_view text, std::string& bytes);

// Whether EncodeUtf8Escaped takes the whole text: no unpaired surrogate but the escapes.
bool Utf8CanHold(std::wstring_view text);

}  // namespace linemender
