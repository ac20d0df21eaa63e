// Whole text files to wide text and back, in the encoding each file has on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/UpdateModel.h"

namespace linemender {

// How many bytes from a file's start decide its encoding.
constexpr std::size_t kEncodingSampleSize = 256;

enum class Utf8Verdict { PlainAscii, ValidUtf8, Neither };

// Judges a sample from a file's start; a sequence cut by the end of the sample counts as valid.
Utf8Verdict Utf8Check(std::string_view sample);

// The TextEncoding of the file, from its first bytes; EncodingUndetermined when they cannot be read.
TextEncoding DetectEncoding(const std::wstring& path);

// Stores the file's encoding in file.Encoding (also on failure) and, on success, its whole text.
// A file whose bytes would not come back unchanged in the detected encoding is read as ANSI;
// one that ANSI would not give back unchanged either is not read.
bool ReadText(TargetFile& file, std::wstring& text);

// The bytes WriteText writes after the mark for that encoding; false, writing nothing, when the
// encoding is outside 1..7 or its conversion refuses the text.
bool EncodeText(TextEncoding encoding, const std::wstring& text, std::string& bytes);

// Writes the text in file.Encoding with its byte-order mark, creating or emptying the file when
// create is set and only emptying an existing one otherwise. An encoding outside 1..7 writes nothing.
bool WriteText(const TargetFile& file, const std::wstring& text, bool create);

}  // namespace linemender
