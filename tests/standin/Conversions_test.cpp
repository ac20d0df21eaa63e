#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/StandInTestSupport.h"

namespace standin::testing {
namespace {

using ConversionsTest = StandInTest;

std::wstring Widen(UINT codePage, const std::string& bytes) {
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    if (length > 0) MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

std::string Narrow(UINT codePage, const std::wstring& text, const char* defaultChar = nullptr,
                   BOOL* usedDefault = nullptr, DWORD flags = 0) {
    const int size = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         defaultChar, usedDefault);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0) {
        WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                            defaultChar, usedDefault);
    }
    return bytes;
}

std::wstring Units(std::initializer_list<unsigned> units) {
    std::wstring text;
    for (unsigned unit : units) text.push_back(static_cast<wchar_t>(unit));
    return text;
}

TEST_F(ConversionsTest, AnsiRoundTripsEveryByte) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    const std::wstring text = Widen(CP_ACP, bytes);
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(text[0x00], L'\0');
    EXPECT_EQ(text[0x41], L'A');
    EXPECT_EQ(text[0x80], wchar_t(0x20AC));
    EXPECT_EQ(text[0x9F], wchar_t(0x0178));
    EXPECT_EQ(text[0xE9], wchar_t(0x00E9));
    for (unsigned undefined : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) {
        EXPECT_EQ(static_cast<unsigned>(text[undefined]), undefined);
    }
    BOOL usedDefault = TRUE;
    EXPECT_EQ(Narrow(CP_ACP, text, nullptr, &usedDefault), bytes);
    EXPECT_FALSE(usedDefault);
}

TEST_F(ConversionsTest, AnsiWritesDefaultCharacterForWhatTheCodePageLacks) {
    BOOL usedDefault = FALSE;
    const std::wstring text = L"a" + Units({0x0080, 0xD83D, 0xDE00, 0x4E2D, 0xDCFF}) + L"b";
    EXPECT_EQ(Narrow(CP_ACP, text, nullptr, &usedDefault), "a????b");  // the pair is one character
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(Narrow(CP_ACP, L"x" + Units({0x4E2D}), "#", &usedDefault), "x#");
    EXPECT_EQ(Narrow(CP_ACP, L"plain?", nullptr, &usedDefault), "plain?");
    EXPECT_FALSE(usedDefault);
}

// Best fit writes a look-alike without calling it a default character; WC_NO_BEST_FIT_CHARS
// turns it off, so the used-default answer tells every character the code page lacks.
TEST_F(ConversionsTest, AnsiBestFitsUnlessToldNotTo) {
    const std::wstring text = L"M" + Units({0x0101}) + L"ller " + Units({0x0141});
    BOOL usedDefault = TRUE;
    EXPECT_EQ(Narrow(CP_ACP, text, nullptr, &usedDefault), "Maller ?");  // no look-alike known for U+0141
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(Narrow(CP_ACP, L"M" + Units({0x0101}), nullptr, &usedDefault), "Ma");
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(Narrow(CP_ACP, L"M" + Units({0x0101}), nullptr, &usedDefault, WC_NO_BEST_FIT_CHARS), "M?");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(Narrow(CP_ACP, L"caf" + Units({0xE9, 0x20AC}), nullptr, &usedDefault, WC_NO_BEST_FIT_CHARS),
              "caf\xE9\x80");
    EXPECT_FALSE(usedDefault);
}

TEST_F(ConversionsTest, AnsiRefusesFlagsOfOtherCodePages) {
    wchar_t text[] = L"a";
    char bytes[4] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, text, 1, bytes, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), 1004u);  // ERROR_INVALID_FLAGS
}

// Where the system's ANSI code page is UTF-8, CP_ACP follows UTF-8's rules.
TEST_F(ConversionsTest, AnsiCodePageMayBeUtf8) {
    EXPECT_EQ(GetACP(), 1252u);
    standin::SetAnsiCodePage(CP_UTF8);
    EXPECT_EQ(GetACP(), CP_UTF8);
    EXPECT_EQ(Widen(CP_ACP, "caf\xC3\xA9"), L"caf" + Units({0xE9}));
    EXPECT_EQ(Narrow(CP_ACP, L"caf" + Units({0xE9})), "caf\xC3\xA9");
    wchar_t text[] = L"a";
    char bytes[4] = {};
    BOOL usedDefault = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, 1, bytes, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), 1004u);  // ERROR_INVALID_FLAGS
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 1, bytes, 4, nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    standin::ResetPlatform();
    EXPECT_EQ(GetACP(), 1252u);
}

