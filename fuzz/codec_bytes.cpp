// The text file codec on arbitrary bytes. Properties:
// - reading a file and writing its text back gives exactly the bytes it had, or the read fails
//   cleanly (false, the text handed in untouched, the file as it was);
// - a file that begins with a byte-order mark keeps that mark's encoding and is always read;
// - a file without a mark and without zero bytes that is valid UTF-8 with a byte beyond ASCII,
//   wherever that byte stands, is UTF-8 without mark; one of ASCII alone is ANSI.
#include <cstdint>
#include <string>

#include "support/CodecFiles.h"
#include "support/FuzzSupport.h"

namespace {

using namespace linemender;
using testing::ReadFileText;
using testing::WriteFileText;

constexpr wchar_t kPath[] = L"C:\\f\\file.txt";
const std::wstring kUntouched = L"\x2603 untouched";

std::string Code(TextEncoding encoding) {
    return std::to_string(static_cast<std::int32_t>(encoding));
}

TextEncoding MarkEncoding(const std::string& bytes) {
    if (bytes.rfind("\xFE\xFF", 0) == 0) return TextEncoding::Utf16BeBom;
    if (bytes.rfind("\xFF\xFE", 0) == 0) return TextEncoding::Utf16LeBom;
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return TextEncoding::Utf8Bom;
    return TextEncoding::NotSet;
}

// Well-formed UTF-8 as the Unicode standard defines it: no overlong forms, no surrogates,
// nothing beyond U+10FFFF.
bool IsWellFormedUtf8(const std::string& bytes, bool& beyondAscii) {
    beyondAscii = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        beyondAscii = true;
        std::size_t trail = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + trail >= bytes.size()) return false;
        for (std::size_t k = 1; k <= trail; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += trail + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch& scratch = fuzz::Scratch::Instance();
    scratch.Reset();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    scratch.Write(kPath, bytes);

    TargetFile file(kPath, false);
    std::wstring text = kUntouched;
    const bool read = ReadFileText(file, text);
    fuzz::Expect(scratch.Read(kPath) == bytes, "reading a file leaves its bytes as they were");
    if (!read) {
        fuzz::Expect(text == kUntouched, "a failed read leaves the text it was given");
    } else {
        fuzz::Expect(file.Encoding >= TextEncoding::Ansi && file.Encoding <= TextEncoding::Utf16Be,
                     "a file read has an encoding the writer knows");
        fuzz::Expect(WriteFileText(file, text), "the text of a file read can be written back");
        const std::optional<std::string> again = scratch.Read(kPath);
        if (again != bytes) {
            fuzz::Finding("reading a file and writing its text back gives the same bytes",
                          "encoding " + Code(file.Encoding) + ", was " + fuzz::Shown(bytes) + ", now " +
                              fuzz::Shown(again.value_or("(missing)")));
        }
    }

    if (const TextEncoding marked = MarkEncoding(bytes); marked != TextEncoding::NotSet) {
        if (!read || file.Encoding != marked) {
            fuzz::Finding("a file with a byte-order mark is read in that mark's encoding",
                          "read " + std::string(read ? "true" : "false") + ", encoding " + Code(file.Encoding) +
                              ", expected " + Code(marked));
        }
        return 0;
    }
    bool beyondAscii = false;
    if (bytes.find('\0') == std::string::npos && IsWellFormedUtf8(bytes, beyondAscii)) {
        const TextEncoding expected = beyondAscii ? TextEncoding::Utf8 : TextEncoding::Ansi;
        if (!read || file.Encoding != expected) {
            fuzz::Finding(beyondAscii ? "valid UTF-8 beyond ASCII without a mark is read as UTF-8"
                                      : "ASCII without a mark is read as ANSI",
                          "read " + std::string(read ? "true" : "false") + ", encoding " + Code(file.Encoding) +
                              " for " + fuzz::Shown(bytes));
        }
    }
    return 0;
}
