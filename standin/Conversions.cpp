// Stands in for Windows in the host build.
// MultiByteToWideChar and WideCharToMultiByte for the two code pages the library uses: CP_ACP,
// which is Windows-1252 here unless a test makes the system's ANSI code page UTF-8 (as Windows'
// "use UTF-8 for worldwide language support" does), and CP_UTF8. Both work on counted data (zero
// bytes are characters like any other) and answer the size alone when given no room. GetACP
// answers the system's ANSI code page. They convert straight into the caller's buffer, or only
// count when given none: speed here matters only so that a benchmark on the stand-in measures the
// library, not the stand-in.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "standin/HostText.h"
#include "standin/Internal.h"

namespace standin::detail {
namespace {

constexpr UINT kWindows1252 = 1252;
constexpr DWORD kMbErrInvalidChars = 0x00000008;  // MB_ERR_INVALID_CHARS
constexpr DWORD kErrorInvalidFlags = 1004;        // ERROR_INVALID_FLAGS

UINT& SystemAnsiCodePage() {
    static UINT codePage = kWindows1252;
    return codePage;
}

// Best fit, which WideCharToMultiByte applies unless told WC_NO_BEST_FIT_CHARS: a character the
// code page lacks may be written as a look-alike it holds, and that is not a default character.
// Windows' table for 1252 holds many such pairs; the stand-in knows only the letters U+0100 to
// U+017F whose canonical decomposition is an ASCII letter and marks ("." where there is none).
constexpr char kLatinExtendedABase[] = "AaAaAaCcCcCcCcDd..EeEeEeEeEeGgGg"
                                       "GgGgHh..IiIiIiIiI...JjKk.LlLlLl."
                                       "...NnNnNn...OoOoOo..RrRrRrSsSsSs"
                                       "SsTtTt..UuUuUuUuUuUuWwYyYZzZzZz.";

bool BestFit(char32_t code, unsigned char& byte) {
    if (code < 0x100 || code > 0x17F || kLatinExtendedABase[code - 0x100] == '.') return false;
    byte = static_cast<unsigned char>(kLatinExtendedABase[code - 0x100]);
    return true;
}

// Bytes 0x80 to 0x9F of Windows-1252. The five bytes the code page leaves undefined map to the
// control characters of the same value, as Windows maps them, so every byte round-trips.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The code page a conversion works in: CP_ACP stands for the system's ANSI code page.
UINT Resolve(UINT codePage) {
    return codePage == CP_ACP ? SystemAnsiCodePage() : codePage;
}

wchar_t AnsiToUnit(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return static_cast<wchar_t>(kHighControls[byte - 0x80]);
    return static_cast<wchar_t>(byte);
}

// The byte of a code point in Windows-1252, or false when the code page lacks it. No best-fit
// mapping: a character the code page lacks is the default character.
bool UnitToAnsi(char32_t code, unsigned char& byte) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        byte = static_cast<unsigned char>(code);
        return true;
    }
    for (unsigned index = 0; index < 32; ++index) {
        if (kHighControls[index] == code) {
            byte = static_cast<unsigned char>(0x80 + index);
            return true;
        }
    }
    return false;
}

// Where a conversion puts its units or bytes: the caller's buffer, written as they come, or
// nowhere when the caller asks for the size alone. Either way it counts; what does not fit is
// counted and not written, and makes the call fail.
template <typename Unit>
class Output {
public:
    Output(Unit* buffer, int room) : buffer_(buffer), room_(room > 0 ? static_cast<std::size_t>(room) : 0) {}

    void push_back(Unit unit) {
        if (count_ < room_) buffer_[count_] = unit;
        ++count_;
    }
    // A run of units that need no conversion, copied at once.
    template <typename From>
    void Append(const From* units, std::size_t length) {
        if (count_ < room_) {
            const std::size_t fits = std::min(length, room_ - count_);
            for (std::size_t i = 0; i < fits; ++i) buffer_[count_ + i] = static_cast<Unit>(units[i]);
        }
        count_ += length;
    }
    std::size_t size() const { return count_; }

private:
    Unit* buffer_;
    std::size_t room_;
    std::size_t count_ = 0;
};

// How many units from i on are ASCII, which every conversion here passes through unchanged.
template <typename Unit>
std::size_t AsciiRun(const Unit* units, std::size_t size, std::size_t i) {
    std::size_t end = i;
    while (end < size && static_cast<std::uint32_t>(units[end]) < 0x80) ++end;
    return end - i;
}

bool DecodeUtf8(std::string_view bytes, bool strict, Output<wchar_t>& out) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t run = AsciiRun(bytes.data(), bytes.size(), i)) {
            out.Append(bytes.data() + i, run);
            i += run;
            continue;
        }
        bool valid = false;
        const char32_t code = NextUtf8(bytes, i, valid);
        if (!valid && strict) return false;
        AppendUtf16(out, code);
    }
    return true;
}

