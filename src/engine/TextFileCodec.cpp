#include "engine/TextFileCodec.h"

#include "engine/Utf8Escapes.h"
#include "platform/CodePages.h"
#include "platform/FileContents.h"
#include "platform/FileSystem.h"
#include "platform/winapi.h"

namespace linemender {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::size_t kLargestWrite = 0xFFFFFFFFu;  // one WriteFile call takes a 32-bit count

bool IsKnownEncoding(TextEncoding encoding) { return encoding >= EncodingAnsi && encoding <= EncodingUtf16Be; }

bool IsUtf16Le(TextEncoding encoding) { return encoding == EncodingUtf16LeBom || encoding == EncodingUtf16Le; }
bool IsUtf16Be(TextEncoding encoding) { return encoding == EncodingUtf16BeBom || encoding == EncodingUtf16Be; }
bool IsUtf8(TextEncoding encoding) { return encoding == EncodingUtf8Bom || encoding == EncodingUtf8; }

std::string_view MarkOf(TextEncoding encoding) {
    switch (encoding) {
        case EncodingUtf8Bom:
            return kUtf8Mark;
        case EncodingUtf16LeBom:
            return kUtf16LeMark;
        case EncodingUtf16BeBom:
            return kUtf16BeMark;
        default:
            return {};
    }
}

unsigned char ByteAt(std::string_view bytes, std::size_t index) { return static_cast<unsigned char>(bytes[index]); }

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

bool PassesUnicodeTest(std::string_view sample, int test) {
    int tests = test;
    return IsTextUnicode(sample.data(), static_cast<int>(sample.size()), &tests) != 0;
}

TextEncoding Classify(std::string_view bytes) {
    if (StartsWith(bytes, kUtf16BeMark)) return EncodingUtf16BeBom;
    if (StartsWith(bytes, kUtf16LeMark)) return EncodingUtf16LeBom;
    if (StartsWith(bytes, kUtf8Mark)) return EncodingUtf8Bom;
    const std::string_view sample = bytes.substr(0, kEncodingSampleSize);
    if (sample.size() >= 2 && sample[0] != 0 && sample[1] == 0 &&
        PassesUnicodeTest(sample, IS_TEXT_UNICODE_STATISTICS))
        return EncodingUtf16Le;
    if (sample.size() >= 2 && sample[0] == 0 && sample[1] != 0 &&
        PassesUnicodeTest(sample, IS_TEXT_UNICODE_NULL_BYTES))
        return EncodingUtf16Be;
    // The whole file: a UTF-8 file may hold its first non-ASCII byte anywhere.
    return Utf8Check(bytes) == Utf8Verdict::ValidUtf8 ? EncodingUtf8 : EncodingAnsi;
}

void DecodeUtf16(std::string_view bytes, bool bigEndian, std::wstring& text) {
    text.clear();
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned first = ByteAt(bytes, i);
        const unsigned second = ByteAt(bytes, i + 1);
        const unsigned unit = bigEndian ? (first << 8) | second : first | (second << 8);
        text.push_back(static_cast<wchar_t>(unit));
    }
}

void EncodeUtf16(const std::wstring& text, bool bigEndian, std::string& bytes) {
    bytes.clear();
    bytes.reserve(text.size() * 2);
    for (const wchar_t character : text) {
        const auto unit = static_cast<std::uint16_t>(character);
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    }
}

// Whether writing the decoded text back gives exactly the bytes it came from: a double-byte code
// page, or one with unmapped bytes, does not give every byte back.
bool AnsiReproduces(std::string_view bytes, const std::wstring& text) {
    std::string again;
    return EncodeAnsiExactly(text, again) && again == bytes;
}

bool DecodeAnsiExactly(std::string_view bytes, std::wstring& text) {
    return DecodeCodePage(CP_ACP, bytes, text) && AnsiReproduces(bytes, text);
}

