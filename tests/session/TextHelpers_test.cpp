// The UTF-8 conversions for text that leaves or enters through a console, a command line or JSON.
#include "session/TextHelpers.h"

#include <string>

#include "support/HostFixture.h"

namespace linemender::testing {
namespace {

using namespace std::string_literals;

class TextHelpersTest : public HostTest {};

TEST_F(TextHelpersTest, Utf8ConversionsCarryEveryCharacterAndReplaceWhatIsNone) {
    struct Case {
        const char* name;
        std::wstring text;
        std::string bytes;
        bool roundTrip;  // the bytes give the text back
    };
    // The surrogates are written as separate units so that the text is UTF-16 whatever the width
    // of wchar_t. The s suffix keeps the zero inside the text, where a plain literal would end at
    // it. The lone surrogate cannot round-trip, since its replacement decodes to U+FFFD.
    const Case cases[] = {
        {"Empty", L"", "", true},
        {"Ascii", L"port=80\r\n", "port=80\r\n", true},
        {"TwoAndThreeBytes", L"caf\u00e9 \u20ac", "caf\xC3\xA9 \xE2\x82\xAC", true},
        {"PairIsOneCharacter", std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00)}, "a\xF0\x9F\x98\x80", true},
        {"ZeroIsCarried", L"a\0b"s, "a\0b"s, true},
        {"LoneSurrogateBecomesReplacement", std::wstring{L'a', wchar_t(0xDC80), L'!'}, "a\xEF\xBF\xBD!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToUtf8(c.text), c.bytes);
        if (c.roundTrip) {
            EXPECT_EQ(FromUtf8(c.bytes), c.text);
        }
    }
}

TEST_F(TextHelpersTest, BytesThatBeginNoSequenceBecomeReplacement) {
    EXPECT_EQ(FromUtf8("a\xFF!"), (std::wstring{L'a', wchar_t(0xFFFD), L'!'}));
    // C3 opens a two-byte sequence that the end of the text cuts off; it becomes one replacement
    // and is not dropped.
    EXPECT_EQ(FromUtf8("caf\xC3"), (std::wstring{L'c', L'a', L'f', wchar_t(0xFFFD)}));
}

TEST_F(TextHelpersTest, RefusedUtf8ConversionGivesEmptyText) {
    // Each failure is set up just before the call it should hit. The caller gets empty text, the
    // same answer as for empty input.
    standin::FailNthCall("WideCharToMultiByte");
    EXPECT_EQ(ToUtf8(L"port=80"), "");
    standin::FailNthCall("MultiByteToWideChar");
    EXPECT_EQ(FromUtf8("port=80"), L"");
}

}  // namespace
}  // namespace linemender::testing