bool EncodeUtf8(std::wstring_view text, bool strict, Output<char>& out) {
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t run = AsciiRun(text.data(), text.size(), i)) {
            out.Append(text.data() + i, run);
            i += run;
            continue;
        }
        bool unpaired = false;
        const char32_t code = NextUtf16(text, i, unpaired);
        if (unpaired && strict) return false;
        AppendUtf8(out, unpaired ? kReplacementCharacter : code);
    }
    return true;
}

void DecodeAnsi(std::string_view bytes, Output<wchar_t>& out) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t run = AsciiRun(bytes.data(), bytes.size(), i)) {
            out.Append(bytes.data() + i, run);
            i += run;
            continue;
        }
        out.push_back(AnsiToUnit(static_cast<unsigned char>(bytes[i++])));
    }
}

void EncodeAnsi(std::wstring_view text, bool bestFit, char defaultChar, bool& usedDefault, Output<char>& out) {
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t run = AsciiRun(text.data(), text.size(), i)) {
            out.Append(text.data() + i, run);
            i += run;
            continue;
        }
        bool unpaired = false;
        const char32_t code = NextUtf16(text, i, unpaired);
        unsigned char byte = 0;
        if (UnitToAnsi(code, byte) || (bestFit && BestFit(code, byte))) {
            out.push_back(static_cast<char>(byte));
        } else {
            out.push_back(defaultChar);
            usedDefault = true;
        }
    }
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// The call's answer: the size alone for no room, else all of it or a failure.
template <typename Unit>
int Answer(const Output<Unit>& converted, int room) {
    const std::size_t size = converted.size();
    if (size > 0x7FFFFFFFu) return Fail(ERROR_INVALID_PARAMETER);
    if (room != 0 && size > static_cast<std::size_t>(room)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<int>(size);
}

}  // namespace
}  // namespace standin::detail

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
    using namespace standin::detail;
    if (FailWithLastError("MultiByteToWideChar", {}, ERROR_NO_UNICODE_TRANSLATION)) return 0;
    if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (lpWideCharStr == nullptr && cchWideChar > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::size_t count =
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
    const std::string_view bytes(lpMultiByteStr, count);
    Output<wchar_t> converted(lpWideCharStr, cchWideChar);
    const UINT codePage = Resolve(CodePage);
    if (codePage == kWindows1252) {
        DecodeAnsi(bytes, converted);
    } else if (codePage == CP_UTF8) {
        if ((dwFlags & ~kMbErrInvalidChars) != 0) return Fail(kErrorInvalidFlags);
        if (!DecodeUtf8(bytes, (dwFlags & kMbErrInvalidChars) != 0, converted)) {
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
        }
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return Answer(converted, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    using namespace standin::detail;
    if (FailWithLastError("WideCharToMultiByte", {}, ERROR_NO_UNICODE_TRANSLATION)) return 0;
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (lpMultiByteStr == nullptr && cbMultiByte > 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::size_t count =
        cchWideChar == -1 ? std::wcslen(lpWideCharStr) + 1 : static_cast<std::size_t>(cchWideChar);
    const std::wstring_view text(lpWideCharStr, count);
    Output<char> converted(lpMultiByteStr, cbMultiByte);
    const UINT codePage = Resolve(CodePage);
    if (codePage == kWindows1252) {
        // Windows takes further flags here (composite checks and the like); the stand-in only this one.
        if ((dwFlags & ~WC_NO_BEST_FIT_CHARS) != 0) return Fail(kErrorInvalidFlags);
        bool usedDefault = false;
        const bool bestFit = (dwFlags & WC_NO_BEST_FIT_CHARS) == 0;
        EncodeAnsi(text, bestFit, lpDefaultChar != nullptr ? *lpDefaultChar : '?', usedDefault, converted);
        if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    } else if (codePage == CP_UTF8) {
        // UTF-8 has no default character: the documented call refuses one.
        if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) return Fail(ERROR_INVALID_PARAMETER);
        if ((dwFlags & ~WC_ERR_INVALID_CHARS) != 0) return Fail(kErrorInvalidFlags);
        if (!EncodeUtf8(text, (dwFlags & WC_ERR_INVALID_CHARS) != 0, converted)) {
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
        }
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return Answer(converted, cbMultiByte);
}

UINT GetACP() {
    return standin::detail::SystemAnsiCodePage();
}

namespace standin {

void SetAnsiCodePage(UINT codePage) {
    detail::SystemAnsiCodePage() = codePage;
}

namespace detail {

void ResetConversions() {
    SystemAnsiCodePage() = kWindows1252;
}

}  // namespace detail
}  // namespace standin
