// Text written by the codec in each of its seven encodings, read back. Properties:
// - UTF-16 takes any text; ANSI and UTF-8 either take the text or refuse it as it is prepared,
//   and a refused text makes no file;
// - a file written is read; one written with a mark is read in that encoding;
// - whenever the read finds the encoding written (always, with a mark), the text is the text
//   written. Units U+DC80 to U+DCFF stand for bytes a UTF-8 file carries undecoded, so in ANSI or
//   UTF-8 text they only need to be read back as some text.
#include <cstdint>
#include <string>

#include "support/CodecFiles.h"
#include "support/FuzzSupport.h"

namespace {

using namespace linemender;
using testing::ReadFileText;
using testing::WriteFileText;

std::string Code(TextEncoding encoding) {
    return std::to_string(static_cast<std::int32_t>(encoding));
}
bool IsUtf16(TextEncoding encoding) {
    return encoding >= TextEncoding::Utf16LeBom && encoding <= TextEncoding::Utf16Be;
}
bool HasMark(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8Bom || encoding == TextEncoding::Utf16LeBom ||
           encoding == TextEncoding::Utf16BeBom;
}
bool HoldsCarriedBytes(const std::wstring& text) {
    for (const wchar_t c : text) {
        if (c >= L'\xDC80' && c <= L'\xDCFF') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch& scratch = fuzz::Scratch::Instance();
    scratch.Reset();
    scratch.Write(L"C:\\t\\other.txt", "");  // the folder the files are written in
    fuzz::Input input(data, size);
    // Mostly text of the dictionary's kind, now and then any 16-bit units.
    const std::wstring text = input.Flag() ? fuzz::UnitsFrom(input.Rest()) : fuzz::WideFrom(input.Rest());

    const auto first = static_cast<std::int32_t>(TextEncoding::Ansi);
    const auto last = static_cast<std::int32_t>(TextEncoding::Utf16Be);
    for (std::int32_t code = first; code <= last; ++code) {
        const auto encoding = static_cast<TextEncoding>(code);
        TargetFile file(L"C:\\t\\written" + std::to_wstring(code) + L".txt", false);
        file.Encoding = encoding;
        const bool written = WriteFileText(file, text);
        const std::string where = "encoding " + Code(encoding) + ", text " + fuzz::Shown(text);
        if (IsUtf16(encoding) && !written) fuzz::Finding("UTF-16 takes any text", where);
        if (!written) {
            fuzz::Expect(!scratch.Read(file.Path), "a refused text makes no file");
            continue;
        }
        TargetFile again(file.Path, false);
        std::wstring read;
        if (!ReadFileText(again, read)) fuzz::Finding("a file the codec wrote can be read", where);
        if (HasMark(encoding) && again.Encoding != encoding) {
            fuzz::Finding("a file written with a mark is read in that encoding",
                          where + ", read as " + Code(again.Encoding));
        }
        if (again.Encoding != encoding) continue;
        if (!IsUtf16(encoding) && HoldsCarriedBytes(text)) continue;
        if (read != text) {
            fuzz::Finding("text written in an encoding reads back equal in that encoding",
                          where + ", read " + fuzz::Shown(read) + ", bytes " +
                              fuzz::Shown(scratch.Read(file.Path).value_or("")));
        }
    }
    return 0;
}