// The text of the bytes after the mark, in the file's encoding; false when that encoding cannot
// give the bytes back. UTF-8 carries every stray byte in the text; a UTF-16 file with a mark
// keeps an odd last byte aside.
bool DecodeContent(TargetFile& file, std::string_view content, std::wstring& text) {
    const TextEncoding encoding = file.Encoding;
    if (IsUtf8(encoding)) {
        text.clear();
        DecodeUtf8Escaped(content, text);
        return true;
    }
    if (IsUtf16Le(encoding) || IsUtf16Be(encoding)) {
        const bool odd = content.size() % 2 != 0;
        if (odd && MarkOf(encoding).empty()) return false;
        DecodeUtf16(content, IsUtf16Be(encoding), text);
        if (odd) file.UndecodedTail.assign(1, content.back());
        return true;
    }
    return DecodeAnsiExactly(content, text);
}

}  // namespace

Utf8Verdict Utf8Check(std::string_view bytes) {
    bool plainAscii = true;
    std::size_t index = 0;
    while (index < bytes.size()) {
        const unsigned char lead = ByteAt(bytes, index);
        if (lead == 0) return Utf8Verdict::Neither;
        if (lead < 0x80) {
            ++index;
            continue;
        }
        const std::size_t length = WellFormedUtf8Length(bytes, index);
        if (length == 0) return Utf8Verdict::Neither;
        plainAscii = false;
        index += length;
    }
    return plainAscii ? Utf8Verdict::PlainAscii : Utf8Verdict::ValidUtf8;
}

TextEncoding DetectEncoding(const std::wstring& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return EncodingUndetermined;
    return Classify(bytes);
}

bool ReadText(TargetFile& file, std::wstring& text) {
    file.UndecodedTail.clear();
    std::string bytes;
    // An unreadable file is never decoded, so it can never be written back emptied.
    if (!ReadWholeFile(file.Path, bytes)) {
        file.Encoding = EncodingUndetermined;
        return false;
    }
    return DecodeText(bytes, file, text);
}

bool DecodeText(std::string_view bytes, TargetFile& file, std::wstring& text) {
    file.UndecodedTail.clear();
    file.Encoding = Classify(bytes);
    const std::string_view content = std::string_view(bytes).substr(MarkOf(file.Encoding).size());
    std::wstring decoded;
    if (!DecodeContent(file, content, decoded)) {
        // Bytes that neither the detected encoding nor ANSI gives back are not read, since any
        // write would change them. An unmarked UTF-16 file of odd length is kept as ANSI.
        if (file.Encoding == EncodingAnsi) return false;
        file.Encoding = EncodingAnsi;
        if (!DecodeAnsiExactly(bytes, decoded)) return false;
    }
    text = std::move(decoded);
    return true;
}

bool EncodeText(const TargetFile& file, const std::wstring& text, std::string& bytes) {
    bytes.clear();
    const TextEncoding encoding = file.Encoding;
    if (!IsKnownEncoding(encoding)) return false;
    if (IsUtf16Le(encoding) || IsUtf16Be(encoding)) {
        EncodeUtf16(text, IsUtf16Be(encoding), bytes);
    } else if (IsUtf8(encoding)) {
        if (!EncodeUtf8Escaped(text, bytes)) return false;
    } else if (!EncodeAnsiExactly(text, bytes)) {
        return false;
    }
    bytes += file.UndecodedTail;
    return true;
}

bool EncodeFileBytes(const TargetFile& file, const std::wstring& text, std::string& bytes) {
    std::string body;
    if (!EncodeText(file, text, body)) return false;
    bytes.assign(MarkOf(file.Encoding));
    bytes.append(body);
    return bytes.size() <= kLargestWrite;
}

bool WriteEncodedText(const TargetFile& file, std::string_view bytes, bool create) {
    if (!IsKnownEncoding(file.Encoding) || bytes.size() > kLargestWrite) return false;
    FileHandle handle = FileHandle::Open(file.Path, GENERIC_WRITE, create ? CREATE_ALWAYS : TRUNCATE_EXISTING);
    if (!handle.IsOpen()) return false;
    const std::string_view mark = MarkOf(file.Encoding);
    if (!mark.empty() && !handle.Write(mark.data(), static_cast<DWORD>(mark.size()))) return false;
    return handle.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
}

bool WriteText(const TargetFile& file, const std::wstring& text, bool create) {
    // Encoded before the open, so a text that does not encode leaves the file as it was.
    std::string bytes;
    return EncodeText(file, text, bytes) && WriteEncodedText(file, bytes, create);
}

}  // namespace linemender
