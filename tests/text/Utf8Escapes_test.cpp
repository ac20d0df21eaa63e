#include "text/Utf8Escapes.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace linemender {
namespace {

using namespace std::string_literals;

std::wstring Decoded(std::string_view bytes) {
    std::wstring text;
    DecodeUtf8Escaped(bytes, text);
    return text;
}

// Nothing when the text does not encode.
std::optional<std::string> Encoded(std::wstring_view text) {
    std::string bytes;
    if (!EncodeUtf8Escaped(text, bytes)) return std::nullopt;
    return bytes;
}

TEST(Utf8EscapesTest, WellFormedSequencesDecodeAndOtherBytesBecomeEscapes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring text;
    };
    const Case cases[] = {
        {"ascii and zero", "a\0z"s, std::wstring(L"a\0z", 3)},
        {"two-byte", "caf\xC3\xA9", L"caf\xE9"},
        {"three-byte", "\xE2\x82\xAC", L"\x20AC"},
        {"four-byte becomes a pair", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
        {"highest code point", "\xF4\x8F\xBF\xBF", L"\xDBFF\xDFFF"},
        {"stray continuation",
         "a\x80"
         "b",
         L"a\xDC80"
         L"b"},
        {"ansi byte", "caf\xE9", L"caf\xDCE9"},
        {"lead FF", "\xFF", L"\xDCFF"},
        {"overlong two-byte", "\xC0\xAF", L"\xDCC0\xDCAF"},
        {"overlong three-byte", "\xE0\x9F\xBF", L"\xDCE0\xDC9F\xDCBF"},
        {"encoded surrogate", "\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},
        {"cut at the end", "\xE4\xB8", L"\xDCE4\xDCB8"},
        {"lead before ascii",
         "\xE4"
         "A",
         L"\xDCE4"
         L"A"},
        {"lead before a sequence", "\xE4\xC3\xA9", L"\xDCE4\xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decoded(c.bytes), c.text);
        EXPECT_EQ(Encoded(c.text), c.bytes);
    }
}

// UTF-8 has no form for them; U+FFFD in their place would change the text without a word.
TEST(Utf8EscapesTest, UnpairedSurrogatesThatCarryNoByteDoNotEncode) {
    struct Case {
        const char* name;
        std::wstring text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"high alone", L"a\xD800", std::nullopt},
        {"low below the escapes", L"\xDC7F", std::nullopt},
        {"low above the escapes", L"\xDD00", std::nullopt},
        {"pair in reverse order", L"\xDE00\xD83D", std::nullopt},
        {"high before an escape makes a pair", L"\xD800\xDC80", "\xF0\x90\x82\x80"},
        {"escape before a high", L"\xDCFF\xD800", std::nullopt},
        {"escape alone", L"\xDCFF", "\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encoded(c.text), c.bytes);
    }
}

// Any bytes at all come back: every one- and two-byte sequence, and random longer ones.
TEST(Utf8EscapesTest, EveryByteSequenceRoundTrips) {
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string bytes(1, static_cast<char>(first));
            if (second >= 0) bytes.push_back(static_cast<char>(second));
            ASSERT_EQ(Encoded(Decoded(bytes)), bytes) << first << " " << second;
        }
    }
    std::mt19937 random(7u);
    const std::string likely = "a\x80\xBF\xC2\xDF\xE0\xED\xEF\xF0\xF4\xF5\xFF\xA0\x9F\x90\x8F";
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 9, '\0');
        for (char& byte : bytes) byte = likely[random() % likely.size()];
        ASSERT_EQ(Encoded(Decoded(bytes)), bytes) << round;
    }
}

// Long texts are encoded in blocks: a pair, a three-byte character or an unpaired surrogate at any
// place, a block's end included, encodes as it would alone.
TEST(Utf8EscapesTest, LongTextsEncodeTheSameAtEveryPlace) {
    for (std::size_t before = 4080; before < 4110; ++before) {
        SCOPED_TRACE(before);
        const std::wstring ascii(before, L'a');
        EXPECT_EQ(Encoded(ascii + L"\xD83D\xDE00" + L"z"), std::string(before, 'a') + "\xF0\x9F\x98\x80"
                                                                                      "z");
        EXPECT_EQ(Encoded(ascii + L"\x20AC\x20AC"), std::string(before, 'a') + "\xE2\x82\xAC\xE2\x82\xAC");
        EXPECT_EQ(Encoded(ascii + L"\xD800" + L"z"), std::nullopt);
    }
    std::mt19937 random(11u);
    const std::string likely = "a\r\n\x80\xBF\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";
    for (int round = 0; round < 20; ++round) {
        std::string bytes(20000 + random() % 9000, '\0');
        for (char& byte : bytes) byte = likely[random() % likely.size()];
        ASSERT_EQ(Encoded(Decoded(bytes)), bytes) << round;
    }
}

TEST(Utf8EscapesTest, WellFormedLengthIsZeroWhereNoSequenceBegins) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t at;
        std::size_t length;
    };
    const Case cases[] = {
        {"ascii", "a", 0, 1},
        {"two-byte", "\xC2\x80", 0, 2},
        {"three-byte", "\xE0\xA0\x80", 0, 3},
        {"four-byte", "\xF0\x90\x80\x80", 0, 4},
        {"continuation", "\xC3\xA9", 1, 0},
        {"C1 lead", "\xC1\xBF", 0, 0},
        {"F5 lead", "\xF5\x80\x80\x80", 0, 0},
        {"cut", "x\xF0\x90\x80", 1, 0},
        {"bad third",
         "\xE4\xB8"
         "a",
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WellFormedUtf8Length(c.bytes, c.at), c.length);
    }
}

}  // namespace
}  // namespace linemender