TEST_F(ConversionsTest, Utf8DecodingReplacesEachInvalidSequence) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        {"TwoByteSequence", "caf\xC3\xA9", L"caf\u00e9"},
        {"ThreeByteSequence", "\xE2\x82\xAC", Units({0x20AC})},
        {"FourByteSequenceBecomesSurrogatePair", "\xF0\x9F\x98\x80", Units({0xD83D, 0xDE00})},
        {"ZeroBytesAreCharacters", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"StrayContinuationByte",
         "a\x80"
         "b",
         Units({'a', 0xFFFD, 'b'})},
        {"SequenceCutAtTheEnd", "a\xE2\x82", Units({'a', 0xFFFD})},
        {"LeadByteFollowedByAscii",
         "\xE2"
         "A",
         Units({0xFFFD, 'A'})},
        {"OverlongTwoByteForm", "\xC0\xAF", Units({0xFFFD, 0xFFFD})},
        {"OverlongThreeByteForm", "\xE0\x80\xAF", Units({0xFFFD, 0xFFFD, 0xFFFD})},
        {"EncodedSurrogate", "\xED\xA0\x80", Units({0xFFFD, 0xFFFD, 0xFFFD})},
        {"BeyondLastCodePoint", "\xF4\x90\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {"ByteNeverInUtf8", "\xFF", Units({0xFFFD})},
        {"LastCodePoint", "\xF4\x8F\xBF\xBF", Units({0xDBFF, 0xDFFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Widen(CP_UTF8, c.bytes), c.expected);
    }
}

TEST_F(ConversionsTest, Utf8EncodingOfPairsZerosAndUnpairedSurrogates) {
    struct Case {
        const char* name;
        std::wstring text;
        std::string expected;
    };
    const Case cases[] = {
        {"SurrogatePairIsFourBytes", Units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
        {"UnpairedHighSurrogate", Units({'a', 0xD83D, 'b'}),
         "a\xEF\xBF\xBD"
         "b"},
        {"UnpairedLowSurrogate", Units({0xDE00}), "\xEF\xBF\xBD"},
        {"HighSurrogateAtTheEnd", Units({'a', 0xD800}), "a\xEF\xBF\xBD"},
        {"ZeroUnitIsAByte", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
        {"Latin1", L"\u00e9", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Narrow(CP_UTF8, c.text), c.expected);
    }
}

TEST_F(ConversionsTest, Utf8RefusesDefaultCharacterArguments) {
    const char replacement[] = "?";
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, nullptr, 0, replacement, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, nullptr, 0, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ConversionsTest, SizesAndBuffersFollowTheCountedProtocol) {
    for (UINT codePage : {CP_ACP, CP_UTF8}) {
        SCOPED_TRACE(codePage);
        wchar_t wide[8] = {};
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "abc", 3, nullptr, 0), 3);
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "abc", -1, nullptr, 0), 4);  // terminator counted
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "abc", 3, wide, 3), 3);
        EXPECT_EQ(std::wstring(wide, 3), L"abc");
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "abc", 3, wide, 2), 0);
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "abc", 0, wide, 8), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

        char narrow[8] = {};
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, L"abc", 3, nullptr, 0, nullptr, nullptr), 3);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, L"abc", -1, narrow, 8, nullptr, nullptr), 4);
        EXPECT_STREQ(narrow, "abc");
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, L"abc", 3, narrow, 2, nullptr, nullptr), 0);
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, L"abc", 0, narrow, 8, nullptr, nullptr), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, nullptr, 0), 2);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20ac", 1, nullptr, 0, nullptr, nullptr), 3);
}

TEST_F(ConversionsTest, UnknownCodePageIsRefused) {
    EXPECT_EQ(MultiByteToWideChar(932, 0, "a", 1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(932, 0, L"a", 1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ConversionsTest, InjectedFailureAnswersZero) {
    standin::FailNthCall("MultiByteToWideChar", 2);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 0), 1);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

}  // namespace
}  // namespace standin::testing
