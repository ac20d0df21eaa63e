#include "engine/TextFileCodec.h"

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

UINT CodePageOf(TextEncoding encoding) { return IsUtf8(encoding) ? CP_UTF8 : CP_ACP; }

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

unsigned char ByteAt(std::string_view bytes, std::size_t index) { return static_cast<unsigned char>(bytes[index]); }

bool StartsWith(const unsigned char* sample, DWORD size, std::string_view mark) {
    if (size < mark.size()) return false;
    for (std::size_t i = 0; i < mark.size(); ++i) {
        if (sample[i] != static_cast<unsigned char>(mark[i])) return false;
    }
    return true;
}

bool PassesUnicodeTest(const unsigned char* sample, DWORD size, int test) {
    int tests = test;
    return IsTextUnicode(sample, static_cast<int>(size), &tests) != 0;
}

TextEncoding Classify(const unsigned char* sample, DWORD size) {
    if (StartsWith(sample, size, kUtf16BeMark)) return EncodingUtf16BeBom;
    if (StartsWith(sample, size, kUtf16LeMark)) return EncodingUtf16LeBom;
    if (StartsWith(sample, size, kUtf8Mark)) return EncodingUtf8Bom;
    if (size >= 2 && sample[0] != 0 && sample[1] == 0 &&
        PassesUnicodeTest(sample, size, IS_TEXT_UNICODE_STATISTICS))
        return EncodingUtf16Le;
    if (size >= 2 && sample[0] == 0 && sample[1] != 0 &&
        PassesUnicodeTest(sample, size, IS_TEXT_UNICODE_NULL_BYTES))
        return EncodingUtf16Be;
    const std::string_view bytes(reinterpret_cast<const char*>(sample), size);
    return Utf8Check(bytes) == Utf8Verdict::ValidUtf8 ? EncodingUtf8 : EncodingAnsi;
}

void DecodeUtf16(std::string_view bytes, bool bigEndian, std::wstring& text) {
    text.clear();
    text.reserve((bytes.size() + 1) / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const unsigned first = ByteAt(bytes, i);
        const unsigned second = i + 1 < bytes.size() ? ByteAt(bytes, i + 1) : 0;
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

bool Decode(TextEncoding encoding, std::string_view bytes, std::wstring& text) {
    if (IsUtf16Le(encoding) || IsUtf16Be(encoding)) {
        DecodeUtf16(bytes, IsUtf16Be(encoding), text);
        return true;
    }
    return DecodeCodePage(CodePageOf(encoding), bytes, text);
}

bool Encode(TextEncoding encoding, const std::wstring& text, std::string& bytes) {
    if (IsUtf16Le(encoding) || IsUtf16Be(encoding)) {
        EncodeUtf16(text, IsUtf16Be(encoding), bytes);
        return true;
    }
    return EncodeCodePage(CodePageOf(encoding), text, bytes);
}

// Whether writing the decoded text back gives exactly the bytes it came from. ANSI is checked
// too: a double-byte code page, or one with unmapped bytes, does not give every byte back.
bool Reproduces(TextEncoding encoding, std::string_view bytes, const std::wstring& text) {
    if (IsUtf16Le(encoding) || IsUtf16Be(encoding)) return bytes.size() % 2 == 0;
    std::string again;
    return Encode(encoding, text, again) && again == bytes;
}

}  // namespace

Utf8Verdict Utf8Check(std::string_view sample) {
    bool plainAscii = true;
    std::size_t index = 0;
    while (index < sample.size()) {
        const unsigned char lead = ByteAt(sample, index);
        if (lead == 0) return Utf8Verdict::Neither;
        if (lead < 0x80) {
            ++index;
            continue;
        }
        std::size_t trail = 0;
        if (lead < 0xC0) return Utf8Verdict::Neither;
        if (lead < 0xE0) {
            trail = 1;
        } else if (lead < 0xF0) {
            trail = 2;
        } else if (lead <= 0xF4) {
            trail = 3;
        } else {
            return Utf8Verdict::Neither;
        }
        plainAscii = false;
        // The sample may end inside a sequence that the file completes.
        if (index + trail >= sample.size()) return Utf8Verdict::ValidUtf8;
        for (std::size_t k = 1; k <= trail; ++k) {
            if (!IsContinuation(ByteAt(sample, index + k))) return Utf8Verdict::Neither;
        }
        index += trail + 1;
    }
    return plainAscii ? Utf8Verdict::PlainAscii : Utf8Verdict::ValidUtf8;
}

TextEncoding DetectEncoding(const std::wstring& path) {
    FileHandle file = FileHandle::Open(path, GENERIC_READ, OPEN_EXISTING);
    if (!file.IsOpen()) return EncodingUndetermined;
    unsigned char sample[kEncodingSampleSize];
    DWORD size = 0;
    if (!file.Read(sample, static_cast<DWORD>(kEncodingSampleSize), size)) return EncodingUndetermined;
    if (size > kEncodingSampleSize) size = static_cast<DWORD>(kEncodingSampleSize);
    return Classify(sample, size);
}

bool ReadText(TargetFile& file, std::wstring& text) {
    const TextEncoding detected = DetectEncoding(file.Path);
    file.Encoding = detected;
    // An undetermined file is never decoded, so it can never be written back emptied.
    if (!IsKnownEncoding(detected)) return false;
    const std::size_t markLength = MarkOf(detected).size();
    std::string bytes;
    // The mark is read apart, then the rest in one call.
    if (!ReadWholeFile(file.Path, bytes, markLength)) return false;
    const std::string_view content = std::string_view(bytes).substr(markLength);
    std::wstring decoded;
    if (!Decode(detected, content, decoded)) return false;
    if (!Reproduces(detected, content, decoded)) {
        // Bytes that the detected encoding would change are kept as ANSI, mark and all; bytes that
        // not even ANSI gives back are not read, since any write would change them.
        if (detected == EncodingAnsi) return false;
        file.Encoding = EncodingAnsi;
        if (!Decode(EncodingAnsi, bytes, decoded) || !Reproduces(EncodingAnsi, bytes, decoded)) return false;
    }
    text = std::move(decoded);
    return true;
}

bool EncodeText(TextEncoding encoding, const std::wstring& text, std::string& bytes) {
    return IsKnownEncoding(encoding) && Encode(encoding, text, bytes);
}

bool WriteText(const TargetFile& file, const std::wstring& text, bool create) {
    if (!IsKnownEncoding(file.Encoding)) return false;
    // Encoded before the open, so a refused conversion leaves the file as it was.
    std::string bytes;
    if (!Encode(file.Encoding, text, bytes) || bytes.size() > kLargestWrite) return false;
    FileHandle handle = FileHandle::Open(file.Path, GENERIC_WRITE, create ? CREATE_ALWAYS : TRUNCATE_EXISTING);
    if (!handle.IsOpen()) return false;
    const std::string_view mark = MarkOf(file.Encoding);
    if (!mark.empty() && !handle.Write(mark.data(), static_cast<DWORD>(mark.size()))) return false;
    return handle.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
}

}  // namespace linemender
