#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Entry {
    std::wstring name;
    DWORD attributes;
};

class FilesSearchTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        for (const wchar_t* name :
             {L"app.config", L"web.config", L"App.Config.bak", L"readme", L"notes.txt", L"x.tXt", L"ab", L"abc"}) {
            WriteBytes(std::wstring(L"C:\\data\\") + name, "x");
        }
        MakeFolder(L"C:\\data\\a.config");
    }

    std::vector<Entry> Search(const std::wstring& pattern, DWORD* error = nullptr) {
        std::vector<Entry> entries;
        WIN32_FIND_DATAW data{};
        SetLastError(0);
        const HANDLE search = FindFirstFileW(pattern.c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            if (error != nullptr) *error = GetLastError();
            return entries;
        }
        do {
            entries.push_back(Entry{data.cFileName, data.dwFileAttributes});
        } while (FindNextFileW(search, &data));
        if (error != nullptr) *error = GetLastError();
        EXPECT_TRUE(FindClose(search));
        return entries;
    }

    std::vector<std::wstring> Names(const std::wstring& pattern) {
        std::vector<std::wstring> names;
        for (const Entry& entry : Search(pattern)) names.push_back(entry.name);
        return names;
    }
};

TEST_F(FilesSearchTest, WildcardsFollowWindowsRulesWithoutRegardToCase) {
    struct Case {
        const char* name;
        std::wstring pattern;
        std::vector<std::wstring> expected;
    };
    const std::vector<std::wstring> everything = {L".",      L"..",         L"a.config",       L"ab",
                                                  L"abc",    L"app.config", L"App.Config.bak", L"notes.txt",
                                                  L"readme", L"web.config", L"x.tXt"};
    const Case cases[] = {
        {"StarDotExtensionFindsFilesAndFolder", L"*.config", {L"a.config", L"app.config", L"web.config"}},
        {"ExtensionMatchedWithoutCase", L"*.CONFIG", {L"a.config", L"app.config", L"web.config"}},
        {"StarDotExtensionSkipsLongerExtension", L"*.bak", {L"App.Config.bak"}},
        {"MixedCaseExtension", L"*.txt", {L"notes.txt", L"x.tXt"}},
        {"StarFindsEverythingWithDots", L"*", everything},
        {"StarDotStarFindsEverything", L"*.*", everything},
        {"StarWithoutDotRunsOverDots", L"*config", {L"a.config", L"app.config", L"web.config"}},
        {"NameThenStar", L"App.Config*", {L"app.config", L"App.Config.bak"}},
        {"QuestionMarkIsOneCharacter", L"?b", {L"ab"}},
        {"TrailingQuestionMarkMayMatchNothing", L"ab?", {L"ab", L"abc"}},
        {"StarDotFindsNamesWithoutExtension", L"*.", {L".", L"..", L"ab", L"abc", L"readme"}},
        {"PlainNameFindsThatEntryInAnyCase", L"README", {L"readme"}},
        {"PlainNameAsSpeltFindsThatEntryAlone", L"app.config", {L"app.config"}},
        {"PlainNameWithTrailingDotFindsNameWithoutExtension", L"readme.", {L"readme"}},
        {"PlainNameOfNothingFindsNothing", L"app.conf", {}},
        {"PlainNameFindsFolder", L"a.config", {L"a.config"}},
        {"DotStarFindsNameWithoutExtension", L"readme.*", {L"readme"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(Names(L"C:\\data\\" + c.pattern), ElementsAreArray(c.expected));
    }
}

TEST_F(FilesSearchTest, EntriesCarryDirectoryAndKeptBits) {
    ASSERT_TRUE(SetFileAttributesW(L"C:\\data\\web.config", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    const std::vector<Entry> entries = Search(L"C:\\data\\*.config");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].attributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(entries[1].attributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(entries[2].attributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // A search for the name itself reports the same entry.
    const std::vector<Entry> alone = Search(L"C:\\data\\web.config");
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].attributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Search(L"C:\\data\\a.config").at(0).attributes, FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FilesSearchTest, DriveRootHasNoDotEntries) {
    WriteBytes(L"C:\\top.txt", "x");
    EXPECT_THAT(Names(L"C:\\*"), ElementsAre(L"data", L"top.txt"));
}

TEST_F(FilesSearchTest, FailuresGiveWindowsErrors) {
    struct Case {
        const char* name;
        std::wstring pattern;
        DWORD expected;
    };
    const Case cases[] = {
        {"NothingMatches", L"C:\\data\\*.xml", ERROR_FILE_NOT_FOUND},
        {"MissingFolder", L"C:\\nowhere\\*", ERROR_PATH_NOT_FOUND},
        {"FileUsedAsFolder", L"C:\\data\\ab\\*", ERROR_PATH_NOT_FOUND},
        {"EmptyName", L"C:\\data\\", ERROR_FILE_NOT_FOUND},
        {"InvalidCharacterInPattern", L"C:\\data\\a|b", ERROR_INVALID_NAME},
        {"UnmappedDrive", L"Q:\\*", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WIN32_FIND_DATAW data{};
        EXPECT_EQ(FindFirstFileW(c.pattern.c_str(), &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.expected);
    }
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

TEST_F(FilesSearchTest, EndOfEntriesIsNoMoreFilesAndCloseFreesTheHandle) {
    WIN32_FIND_DATAW data{};
    const HANDLE search = FindFirstFileW(L"C:\\data\\ab", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(standin::OpenFileHandleCount(), 1);
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesSearchTest, NonAsciiNamesComeBackAsTheirUnits) {
    const std::wstring emoji = std::wstring(L"") + wchar_t(0xD83D) + wchar_t(0xDE00) + L".txt";
    WriteBytes(L"C:\\data\\caf\u00e9.txt", "x");
    WriteBytes(L"C:\\data\\" + emoji, "x");
    EXPECT_THAT(Names(L"C:\\data\\CAF\u00c9.TXT"), ElementsAre(L"caf\u00e9.txt"));
    EXPECT_THAT(Names(L"C:\\data\\*.txt"), ElementsAre(L"caf\u00e9.txt", L"notes.txt", L"x.tXt", emoji));
    // A question mark stands for one UTF-16 unit, and may match nothing before the dot.
    EXPECT_THAT(Names(L"C:\\data\\??.txt"), ElementsAre(L"x.tXt", emoji));
}

TEST_F(FilesSearchTest, RelativePatternSearchesTheCurrentFolder) {
    standin::SetCurrentFolder(L"C:\\data");
    EXPECT_THAT(Names(L"*.bak"), ElementsAre(L"App.Config.bak"));
}

TEST_F(FilesSearchTest, FaultSubjectIsThePatternAsGiven) {
    standin::FailCallsOn("FindNextFileW", L"C:\\data\\*.config");
    EXPECT_THAT(Names(L"C:\\data\\*.config"), ElementsAre(L"a.config"));
    EXPECT_EQ(Names(L"C:\\data\\*.txt").size(), 2u);
}

}  // namespace
}  // namespace standin::testing
