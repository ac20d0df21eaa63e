// Unified diffs as diff -u writes them: ranges, context, line ends kept, the missing last line feed.
#include "UnifiedDiff.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "session/TextHelpers.h"

namespace linemender::check {
namespace {

TEST(UnifiedDiffTest, HunksAreWrittenAsUnifiedDiffsWriteThem) {
    struct Case {
        const char* name;
        std::wstring before;
        std::wstring after;
        std::string hunks;
    };
    // Text in memory is UTF-16 in both builds: a character beyond the BMP is a surrogate pair.
    const Case cases[] = {
        {"ChangeWithThreeLinesOfContext", L"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", L"1\n2\n3\n4\nX\n6\n7\n8\n9\n10\n",
         "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+X\n 6\n 7\n 8\n"},
        {"TwoChangesCloseTogetherShareAHunk", L"1\n2\n3\n4\n5\n6\n7\n8\n9\n", L"X\n2\n3\n4\n5\n6\n7\nY\n9\n",
         "@@ -1,9 +1,9 @@\n-1\n+X\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+Y\n 9\n"},
        {"ContextAtTheEndIsThreeLinesToo", L"1\n2\n3\n4\n5\n6\n7\n8\n9\n", L"1\n2\n3\n4\nX\n6\n7\n8\n9\n",
         "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+X\n 6\n 7\n 8\n"},
        {"TwoHunksFarApart", L"a\n1\n2\n3\n4\n5\n6\n7\nz\n", L"A\n1\n2\n3\n4\n5\n6\n7\nZ\n",
         "@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-z\n+Z\n"},
        {"ConsecutiveChangesDeleteFirst", L"a\nb\nc\n", L"A\nB\nc\n", "@@ -1,3 +1,3 @@\n-a\n-b\n+A\n+B\n c\n"},
        // The edit script adds before it deletes here; the diff still deletes first.
        {"LineReplacedByTwoDeletesFirst", L"a\nb\n", L"a\na\na\n", "@@ -1,2 +1,3 @@\n a\n-b\n+a\n+a\n"},
        {"EveryRunOfAHunkDeletesFirst", L"c\na\nc\n", L"a\na\nb\na\n", "@@ -1,3 +1,4 @@\n-c\n a\n-c\n+a\n+b\n+a\n"},
        {"SingleLineRangesLeaveOutTheCount", L"only\n", L"changed\n", "@@ -1 +1 @@\n-only\n+changed\n"},
        {"EmptyBeforeIsRangeZero", L"", L"n1\nn2\n", "@@ -0,0 +1,2 @@\n+n1\n+n2\n"},
        {"CarriageReturnsStayInTheLines", L"k=1\r\n", L"k=2\r\n", "@@ -1 +1 @@\n-k=1\r\n+k=2\r\n"},
        {"MissingLastLineFeedIsMarked", L"a\nb", L"a\nb\n",
         "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        {"TextBeyondAsciiInUtf8", L"caf\u00e9\n", L"\u20ac\xD83D\xDE00\n",
         "@@ -1 +1 @@\n-caf\xC3\xA9\n+\xE2\x82\xAC\xF0\x9F\x98\x80\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnifiedDiff(L"C:\\f.ini", {c.before, L"ANSI"}, {c.after, L"ANSI, after"}),
                  "--- C:\\f.ini\tANSI\n+++ C:\\f.ini\tANSI, after\n" + c.hunks);
    }
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "linemend-diff-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The patch program (scripts/install-deps.sh installs it) takes each diff and makes the new text
// of the old one.
TEST(UnifiedDiffTest, PatchMakesTheNewTextFromTheOld) {
    struct Case {
        const char* name;
        std::wstring before;
        std::wstring after;
    };
    const Case cases[] = {
        {"TwoHunks", L"a\n1\n2\n3\n4\n5\n6\n7\n8\nz\n", L"A\n1\n2\n3\n4\n5\n6\n7\n8\nZ\nadded\n"},
        {"RunsOfAddsAndDeletes", L"c\na\nc\nk\nk\n", L"a\na\nb\na\nk\n"},
        {"CarriageReturns", L"[s]\r\nport=80\r\nname=x\r\n", L"[s]\r\nport=8080\r\nname=x\r\nmore=1\r\n"},
        {"LastLineFeedAdded", L"a\nb", L"a\nb\n"},
        {"LastLineFeedRemoved", L"a\nb\n", L"a\nB"},
        {"FromNothing", L"", L"n1\nn2\n"},
        {"BeyondAscii", L"caf\u00e9\nx\n", L"\u20ac\xD83D\xDE00\nx\n"},
    };
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.Path().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string diff = UnifiedDiff(L"f.txt", {c.before, L"ANSI"}, {c.after, L"ANSI, after"});
        WriteFile(scratch.Path() / "old.txt", ToUtf8(c.before));
        WriteFile(scratch.Path() / "change.diff", diff);
        std::filesystem::remove(scratch.Path() / "new.txt");
        const std::string command = "cd '" + scratch.Path().string() +
                                    "' && patch --quiet --force --output=new.txt old.txt change.diff >patch.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(scratch.Path() / "patch.log") << diff;
        EXPECT_EQ(ReadFile(scratch.Path() / "new.txt"), ToUtf8(c.after)) << diff;
    }
}

TEST(UnifiedDiffTest, EqualTextsHaveNoDiff) {
    EXPECT_EQ(UnifiedDiff(L"C:\\f.ini", {L"a\n", L"x"}, {L"a\n", L"y"}), "");
}

}  // namespace
}  // namespace linemender::check
