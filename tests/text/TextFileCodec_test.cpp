/*
 * Puts raw bytes into one file, runs them through the text codec and compares the encoding, the
 * text and the bytes written back. The usual path is WriteBytes, ReadFileText into a TargetFile,
 * then WriteFileText with the same record, so the encoding and undecoded tail found by the read
 * steer the write. Other tests fill the record by hand and go through PrepareText and
 * WritePreparedTextTo, which separates refusing a text from touching the file. The failure tests
 * arm faults in the host calls through standin, and those faults and the call counters are state
 * that a loop of cases shares. Most tests are tables whose cases reuse one path, so a case sets
 * the file up again where old content matters.
 */
#include "text/TextFileCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/CodePages.h"
#include "platform/FileSystem.h"
#include "support/CodecFiles.h"
#include "support/HostFixture.h"
#include "text/Utf8Escapes.h"

namespace linemender {
namespace {

using namespace std::string_literals;
using testing::OpenFile;
using testing::ReadFileText;
using testing::WriteFileText;

constexpr wchar_t kPath[] = L"C:\\data\\file.txt";

// Holds what the tests share: the folder for kPath and two ways to start from it, a bare record
// for the codec or only the encoding found in some bytes.
class TextFileCodecTest : public testing::HostTest {
protected:
    // The base is set up first, and the folder of kPath is made before the test body runs, since
    // every test puts its file there.
    void SetUp() override {
        HostTest::SetUp();
        MakeFolder(L"C:\\data");
    }

    // With the default NotSet the record is ready for a read, which fills in the encoding. Tests
    // that only write pass the encoding themselves, because a record still at NotSet is refused by
    // the write.
    TargetFile Target(TextEncoding encoding = TextEncoding::NotSet) {
        TargetFile file(kPath, false);
        file.Encoding = encoding;
        return file;
    }

