// Whole text files to wide text and back, in the encoding each file has on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/UpdateModel.h"

namespace linemender {

// How many bytes from a file's start the UTF-16 tests look at.
constexpr std::size_t kEncodingSampleSize = 256;

enum class Utf8Verdict { PlainAscii, ValidUtf8, Neither };

// Judges a file's bytes (after any mark): valid UTF-8 when every sequence is well-formed and at
// least one byte is not ASCII, wherever it stands; a zero byte or a sequence cut short is neither.
Utf8Verdict Utf8Check(std::string_view bytes);

// The TextEncoding of the file; EncodingUndetermined when it cannot be read. Marks and the UTF-16
// tests look at the first bytes, the UTF-8 check at the whole file.
TextEncoding DetectEncoding(const std::wstring& path);

// Reads the file once, whole. Stores its encoding in file.Encoding (also on failure) and, on
// success, its whole text. Bytes of a file with a mark that do not decode are carried through the
// text (see Utf8Escapes.h) or, for an odd last byte of UTF-16, in file.UndecodedTail, so the file
// keeps its encoding. A file without a mark whose bytes would not come back unchanged in the
// detected encoding is read as ANSI; one that ANSI would not give back unchanged either is not read.
bool ReadText(TargetFile& file, std::wstring& text);

// ReadText's decoding of a file's bytes already read whole (the mark included): the same
// encoding, the same text, and false where ReadText would be.
bool DecodeText(std::string_view bytes, TargetFile& file, std::wstring& text);

// The bytes that hold the text in file.Encoding, without the mark and followed by
// file.UndecodedTail. False for an encoding outside 1..7, a refused conversion, an ANSI text
// holding a character the code page cannot represent (a default character would stand in for it),
// and a UTF-8 text holding an unpaired surrogate that carries no byte (U+FFFD would).
bool EncodeText(const TargetFile& file, const std::wstring& text, std::string& bytes);

// The whole content WriteText would write: the mark of file.Encoding, then what EncodeText gives.
// False where EncodeText is, and for a content too long for one write.
bool EncodeFileBytes(const TargetFile& file, const std::wstring& text, std::string& bytes);

// Writes the mark of file.Encoding, then the bytes EncodeText gave, creating or emptying the file
// when create is set and only emptying an existing one otherwise.
bool WriteEncodedText(const TargetFile& file, std::string_view bytes, bool create);

// EncodeText, then WriteEncodedText; a text that does not encode leaves the file unopened.
bool WriteText(const TargetFile& file, const std::wstring& text, bool create);

}  // namespace linemender