    // The encoding the codec finds in a file of these bytes; TextEncoding::Undetermined when unread.
    TextEncoding EncodingOf(const std::string& bytes) {
        WriteBytes(kPath, bytes);
        TargetFile file = Target();
        std::wstring text;
        // The result is dropped and only the recorded encoding is returned. A read that finds an
        // encoding but then fails to decode would therefore look like a success here; the failure
        // tests check the result itself.
        ReadFileText(file, text);
        return file.Encoding;
    }
};

// ---- Telling the encoding

// A file without a mark is UTF-8 only when every sequence is well-formed and at least one byte is
// not ASCII, wherever it stands; a zero byte or a sequence cut short makes it ANSI.
TEST_F(TextFileCodecTest, UnmarkedFileIsUtf8ByItsSequences) {
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding expected;
    };
    // A thousand ASCII bytes move the deciding byte far from the start, so a verdict based on the
    // first few hundred bytes alone would fail these cases.
    const std::string ascii(1000, '#');
    // Bytes containing a zero carry the s suffix, because a plain literal would end at the zero
    // and "ab\0cd" would arrive as "ab". Literals are split before a letter such as A because a
    // hex escape takes every hex digit that follows. The malformed forms sit at the limits of
    // UTF-8: E0 80 AF would decode to U+002F in too many bytes, ED A0 80 to U+D800 and F4 90 80 80
    // to U+110000, while F4 8F BF BF is U+10FFFF and still valid.
    const Case cases[] = {
        {"empty", "", TextEncoding::Ansi},
        {"ascii", "port=80\r\n", TextEncoding::Ansi},
        {"long ascii", ascii, TextEncoding::Ansi},
        {"two-byte", "caf\xC3\xA9", TextEncoding::Utf8},
        {"two-byte after a long ascii start", ascii + "caf\xC3\xA9", TextEncoding::Utf8},
        {"three-byte", "\xE4\xB8\xAD", TextEncoding::Utf8},
        {"four-byte", "a\xF0\x9F\x98\x80z", TextEncoding::Utf8},
        {"four-byte highest", "\xF4\x8F\xBF\xBF", TextEncoding::Utf8},
        {"overlong two-byte", "\xC0\x80", TextEncoding::Ansi},
        {"overlong three-byte", "\xE0\x80\xAF", TextEncoding::Ansi},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", TextEncoding::Ansi},
        {"encoded surrogate", "\xED\xA0\x80", TextEncoding::Ansi},
        {"past U+10FFFF", "\xF4\x90\x80\x80", TextEncoding::Ansi},
        {"cut two-byte", "abc\xC3", TextEncoding::Ansi},
        {"cut three-byte after two", "abc\xE4\xB8", TextEncoding::Ansi},
        {"cut four-byte after three", "abc\xF0\x9F\x98", TextEncoding::Ansi},
        {"invalid byte after a long valid start", "\xC3\xA9" + ascii + "\xFF", TextEncoding::Ansi},
        {"zero byte", "ab\0cd"s, TextEncoding::Ansi},
        {"zero byte after a long ascii start", ascii + "\0"s, TextEncoding::Ansi},
        {"zero after utf8", "\xC3\xA9\0"s, TextEncoding::Ansi},
        {"stray continuation", "abc\x80", TextEncoding::Ansi},
        {"two-byte without continuation",
         "\xC3"
         "A",
         TextEncoding::Ansi},
        {"three-byte bad third",
         "\xE4\xB8"
         "A",
         TextEncoding::Ansi},
        {"four-byte bad fourth",
         "\xF0\x9F\x98"
         "A",
         TextEncoding::Ansi},
        {"lead above F4", "\xF5\x80\x80\x80", TextEncoding::Ansi},
        {"lead FF", "\xFF", TextEncoding::Ansi},
    };
    for (const Case& c : cases) {
        // All cases share the same check line, so the trace is what names the failing case in the
        // report.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodingOf(c.bytes), c.expected);
    }
}

// Marks and the UTF-16 tests look at the file's start; UTF-8 is told by the whole file.
TEST_F(TextFileCodecTest, EveryFileHasTheEncodingItsBytesTell) {
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding expected;
    };
    // Places a sequence across byte 256. After 255 letters C3 is byte 256 and A9 byte 257; with
    // 254 letters E4 B8 are bytes 255 and 256; with 253 letters F0 9F 98 end at byte 256. A
    // sequence cut there is not a malformed one, so all three must still be UTF-8.
    const std::string ascii255(255, 'a');
    // FF FE 00 00 counts as the UTF-16 mark followed by one zero character. A mark needs all its
    // bytes: EF BB alone is a cut sequence and so ANSI. Unmarked UTF-16 is recognised from
    // ordinary text with its zeros on one side, whereas the short text starting with U+4E2D is
    // not, and its zero bytes rule out UTF-8 as well.
    const Case cases[] = {
        {"empty file", "", TextEncoding::Ansi},
        {"plain ascii", "key=value\r\n", TextEncoding::Ansi},
        {"ansi high byte", "caf\xE9 x", TextEncoding::Ansi},
        {"ansi high byte last", "caf\xE9", TextEncoding::Ansi},
        {"utf-8 mark", "\xEF\xBB\xBFkey", TextEncoding::Utf8Bom},
        {"utf-8 mark cut short", "\xEF\xBB", TextEncoding::Ansi},
        {"utf-8 without mark", "caf\xC3\xA9", TextEncoding::Utf8},
        {"utf-16 le mark", "\xFF\xFEk\0"s, TextEncoding::Utf16LeBom},
        {"FF FE 00 00", "\xFF\xFE\0\0"s, TextEncoding::Utf16LeBom},
        {"utf-16 be mark", "\xFE\xFF\0k"s, TextEncoding::Utf16BeBom},
        {"unmarked utf-16 le text", "k\0e\0y\0=\0v\0a\0l\0u\0e\0\r\0\n\0"s, TextEncoding::Utf16Le},
        {"unmarked utf-16 be text", "\0k\0e\0y\0=\0v\0a\0l\0u\0e\0\r\0\n"s, TextEncoding::Utf16Be},
        {"unmarked utf-16 starting U+4E2D", "\x2D\x4E=\0v\0"s, TextEncoding::Ansi},
        {"sample ends in first of two", ascii255 + "\xC3\xA9", TextEncoding::Utf8},
        {"sample ends in second of three", ascii255.substr(1) + "\xE4\xB8\xAD", TextEncoding::Utf8},
        {"sample ends in third of four", ascii255.substr(2) + "\xF0\x9F\x98\x80", TextEncoding::Utf8},
        {"first non-ascii byte past the sample", std::string(300, '#') + "\ncaf\xC3\xA9\nname=old\n",
         TextEncoding::Utf8},
        {"invalid byte past the sample", "caf\xC3\xA9" + std::string(300, 'a') + "\xFF", TextEncoding::Ansi},
        {"zero byte past the sample", "caf\xC3\xA9" + std::string(300, 'a') + "\0"s, TextEncoding::Ansi},
        {"overlong form", "\xC0\xAF", TextEncoding::Ansi},
        {"cut sequence at the end", "caf\xC3\xA9 \xE4\xB8", TextEncoding::Ansi},
        {"stray continuation",
         "ab\x80"
         "cd",
         TextEncoding::Ansi},
        {"zero byte", "ab\0cd"s, TextEncoding::Ansi},
        {"lead byte F8",
         "ab\xF8"
         "cd",
         TextEncoding::Ansi},
        {"four-byte sequence", "smile \xF0\x9F\x98\x80 ok", TextEncoding::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodingOf(c.bytes), c.expected);
    }
    // Checked after the loop, so a handle left open by any one of the reads shows up here.
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

// ---- Round trips

TEST_F(TextFileCodecTest, EveryEncodingReadsAndWritesBackByteForByte) {
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        std::wstring text;
    };
    const Case cases[] = {
        {"empty", "", TextEncoding::Ansi, L""},
        {"ansi ascii", "port=80\r\n", TextEncoding::Ansi, L"port=80\r\n"},
        {"ansi high bytes", "caf\xE9 \x80", TextEncoding::Ansi, L"caf\u00E9 \u20AC"},
        {"utf-8 mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         TextEncoding::Utf8Bom, L"caf\u00E9"},
        {"utf-8 mark only", "\xEF\xBB\xBF", TextEncoding::Utf8Bom, L""},
        {"utf-8 two marks keeps the second", "\xEF\xBB\xBF\xEF\xBB\xBFx", TextEncoding::Utf8Bom, L"\uFEFFx"},
        {"utf-8", "caf\xC3\xA9 \xE4\xB8\xAD", TextEncoding::Utf8, L"caf\u00E9 \u4E2D"},
        {"utf-8 four-byte", "a\xF0\x9F\x98\x80", TextEncoding::Utf8, L"a\xD83D\xDE00"},
        {"utf-16 le mark", "\xFF\xFEh\0\x2D\x4E"s, TextEncoding::Utf16LeBom, L"h\u4E2D"},
        {"utf-16 le mark only", "\xFF\xFE", TextEncoding::Utf16LeBom, L""},
        {"utf-16 le", "k\0e\0y\0=\0v\0a\0l\0u\0e\0\r\0\n\0"s, TextEncoding::Utf16Le, L"key=value\r\n"},
        {"utf-16 be mark", "\xFE\xFF\0h\x4E\x2D"s, TextEncoding::Utf16BeBom, L"h\u4E2D"},
        {"utf-16 be", "\0k\0e\0y\0=\0v\0a\0l\0u\0e\0\r\0\n"s, TextEncoding::Utf16Be, L"key=value\r\n"},
        {"utf-16 le unpaired surrogate", "\xFF\xFE\x00\xD8x\0"s, TextEncoding::Utf16LeBom, L"\xD800x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, c.bytes);
        // A fresh record for each case, so that no encoding or tail from the previous file leaks
        // into this read.
        TargetFile file = Target();
        std::wstring text;
        // Filled beforehand so that the read has to replace it: for the empty file the result must
        // be "" and not this word.
        std::string onePiece = "stale";
        ASSERT_TRUE(ReadFileText(file, text, &onePiece));
        EXPECT_EQ(file.Encoding, c.encoding);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(onePiece, c.bytes);  // what the driver backs the file up from
        // The same record goes back in, since it alone tells the write which mark and encoding the
        // bytes had; the text does not contain the mark.
        ASSERT_TRUE(WriteFileText(file, text));
        EXPECT_EQ(ReadBytes(kPath), c.bytes);
    }
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

// A file longer than a piece is decoded as its pieces come: the text and the encoding are those
// of the whole file, whatever a piece's end cuts, and the file writes back byte for byte.
TEST_F(TextFileCodecTest, FileOfSeveralPiecesReadsAsTheWholeFile) {
    // Lengths are built from the codec's own piece size, so the cuts stay where the cases need
    // them if that constant changes.
    const std::size_t piece = kFilePieceBytes;
    const auto ascii = [](std::size_t count) { return std::string(count, 'a'); };
    // Yields two bytes a unit, cycling through the eleven characters of the text: two units give k
    // 00 e 00. Hence utf16le(piece) is two pieces long, and one more byte makes the length odd.
    const auto utf16le = [](std::size_t units) {
        std::string bytes;
        for (std::size_t i = 0; i < units; ++i) bytes += "key=value\r\n"[i % 11] + "\0"s;
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
    };
    // The cuts are exact. After piece - 1 letters, E2 ends the first piece and 82 AC open the
    // second; after piece - 2 letters, F0 9F and 98 80 are parted. In the marked case 3 + (piece -
    // 5) bytes come first, so E2 82 end a piece as if a sequence had begun, and only FF in the
    // next piece shows that it had not. An odd length makes unmarked UTF-16 ANSI, but a mark
    // outweighs it.
    const Case cases[] = {
        {"utf-8 seen first in the last piece", ascii(2 * piece) + "caf\xC3\xA9", TextEncoding::Utf8},
        {"three-byte sequence cut by a piece", ascii(piece - 1) + "\xE2\x82\xAC" + ascii(10), TextEncoding::Utf8},
        {"four-byte sequence cut by a piece", ascii(piece - 2) + "\xF0\x9F\x98\x80x", TextEncoding::Utf8},
        {"stray byte in the last piece", "caf\xC3\xA9" + ascii(2 * piece) + "\xE9", TextEncoding::Ansi},
        {"sequence cut by the end of the file", "\xC3\xA9" + ascii(piece) + "\xE2\x82", TextEncoding::Ansi},
        {"all ascii with a zero byte", ascii(piece + 5) + "\0z"s, TextEncoding::Ansi},
        {"utf-8 with a zero byte", "\xC3\xA9" + ascii(piece) + "\0"s, TextEncoding::Ansi},
        {"marked utf-8 with stray bytes at a cut", "\xEF\xBB\xBF" + ascii(piece - 5) + "\xE2\x82\xFF" + ascii(9),
         TextEncoding::Utf8Bom},
        {"utf-16 le without mark, odd", utf16le(piece) + "!", TextEncoding::Ansi},
        {"utf-16 le without mark", utf16le(piece) + "\xE9\0"s, TextEncoding::Utf16Le},
        {"utf-16 le with mark, odd", "\xFF\xFE" + utf16le(piece) + "!", TextEncoding::Utf16LeBom},
        {"utf-16 be with mark", "\xFE\xFF" + std::string(2 * piece, 'e'), TextEncoding::Utf16BeBom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, c.bytes);
        TargetFile file = Target();
        std::wstring text;
        std::string onePiece = "stale";
        ASSERT_TRUE(ReadFileText(file, text, &onePiece));
        EXPECT_EQ(file.Encoding, c.encoding);
        EXPECT_TRUE(onePiece.empty());  // a longer file's bytes are released as they become text
        // The expected text is decoded from all the bytes in one go, by a route chosen from the
        // case's encoding, so that any trace of the cutting into pieces shows as a difference.
        std::wstring expected;
        if (c.encoding == TextEncoding::Ansi) {
            ASSERT_TRUE(DecodeCodePage(CP_ACP, c.bytes, expected));
        } else if (c.encoding == TextEncoding::Utf8 || c.encoding == TextEncoding::Utf8Bom) {
            // For a marked file the three bytes EF BB BF are skipped. Bytes that do not decode are
            // turned into escape units here as in the codec, so E2 82 FF can be compared too.
            DecodeUtf8Escaped(std::string_view(c.bytes).substr(c.encoding == TextEncoding::Utf8Bom ? 3 : 0), expected);
        } else {
            const bool big = c.encoding == TextEncoding::Utf16BeBom;
            // Starts at 2 to pass over the mark, or at 0 when there is none. The condition i + 1 <
            // size leaves out an odd last byte: in FF FE 6B 00 21 the unit at 2 is taken, and at 4
            // the loop ends, because the byte 21 belongs to the record's tail and not to the text.
            for (std::size_t i = c.encoding == TextEncoding::Utf16Le ? 0 : 2; i + 1 < c.bytes.size(); i += 2) {
                // Going through unsigned char keeps a byte such as E9 at 233; as a signed char it
                // would be negative and spoil the other half of the unit.
                const auto first = static_cast<unsigned char>(c.bytes[i]);
                const auto second = static_cast<unsigned char>(c.bytes[i + 1]);
                // With the high byte first, 4E 2D gives 0x4E00 | 0x2D = U+4E2D; with the low byte
                // first, E9 00 gives U+00E9.
                expected.push_back(static_cast<wchar_t>(big ? (first << 8) | second : first | (second << 8)));
            }
        }
        // Comparing inside EXPECT_TRUE makes a failure print the two lengths instead of two texts
        // several pieces long.
        EXPECT_TRUE(text == expected) << text.size() << " units against " << expected.size();
        ASSERT_TRUE(WriteFileText(file, text));
        EXPECT_TRUE(ReadBytes(kPath) == c.bytes);
    }
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

// Covers the 256 byte values in one file, including those the code page has no printable character
// for. The run contains a zero byte and stray continuation bytes, so the file cannot pass for
// UTF-8.
TEST_F(TextFileCodecTest, EveryByteValueRoundTripsAsAnsi) {
    std::string bytes = "ANSI: ";
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    WriteBytes(kPath, bytes);
    TargetFile file = Target();
    std::wstring text;
    ASSERT_TRUE(ReadFileText(file, text));
    EXPECT_EQ(file.Encoding, TextEncoding::Ansi);
    // Must hold before the indexing below: one byte is one unit here, and with a shorter text the
    // indexes would run past its end.
    ASSERT_EQ(text.size(), bytes.size());
    EXPECT_EQ(text[6], L'\0');
    // The prefix "ANSI: " is six bytes long, so byte value v sits at index 6 + v; value 0x80 is at
    // index 134 and reads as the euro sign.
    EXPECT_EQ(text[6 + 0x80], L'\u20AC');
    EXPECT_EQ(text[6 + 0xFF], L'\u00FF');
    ASSERT_TRUE(WriteFileText(file, text));
    EXPECT_EQ(ReadBytes(kPath), bytes);
}

// A file without a mark that is not valid UTF-8 is ANSI, whose round trip is exact.
TEST_F(TextFileCodecTest, UnmarkedBytesThatAreNotUtf8AreReadAsAnsiAndWrittenBackUnchanged) {
    const std::string start(300, 'a');
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Several cases open with valid UTF-8 and put the bad byte more than 300 bytes in, so the file
    // looks like UTF-8 until late. Once it is ANSI, the sequences that were valid are read byte by
    // byte too.
    const Case cases[] = {
        {"invalid utf-8 byte past the sample", "caf\xC3\xA9" + start + "\xFF"},
        {"overlong form past the sample", "caf\xC3\xA9" + start + "\xC0\xAF"},
        {"stray continuation past the sample", "\xE4\xB8\xAD" + start + "\x80"},
        {"cut sequence at the end", "caf\xC3\xA9 \xE4\xB8"},
        {"overlong form in the sample", "\xC0\xAF"},
        {"surrogate encoded as utf-8", "\xED\xA0\x80"},
        // The UTF-16 statistics take it, but no unit holds its last byte.
        {"unmarked utf-16 le of odd length", "k\0e\0y\0=\0v\0a\0l\0u\0e\0\r\0\n\0!"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, c.bytes);
        TargetFile file = Target();
        std::wstring text;
        ASSERT_TRUE(ReadFileText(file, text));
        EXPECT_EQ(file.Encoding, TextEncoding::Ansi);
        // ANSI gives one unit a byte: C0 AF becomes two units, and the odd UTF-16 case of 22 + 1
        // bytes becomes 23.
        EXPECT_EQ(text.size(), c.bytes.size());
        // The tail belongs to marked UTF-16 only. In the odd unmarked case the final "!" is
        // already in the text, and a tail as well would write it twice.
        EXPECT_TRUE(file.UndecodedTail.empty());
        ASSERT_TRUE(WriteFileText(file, text));
        EXPECT_EQ(ReadBytes(kPath), c.bytes);
    }
}

// Bytes of a marked file that do not decode are carried through the text (UTF-8) or kept aside
// (an odd last byte of UTF-16); the file keeps its mark and encoding and every byte comes back.
TEST_F(TextFileCodecTest, MarkedFileKeepsItsEncodingAndTheBytesThatDoNotDecode) {
    const std::string start(300, 'a');
    const std::wstring wideStart(300, L'a');
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        std::wstring text;
        std::string tail;
    };
    // In UTF-8 a byte NN that does not decode becomes the unit DCNN, so FF reads as U+DCFF and
    // turns back into FF on writing. Each bad byte is escaped on its own and decoding resumes at
    // the next: E4 C3 A9 gives DCE4 and then U+00E9. An odd last byte of UTF-16 goes into the
    // tail, so FF FE 41 has an empty text and the tail "A".
    const Case cases[] = {
        {"utf-8 stray byte",
         "\xEF\xBB\xBF"
         "a=1\n\xFF\n",
         TextEncoding::Utf8Bom, L"a=1\n\xDCFF\n", ""},
        {"utf-8 invalid bytes past the sample", "\xEF\xBB\xBF" + start + "\xE9t\xE9", TextEncoding::Utf8Bom,
         wideStart + L"\xDCE9t\xDCE9", ""},
        {"utf-8 overlong form", "\xEF\xBB\xBF\xC0\xAF", TextEncoding::Utf8Bom, L"\xDCC0\xDCAF", ""},
        {"utf-8 encoded surrogate", "\xEF\xBB\xBF\xED\xA0\x80", TextEncoding::Utf8Bom, L"\xDCED\xDCA0\xDC80", ""},
        {"utf-8 cut sequence at the end", "\xEF\xBB\xBF\xC3\xA9\xE4\xB8", TextEncoding::Utf8Bom, L"\xE9\xDCE4\xDCB8",
         ""},
        {"utf-8 lead before a valid sequence", "\xEF\xBB\xBF\xE4\xC3\xA9", TextEncoding::Utf8Bom, L"\xDCE4\xE9", ""},
        {"utf-16 le odd last byte", "\xFF\xFEk\0e\0y"s, TextEncoding::Utf16LeBom, L"ke", "y"},
        {"utf-16 be odd last byte", "\xFE\xFF\0k\0e\0"s, TextEncoding::Utf16BeBom, L"ke", "\0"s},
        {"utf-16 le mark and one byte", "\xFF\xFE\x41"s, TextEncoding::Utf16LeBom, L"", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, c.bytes);
        TargetFile file = Target();
        std::wstring text;
        ASSERT_TRUE(ReadFileText(file, text));
        EXPECT_EQ(file.Encoding, c.encoding);
        EXPECT_EQ(text, c.text);
        // The tail is kept apart from the text, so an edit of the text can neither see nor lose
        // it; the write below puts it back at the end.
        EXPECT_EQ(file.UndecodedTail, c.tail);
        ASSERT_TRUE(WriteFileText(file, text));
        EXPECT_EQ(ReadBytes(kPath), c.bytes);
    }
}

// Here the text changes between read and write, while the encoding, the mark and the tail still
// come from the record of the read.
TEST_F(TextFileCodecTest, NewTextInAMarkedFileWithStrayBytesIsWrittenInTheFilesEncoding) {
    struct Case {
        const char* name;
        std::string before;
        std::wstring text;  // the text a rule made of what was read
        std::string after;
    };
    // An escaped byte lasts only as long as its unit stays in the text. The first case replaces
    // the whole text and FF is gone; the second keeps U+DCFF and FF is written again. The UTF-16
    // tail is independent of the text: k and U+00E9 are written as 6B 00 E9 00, and the kept byte
    // y follows them.
    const Case cases[] = {
        {"utf-8 content replaced",
         "\xEF\xBB\xBF"
         "a=1\n\xFF\n",
         L"caf\xE9=1\n",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9=1\n"},
        {"utf-8 text inserted beside a stray byte",
         "\xEF\xBB\xBF"
         "a=1\n\xFF\n",
         L"a=M\xFCller\n\xDCFF\n",
         "\xEF\xBB\xBF"
         "a=M\xC3\xBCller\n\xFF\n"},
        {"utf-16 le text appended before the odd byte", "\xFF\xFEk\0y"s, L"k\xE9", "\xFF\xFEk\0\xE9\0y"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, c.before);
        TargetFile file = Target();
        std::wstring text;
        ASSERT_TRUE(ReadFileText(file, text));
        ASSERT_TRUE(WriteFileText(file, c.text));
        EXPECT_EQ(ReadBytes(kPath), c.after);
    }
}

// ---- Writing

TEST_F(TextFileCodecTest, ZeroCharactersAreWrittenWholeInEveryEncoding) {
    // The length is passed because the constructor without it stops at the first zero and would
    // leave just "a".
    const std::wstring text(L"a\0b", 3);
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::string bytes;
    };
    const Case cases[] = {
        {"ansi", TextEncoding::Ansi, "a\0b"s},
        {"utf-8 mark", TextEncoding::Utf8Bom,
         "\xEF\xBB\xBF"
         "a\0b"s},
        {"utf-8", TextEncoding::Utf8, "a\0b"s},
        {"utf-16 le mark", TextEncoding::Utf16LeBom,
         "\xFF\xFE"
         "a\0\0\0b\0"s},
        {"utf-16 le", TextEncoding::Utf16Le, "a\0\0\0b\0"s},
        {"utf-16 be mark", TextEncoding::Utf16BeBom, "\xFE\xFF\0a\0\0\0b"s},
        {"utf-16 be", TextEncoding::Utf16Be, "\0a\0\0\0b"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No read comes first: the record with its encoding filled in by hand is enough for the
        // write.
        ASSERT_TRUE(WriteFileText(Target(c.encoding), text));
        EXPECT_EQ(ReadBytes(kPath), c.bytes);
    }
}

// An empty text must still replace what was there. With a marked encoding the mark remains, so the
// next read finds the same encoding; without one the file ends up at zero length.
TEST_F(TextFileCodecTest, EmptyTextWritesTheMarkAlone) {
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::string bytes;
    };
    const Case cases[] = {
        {"utf-8 mark", TextEncoding::Utf8Bom, "\xEF\xBB\xBF"},
        {"utf-16 le mark", TextEncoding::Utf16LeBom, "\xFF\xFE"},
        {"utf-16 be mark", TextEncoding::Utf16BeBom, "\xFE\xFF"},
        {"ansi", TextEncoding::Ansi, ""},
        {"utf-8", TextEncoding::Utf8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, "old content");
        ASSERT_TRUE(WriteFileText(Target(c.encoding), L""));
        EXPECT_EQ(ReadBytes(kPath), c.bytes);
    }
}

// A default character would stand in for it without a word: the text fails as it is prepared,
// before the file is touched.
TEST_F(TextFileCodecTest, AnsiTextTheCodePageCannotHoldIsNotWritten) {
    struct Case {
        const char* name;
        std::wstring text;
        bool written;
        std::string bytes;
    };
    // U+20AC goes to 80 and U+0081 to 81, both exact. A "?" in the text itself must pass, so
    // finding that character in the result is no proof of a substitution. U+DCFF stands for the
    // byte FF only in UTF-8 and is refused here.
    const Case cases[] = {
        {"code page characters", L"caf\xE9 \x20AC \x81", true, "caf\xE9 \x80 \x81"},
        {"the default character itself", L"x?y", true, "x?y"},
        {"cjk", L"x\u4E2Dy", false, "keep me"},
        {"a letter best fit would turn into a", L"M\x101ller", false, "keep me"},
        {"four-byte character", L"a\xD83D\xDE00", false, "keep me"},
        {"unpaired surrogate", L"a\xDCFF", false, "keep me"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, "keep me");
        PreparedText prepared;
        // Preparing alone must give the same answer as the whole write, since callers that only
        // prepare rely on it to learn that a text will be refused.
        EXPECT_EQ(PrepareText(Target(TextEncoding::Ansi), c.text, prepared), c.written);
        EXPECT_EQ(WriteFileText(Target(TextEncoding::Ansi), c.text), c.written);
        EXPECT_EQ(ReadBytes(kPath), c.bytes);
    }
}

// There the code page takes neither WC_NO_BEST_FIT_CHARS nor a default-character answer.
TEST_F(TextFileCodecTest, AnsiTextOnASystemWhoseCodePageIsUtf8IsWrittenAsUtf8) {
    // Set before the file is read, so both directions of the conversion run under this code page.
    standin::SetAnsiCodePage(CP_UTF8);
    WriteBytes(kPath, "name=old\n");
    TargetFile file = Target();
    std::wstring text;
    ASSERT_TRUE(ReadFileText(file, text));
    // The file is all ASCII, so it counts as ANSI and not as UTF-8. The bytes C3 BC written below
    // thus come from the code page and not from the recorded encoding.
    ASSERT_EQ(file.Encoding, TextEncoding::Ansi);
    ASSERT_TRUE(WriteFileText(file, L"name=M\xFCller\n"));
    EXPECT_EQ(ReadBytes(kPath), "name=M\xC3\xBCller\n");
    // A lone high surrogate has no UTF-8 form, so the conversion is refused and the bytes of the
    // previous write stay.
    EXPECT_FALSE(WriteFileText(file, L"name=\xD800\n"));
    EXPECT_EQ(ReadBytes(kPath), "name=M\xC3\xBCller\n");
}

// The driver writes new content over the old from the start and cuts what is left after it.
TEST_F(TextFileCodecTest, WriteTellsHowManyBytesWentSoTheRestCanBeCut) {
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::wstring text;
        std::string tail;
        std::string bytes;
    };
    // The count covers mark, text and tail: 3 + 3 = 6 bytes for the first case and 2 + 2 + 1 = 5
    // for the second. An empty text without a mark counts 0.
    const Case cases[] = {
        {"utf-8 with mark", TextEncoding::Utf8Bom, L"new", "", "\xEF\xBB\xBFnew"},
        {"utf-16 le with mark and a kept odd byte", TextEncoding::Utf16LeBom, L"k", "y", "\xFF\xFEk\0y"s},
        {"ansi converted", TextEncoding::Ansi, L"caf\xE9", "", "caf\xE9"},
        {"empty without mark", TextEncoding::Utf8, L"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, "a much longer old content than any of the new ones");
        TargetFile file = Target(c.encoding);
        file.UndecodedTail = c.tail;
        PreparedText prepared;
        ASSERT_TRUE(PrepareText(file, c.text, prepared));
        // OPEN_EXISTING leaves the old content in place, so whatever the new bytes do not cover is
        // still there after the write. CREATE_ALWAYS would empty the file and hide a missing cut.
        FileHandle handle = OpenFile(kPath, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        std::uint64_t written = 0;
        ASSERT_TRUE(WritePreparedTextTo(handle, prepared, &written));
        EXPECT_EQ(written, c.bytes.size());
        // Cuts at the position where the write ended, so it has to follow the write directly on
        // the same handle. For the empty text that position is the start, and the file becomes
        // empty.
        ASSERT_TRUE(handle.TruncateHere());
        handle.Close();
        EXPECT_EQ(ReadBytes(kPath), c.bytes);
    }
}

TEST_F(TextFileCodecTest, WriteWithEncodingOutsideOneToSevenLeavesFileUntouched) {
    // Codes that name no encoding, three of them beyond the enum: none may empty the file.
    for (const TextEncoding encoding :
         {TextEncoding::Undetermined, TextEncoding::NotSet, TextEncoding{8}, TextEncoding{9}, TextEncoding{-1}}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        WriteBytes(kPath, "keep me");
        PreparedText prepared;
        // NotSet is what a record holds before any read, so this also keeps a file that was not
        // read from being overwritten.
        EXPECT_FALSE(PrepareText(Target(encoding), L"other", prepared));
        EXPECT_FALSE(WriteFileText(Target(encoding), L"other"));
        EXPECT_EQ(ReadBytes(kPath), "keep me");
    }
}

// ---- Failures

// An undetermined encoding never reaches a write: the record a failed read leaves prepares nothing.
TEST_F(TextFileCodecTest, FileThatCouldNotBeReadIsNeverWritten) {
    WriteBytes(kPath, "caf\xC3\xA9");
    TargetFile file = Target();
    std::wstring text = L"unchanged";
    // The fault is armed after the file has its bytes and strikes the codec's first read.
    standin::FailNthCall("ReadFile");
    EXPECT_FALSE(ReadFileText(file, text));
    EXPECT_EQ(file.Encoding, TextEncoding::Undetermined);
    // The caller's text is replaced only by a complete read; a failure leaves it as it was.
    EXPECT_EQ(text, L"unchanged");
    PreparedText prepared;
    EXPECT_FALSE(PrepareText(file, text, prepared));
    EXPECT_FALSE(WriteFileText(file, text));
    EXPECT_EQ(ReadBytes(kPath), "caf\xC3\xA9");
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

// A file that cannot be read whole has no encoding; one read whose decoding fails keeps the one found.
TEST_F(TextFileCodecTest, ReadFailuresAnswerFalseAndTellTheEncodingFound) {
    struct Case {
        const char* name;
        std::string function;
        int nth;
        std::string bytes;
        TextEncoding encoding;
    };
    // The second case has 3 + kFilePieceBytes bytes, so the mark has already been seen when the
    // second read fails, and the encoding is still Undetermined. WideCharToMultiByte is called
    // during a read because ANSI text is converted back and compared with the bytes. The odd
    // UTF-16 case goes through that check although none of its bytes is above 7F.
    const Case cases[] = {
        {"read", "ReadFile", 1,
         "\xEF\xBB\xBF"
         "abc",
         TextEncoding::Undetermined},
        {"read of a later piece", "ReadFile", 2, "\xEF\xBB\xBF" + std::string(kFilePieceBytes, 'a'),
         TextEncoding::Undetermined},
        {"refused ansi conversion", "MultiByteToWideChar", 1, "caf\xE9 x", TextEncoding::Ansi},
        // Text that cannot be shown to give back its ANSI bytes is not read: a write would change them.
        {"refused ansi round trip", "WideCharToMultiByte", 1, "caf\xE9 x", TextEncoding::Ansi},
        {"refused ansi round trip of odd utf-16", "WideCharToMultiByte", 1, "k\0e\0y\0=\0v\0a\0l\0u\0e\0!"s,
         TextEncoding::Ansi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, c.bytes);
        // Clears what the previous case armed, so that a fault which did not strike there cannot
        // strike here.
        standin::ClearFaults();
        standin::FailNthCall(c.function, c.nth);
        TargetFile file = Target();
        std::wstring text = L"unchanged";
        EXPECT_FALSE(ReadFileText(file, text));
        EXPECT_EQ(file.Encoding, c.encoding);
        EXPECT_EQ(text, L"unchanged");
        EXPECT_EQ(standin::OpenFileHandleCount(), 0);
    }
}

// Detection and decoding see the same bytes, of one read for a small file: the file cannot change
// between them. The size is the one its open told; the codec asks for nothing else.
TEST_F(TextFileCodecTest, ReadTakesTheSizeItIsToldAndReadsASmallFileInOneCall) {
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        std::size_t units;
    };
    // The last case is 5002 bytes but 5001 units, as C3 A9 is one character. Its encoding is known
    // only at the very end, and still one read must do for both finding it and decoding.
    const Case cases[] = {
        {"marked", "\xEF\xBB\xBF" + std::string(5000, 'x'), TextEncoding::Utf8Bom, 5000},
        {"ascii", std::string(5000, 'x'), TextEncoding::Ansi, 5000},
        {"utf-8 told by its last bytes", std::string(5000, 'a') + "\xC3\xA9", TextEncoding::Utf8, 5001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, c.bytes);
        FileHandle handle = OpenFile(kPath, GENERIC_READ, OPEN_EXISTING);
        TargetFile file = Target();
        std::wstring text;
        // The counters are taken after the test's own open, so the differences below belong to
        // ReadTextFrom alone.
        const int opensBefore = standin::CallCount("CreateFileW");
        const int readsBefore = standin::CallCount("ReadFile");
        const int sizesBefore = standin::CallCount("GetFileSize") + standin::CallCount("GetFileInformationByHandleEx");
        ASSERT_TRUE(ReadTextFrom(handle, c.bytes.size(), file, text));
        EXPECT_EQ(file.Encoding, c.encoding);
        EXPECT_EQ(text.size(), c.units);
        EXPECT_EQ(standin::CallCount("CreateFileW") - opensBefore, 0);
        EXPECT_EQ(standin::CallCount("ReadFile") - readsBefore, 1);
        // Both calls that could tell the size are counted together, so asking again by either
        // route fails the test.
        EXPECT_EQ(standin::CallCount("GetFileSize") + standin::CallCount("GetFileInformationByHandleEx") - sizesBefore,
                  0);
    }
}

// A file that grew after its size was told is not the file that was checked: it is not read.
TEST_F(TextFileCodecTest, FileHoldingMoreThanItsSizeToldIsNotRead) {
    struct Case {
        const char* name;
        std::size_t size;  // bytes the file holds; one fewer is told
    };
    const Case cases[] = {
        {"one piece", 10},
        {"several pieces", 2 * kFilePieceBytes + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, std::string(c.size, 'a'));
        FileHandle handle = OpenFile(kPath, GENERIC_READ, OPEN_EXISTING);
        TargetFile file = Target();
        std::wstring text = L"unchanged";
        // The told size is one short: 9 of 10 bytes, or 2 * kFilePieceBytes + 9. In the second
        // case whole pieces have been read before the surplus byte can show, and the caller's text
        // must still be untouched.
        EXPECT_FALSE(ReadTextFrom(handle, c.size - 1, file, text));
        EXPECT_EQ(file.Encoding, TextEncoding::Undetermined);
        EXPECT_EQ(text, L"unchanged");
    }
}

// The mark goes with the first piece: a small text is one write, a big one a write a piece.
TEST_F(TextFileCodecTest, WriteMovesTheMarkAndTheTextInPieces) {
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::size_t units;
        int writes;
    };
    // The counts follow from the bytes, with the added U+00E9 taking two in either encoding. In
    // UTF-8 this is 3 + 2 * piece + 1 + 2, which is 6 bytes over two pieces and needs a third
    // write. In UTF-16 it is 2 + 2 * (piece + 1) + 2, again 6 over.
    const Case cases[] = {
        {"small with mark", TextEncoding::Utf8Bom, 5000, 1},
        {"small without mark", TextEncoding::Utf8, 5000, 1},
        {"small utf-16", TextEncoding::Utf16LeBom, 5000, 1},
        {"three pieces", TextEncoding::Utf8Bom, 2 * kFilePieceBytes + 1, 3},
        {"utf-16 of three pieces", TextEncoding::Utf16BeBom, kFilePieceBytes + 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One character beyond ASCII, so that UTF-8 without a mark reads back as UTF-8.
        const std::wstring text = std::wstring(c.units, L'x') + L"\u00e9";
        const int writesBefore = standin::CallCount("WriteFile");
        ASSERT_TRUE(WriteFileText(Target(c.encoding), text));
        EXPECT_EQ(standin::CallCount("WriteFile") - writesBefore, c.writes);
        TargetFile file = Target();
        std::wstring read;
        ASSERT_TRUE(ReadFileText(file, read));
        EXPECT_EQ(file.Encoding, c.encoding);
        EXPECT_TRUE(read == text);
    }
}

// Checks that the write stops at the first failure. It demands only that the new text is absent
// and does not require the old content to survive.
TEST_F(TextFileCodecTest, FailedFirstWriteWritesNoText) {
    WriteBytes(kPath, "old");
    standin::FailNthCall("WriteFile");
    EXPECT_FALSE(WriteFileText(Target(TextEncoding::Utf8Bom), L"new text"));
    // Counts from the start of the test, so a retry or a further piece after the failure would
    // raise it above 1.
    EXPECT_EQ(standin::CallCount("WriteFile"), 1);
    EXPECT_EQ(ReadBytes(kPath).find("new text"), std::string::npos);
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

TEST_F(TextFileCodecTest, WriteFailuresAnswerFalse) {
    struct Case {
        const char* name;
        std::string function;
        int nth;
        TextEncoding encoding;
        std::size_t units;
    };
    // The failing call is picked by size. UTF-16 with kFilePieceBytes units takes two pieces and
    // the mark spills into a third, so call 2 lies in the middle. Eight units are one write of 16
    // bytes, and 2 * kFilePieceBytes + 1 bytes of UTF-8 end with call 3.
    const Case cases[] = {
        {"second piece after the mark", "WriteFile", 2, TextEncoding::Utf16LeBom, kFilePieceBytes},
        {"only piece without mark", "WriteFile", 1, TextEncoding::Utf16Be, 8},
        {"last piece", "WriteFile", 3, TextEncoding::Utf8, 2 * kFilePieceBytes + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, "old");
        standin::ClearFaults();
        standin::FailNthCall(c.function, c.nth);
        EXPECT_FALSE(WriteFileText(Target(c.encoding), std::wstring(c.units, L'n')));
        EXPECT_EQ(standin::OpenFileHandleCount(), 0);
    }
}

// ANSI text beyond ASCII is converted whole as it is prepared, one call a piece of text.
TEST_F(TextFileCodecTest, RefusedAnsiConversionOnWriteLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        std::wstring text;
        int nth;
    };
    // The long text fills one conversion piece exactly, so the x needs a second call. By then the
    // first piece is already converted, and the text must be refused all the same.
    const Case cases[] = {
        {"small text", L"new t\u00e9xt", 1},
        {"second piece of a long text", std::wstring(kConversionPieceUnits, L'\u00e9') + L"x", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, "keep me");
        standin::ClearFaults();
        standin::FailNthCall("WideCharToMultiByte", c.nth);
        PreparedText prepared;
        EXPECT_FALSE(PrepareText(Target(TextEncoding::Ansi), c.text, prepared));
        // Armed again because the preparation above has used up the first fault; without this the
        // write would go through.
        standin::FailNthCall("WideCharToMultiByte", c.nth);
        EXPECT_FALSE(WriteFileText(Target(TextEncoding::Ansi), c.text));
        EXPECT_EQ(ReadBytes(kPath), "keep me");
    }
}

// UTF-8 has no form for a lone surrogate, which a rule can leave by splitting a pair: the write is
// refused, rather than putting U+FFFD in its place and answering true.
TEST_F(TextFileCodecTest, Utf8RefusesTextWithALoneSurrogateAndLeavesTheFile) {
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::wstring text;
        bool written;
        std::string bytes;  // the file afterwards
    };
    // D8DC is followed by 8B05, which is no low surrogate. The boundary case has kFilePieceBytes /
    // 4 - 1 letters, so the high half is unit number kFilePieceBytes / 4 and the low half comes
    // right after that limit; a pair split there must not be taken for two lone halves. DE00 is
    // used because units such as DCFF are accepted as escaped bytes. UTF-16 writes a lone D83D
    // unchanged, as 3D D8.
    const Case cases[] = {
        {"LoneHighSurrogateWithMark", TextEncoding::Utf8Bom, L"\xD8DC\x8B05", false, "keep me"},
        {"LoneLowSurrogateWithoutMark", TextEncoding::Utf8, L"x=\xDE00", false, "keep me"},
        {"PairInReverseOrder", TextEncoding::Utf8, L"\xDE00\xD83D", false, "keep me"},
        {"WholePair", TextEncoding::Utf8, L"x=\xD83D\xDE00", true, "x=\xF0\x9F\x98\x80"},
        // Found before the file is opened, though its piece would be written last.
        {"LoneSurrogateAfterSeveralPieces", TextEncoding::Utf8, std::wstring(3 * kFilePieceBytes, L'x') + L"\xDE00",
         false, "keep me"},
        {"PairAcrossAPieceBoundary", TextEncoding::Utf8, std::wstring(kFilePieceBytes / 4 - 1, L'x') + L"\xD83D\xDE00",
         true, std::string(kFilePieceBytes / 4 - 1, 'x') + "\xF0\x9F\x98\x80"},
        {"LoneSurrogateInUtf16", TextEncoding::Utf16Le, L"\xD83D", true, "\x3D\xD8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kPath, "keep me");
        EXPECT_EQ(WriteFileText(Target(c.encoding), c.text), c.written);
        EXPECT_EQ(ReadBytes(kPath), c.bytes);
    }
}

// Text all ASCII is its own ANSI bytes: no conversion is asked for, either way.
TEST_F(TextFileCodecTest, AsciiTextIsNeitherConvertedNorChecked) {
    WriteBytes(kPath, "port=80\r\n");
    TargetFile file = Target();
    std::wstring text;
    ASSERT_TRUE(ReadFileText(file, text));
    EXPECT_EQ(file.Encoding, TextEncoding::Ansi);
    ASSERT_TRUE(WriteFileText(file, L"port=8080\r\n"));
    EXPECT_EQ(ReadBytes(kPath), "port=8080\r\n");
    // Nothing in the test resets the counters, so zero covers both the read and the write.
    EXPECT_EQ(standin::CallCount("MultiByteToWideChar"), 0);
    EXPECT_EQ(standin::CallCount("WideCharToMultiByte"), 0);
}

// The size is 2^32 + 10 bytes, whose low 32 bits are just 10. Code looking at that half alone
// would take the file for a tiny one and read its first bytes as the whole.
TEST_F(TextFileCodecTest, FileLargerThanItsLow32BitSizeIsNotRead) {
    WriteBytes(kPath, "abc");
    std::error_code error;
    std::filesystem::resize_file(standin::HostPath(kPath), (std::uintmax_t{1} << 32) + 10, error);
    // Extending the file needs a file system that can hold such a size. Where it cannot, the test
    // is skipped, since the failure would say nothing about the codec.
    if (error) GTEST_SKIP() << "no sparse files here: " << error.message();
    TargetFile file = Target();
    std::wstring text = L"unchanged";
    EXPECT_FALSE(ReadFileText(file, text));
    EXPECT_EQ(text, L"unchanged");
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

// What `linemend check` shows a file would hold is what the driver's write through the open puts
// there, mark, converted text and an odd tail byte included.
TEST_F(TextFileCodecTest, PreparedBytesAreWhatTheWriteOfThePreparedTextLeaves) {
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::wstring text;
        std::string tail;
    };
    // The tail case comes to FF FE 61 00 62 00 7F, and the escaped unit in UTF-8 to 61 FF 62. The
    // empty text still has its mark, so it is two bytes and not none.
    const Case cases[] = {
        {"ANSI beyond ASCII", TextEncoding::Ansi, L"caf\u00e9\r\n", ""},
        {"ANSI all ASCII", TextEncoding::Ansi, L"port=80\r\n", ""},
        {"UTF-8 with mark", TextEncoding::Utf8Bom, L"\u20ac \xD83D\xDE00", ""},
        {"UTF-8 carrying an undecoded byte", TextEncoding::Utf8, L"a\xDCFFb", ""},
        {"UTF-16 LE with an odd last byte", TextEncoding::Utf16LeBom, L"ab", "\x7F"},
        {"UTF-16 BE", TextEncoding::Utf16Be, L"\u4E2D", ""},
        {"empty", TextEncoding::Utf16LeBom, L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetFile file = Target(c.encoding);
        file.UndecodedTail = c.tail;
        PreparedText prepared;
        ASSERT_TRUE(PrepareText(file, c.text, prepared));
        {
            // CREATE_ALWAYS drops the previous case's bytes, so no cut is needed after the write.
            // The inner block ends the handle's life before the file is read back.
            FileHandle handle = OpenFile(kPath, GENERIC_WRITE, CREATE_ALWAYS);
            ASSERT_TRUE(WritePreparedTextTo(handle, prepared));
        }
        EXPECT_EQ(PreparedBytes(prepared), ReadBytes(kPath));
    }
    // A PreparedText that was not filled by PrepareText yields no bytes, not even a mark.
    EXPECT_EQ(PreparedBytes(PreparedText{}), "");
}

}  // namespace
}  // namespace linemender
