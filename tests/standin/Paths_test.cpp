#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

using PathsTest = FilesTest;

TEST_F(PathsTest, WindowsPathsMapToHostPaths) {
    standin::SetCurrentFolder(L"C:\\work\\here");
    struct Case {
        const char* name;
        std::wstring windowsPath;
        std::filesystem::path expected;  // below the test's C: folder
    };
    const Case cases[] = {
        {"DriveAndFolders", L"C:\\a\\b.txt", "a/b.txt"},
        {"LowerCaseDrive", L"c:\\a\\b.txt", "a/b.txt"},
        {"SlashSeparates", L"C:/a/b.txt", "a/b.txt"},
        {"LongPathPrefixTaken", L"\\\\?\\C:\\a\\b.txt", "a/b.txt"},
        {"LastNameLosesTrailingDotsAndSpaces", L"C:\\a\\b.txt. .", "a/b.txt"},
        {"FolderNameLosesOneTrailingDot", L"C:\\a..\\b.txt", "a./b.txt"},
        {"FolderNameKeepsTrailingSpace", L"C:\\a \\b.txt", "a /b.txt"},
        {"PeriodsAloneStayAsAFolderName", L"C:\\...\\b.txt", ".../b.txt"},
        {"LongFormKeepsTrailingDot", L"\\\\?\\C:\\a\\b.txt.", "a/b.txt."},
        {"LongFormKeepsEveryNameAsGiven", L"\\\\?\\C:\\a.\\b.txt ", "a./b.txt "},
        {"DotDotClimbs", L"C:\\a\\x\\..\\b.txt", "a/b.txt"},
        {"DotStays", L"C:\\a\\.\\b.txt", "a/b.txt"},
        {"DoubledSeparatorCollapses", L"C:\\a\\\\b.txt", "a/b.txt"},
        {"DotDotStopsAtDriveRoot", L"C:\\..\\..\\a\\b.txt", "a/b.txt"},
        {"RelativeToCurrentFolder", L"a\\b.txt", "work/here/a/b.txt"},
        {"RelativeClimbsFromCurrentFolder", L"..\\b.txt", "work/b.txt"},
        {"LeadingBackslashIsCurrentDriveRoot", L"\\a\\b.txt", "a/b.txt"},
        {"DriveWithoutBackslashIsCurrentFolderOfThatDrive", L"C:b.txt", "work/here/b.txt"},
        {"CaseKeptOnHost", L"C:\\Dir\\File.TXT", "Dir/File.TXT"},
        {"NonAsciiToUtf8", L"C:\\caf\u00e9.txt", "caf\xC3\xA9.txt"},
        {"SurrogatePairToOneCodePoint", std::wstring(L"C:\\") + wchar_t(0xD83D) + wchar_t(0xDE00), "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(standin::HostPath(c.windowsPath), Root() / c.expected);
    }
}

TEST_F(PathsTest, DriveZIsTheHostRootAndTheDefaultCurrentFolder) {
    EXPECT_EQ(standin::HostPath(L"Z:\\etc\\hosts"), std::filesystem::path("/etc/hosts"));
    EXPECT_EQ(standin::HostPath(L"etc\\hosts"), std::filesystem::path("/etc/hosts"));
    EXPECT_EQ(standin::HostPath(L"\\etc"), std::filesystem::path("/etc"));
}

TEST_F(PathsTest, UnmappedDriveAndNetworkPathsDoNotMap) {
    EXPECT_TRUE(standin::HostPath(L"Q:\\file.txt").empty());
    EXPECT_TRUE(standin::HostPath(L"\\\\server\\share\\file.txt").empty());
    EXPECT_TRUE(standin::HostPath(L"").empty());
    EXPECT_EQ(OpenError(L"Q:\\file.txt", GENERIC_READ, 0, OPEN_EXISTING), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(L"Q:\\"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(PathsTest, RelativeOpenUsesTheCurrentFolder) {
    WriteBytes(L"C:\\work\\data.txt", "relative");
    standin::SetCurrentFolder(L"C:\\work");
    OwnedFile file = Open(L"data.txt", GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(ReadAll(file.Get()), "relative");
}

TEST_F(PathsTest, ResetRestoresDefaultDrivesAndCurrentFolder) {
    standin::MapDrive(L'Z', root_);
    standin::SetCurrentFolder(L"C:\\work");
    standin::ResetPlatform();
    EXPECT_TRUE(standin::HostPath(L"C:\\a").empty());
    EXPECT_EQ(standin::HostPath(L"Z:\\a"), std::filesystem::path("/a"));
    EXPECT_EQ(standin::HostPath(L"a"), std::filesystem::path("/a"));
}

TEST_F(PathsTest, DriveLettersMapInAnyCase) {
    standin::MapDrive(L'd', Root() / "d");
    EXPECT_EQ(standin::HostPath(L"D:\\x"), Root() / "d" / "x");
    EXPECT_EQ(standin::HostPath(L"d:\\x"), Root() / "d" / "x");
}

TEST_F(PathsTest, GetFullPathNameMakesPathsFullWithoutLookingAtTheDisk) {
    standin::SetCurrentFolder(L"C:\\work\\here");
    struct Case {
        const char* name;
        std::wstring path;
        std::wstring full;
    };
    const Case cases[] = {
        {"Relative", L"sample", L"C:\\work\\here\\sample"},
        {"RelativeWithDots", L"..\\x\\.\\y", L"C:\\work\\x\\y"},
        {"SlashesBecomeBackslashes", L"C:/a/b", L"C:\\a\\b"},
        {"TrailingSeparatorKept", L"C:\\a\\", L"C:\\a\\"},
        {"DriveRoot", L"D:", L"D:\\"},
        {"CurrentDriveRoot", L"\\top", L"C:\\top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t buffer[MAX_PATH];
        wchar_t* name = nullptr;
        const DWORD length = GetFullPathNameW(c.path.c_str(), MAX_PATH, buffer, &name);
        EXPECT_EQ(std::wstring(buffer, length), c.full);
    }
    wchar_t small[4];
    EXPECT_EQ(GetFullPathNameW(L"sample", 4, small, nullptr), 20u);  // C:\\work\\here\\sample and its NUL
    wchar_t buffer[MAX_PATH];
    wchar_t* name = nullptr;
    GetFullPathNameW(L"a\\file.txt", MAX_PATH, buffer, &name);
    EXPECT_EQ(std::wstring(name), L"file.txt");
    EXPECT_EQ(GetFullPathNameW(L"", MAX_PATH, buffer, nullptr), 0u);
}

std::wstring FullPathName(const std::wstring& path) {
    wchar_t buffer[600];
    const DWORD length = GetFullPathNameW(path.c_str(), 600, buffer, nullptr);
    return length == 0 || length >= 600 ? L"<failed>" : std::wstring(buffer, length);
}

TEST_F(PathsTest, FullPathNamesAreMadeLexicallyFromTheCurrentFolder) {
    standin::SetCurrentFolder(L"C:\\work\\here");
    struct Case {
        const char* name;
        std::wstring path;
        std::wstring expected;
    };
    const Case cases[] = {
        {"FullPathStays", L"C:\\App\\app.ini", L"C:\\App\\app.ini"},
        {"TrailingBackslashKept", L"C:\\App\\", L"C:\\App\\"},
        {"DotDotWithTrailingBackslash", L"C:\\App\\sub\\..\\", L"C:\\App\\"},
        {"DotDotWithoutTrailingBackslash", L"C:\\App\\sub\\..", L"C:\\App"},
        {"DotsAndDoubledSeparators", L"C:\\App\\.\\\\x\\.\\y", L"C:\\App\\x\\y"},
        {"SlashesBecomeBackslashes", L"C:/App/x", L"C:\\App\\x"},
        {"DotDotStopsAtTheRoot", L"C:\\..\\..", L"C:\\"},
        {"LowerCaseDriveBecomesUpper", L"c:\\x", L"C:\\x"},
        {"RelativeJoinsTheCurrentFolder", L"data\\x", L"C:\\work\\here\\data\\x"},
        {"DotIsTheCurrentFolder", L".", L"C:\\work\\here"},
        {"RootedIsOnTheCurrentDrive", L"\\x", L"C:\\x"},
        {"DriveRelativeOnTheCurrentDrive", L"C:x", L"C:\\work\\here\\x"},
        {"DriveRelativeOnAnotherDriveIsItsRoot", L"D:x", L"D:\\x"},
        {"NetworkPathKeepsServerAndShare", L"\\\\server\\share\\a\\..\\..\\b", L"\\\\server\\share\\b"},
        {"LongFormIsGivenBackAsItIs", L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
        {"LongFormKeepsTrailingDots", L"\\\\?\\C:\\a\\b. ", L"\\\\?\\C:\\a\\b. "},
        {"LastNameLosesTrailingDotsAndSpaces", L"C:\\a\\b. . ", L"C:\\a\\b"},
        {"FolderNameLosesOneTrailingDot", L"C:\\a..\\b", L"C:\\a.\\b"},
        {"FolderNameKeepsItsSpaces", L"C:\\a .\\b", L"C:\\a \\b"},
        {"TrailingSeparatorKeepsTheSpace", L"C:\\a\\b \\", L"C:\\a\\b \\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FullPathName(c.path), c.expected);
    }
}

TEST_F(PathsTest, FullPathNameAnswersTheSizeNeededAndTheFilePart) {
    wchar_t small[4];
    EXPECT_EQ(GetFullPathNameW(L"C:\\App\\app.ini", 4, small, nullptr), 15u);
    wchar_t buffer[32];
    LPWSTR part = nullptr;
    ASSERT_EQ(GetFullPathNameW(L"C:\\App\\app.ini", 32, buffer, &part), 14u);
    EXPECT_EQ(std::wstring(part), L"app.ini");
    ASSERT_EQ(GetFullPathNameW(L"C:\\App\\", 32, buffer, &part), 7u);
    EXPECT_EQ(part, nullptr);
    SetLastError(0);
    EXPECT_EQ(GetFullPathNameW(L"", 32, buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

// Without the long form a full path must stay below MAX_PATH characters, on every call.
TEST_F(PathsTest, PathsPastTheClassicLimitNeedTheLongForm) {
    const std::wstring folder = L"C:\\" + std::wstring(200, L'f');
    const std::wstring atLimit = folder + L"\\" + std::wstring(MAX_PATH - 1 - folder.size() - 1, L'a');
    const std::wstring pastLimit = atLimit + L"b";
    ASSERT_EQ(atLimit.size(), MAX_PATH - 1);
    WriteBytes(atLimit, "short enough");
    WriteBytes(pastLimit, "too long");

    EXPECT_EQ(OpenError(atLimit, GENERIC_READ, 0, OPEN_EXISTING), ERROR_SUCCESS);
    EXPECT_EQ(OpenError(pastLimit, GENERIC_READ, 0, OPEN_EXISTING), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(pastLimit.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    const std::wstring pattern = pastLimit.substr(0, pastLimit.size() - 1) + L"*";
    WIN32_FIND_DATAW data{};
    EXPECT_EQ(FindFirstFileW(pattern.c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeleteFileW(pastLimit.c_str()), FALSE);

    const std::wstring longForm = L"\\\\?\\" + pastLimit;
    OwnedFile file = Open(longForm, GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(ReadAll(file.Get()), "too long");
    const HANDLE search = FindFirstFileW((L"\\\\?\\" + pattern).c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    // A full path name is text alone: no limit.
    EXPECT_EQ(FullPathName(pastLimit), pastLimit);
}

// web.ini and web.ini. are two files on the host; which one an open reaches depends on the form.
TEST_F(PathsTest, OnlyTheLongFormReachesANameEndingInADotOrSpace) {
    struct Case {
        const char* name;
        std::wstring path;
        std::string bytes;  // empty: not found
    };
    WriteBytes(L"C:\\web.ini", "plain");
    WriteBytes(L"\\\\?\\C:\\web.ini.", "dotted");
    const Case cases[] = {
        {"plain", L"C:\\web.ini", "plain"},
        {"dot trimmed", L"C:\\web.ini.", "plain"},
        {"dots and spaces trimmed", L"C:\\web.ini . .", "plain"},
        {"long form, dotted", L"\\\\?\\C:\\web.ini.", "dotted"},
        {"long form, plain", L"\\\\?\\C:\\web.ini", "plain"},
        {"long form, space", L"\\\\?\\C:\\web.ini ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD error = 0;
        OwnedFile file = Open(c.path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, &error);
        EXPECT_EQ(file.IsOpen() ? ReadAll(file.Get()) : "", c.bytes);
        if (c.bytes.empty()) {
            EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
        }
    }
    EXPECT_EQ(GetFileAttributesW(L"\\\\?\\C:\\web.ini "), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(DeleteFileW(L"C:\\web.ini."));
    EXPECT_FALSE(Exists(L"C:\\web.ini"));
    EXPECT_EQ(ReadBytes(L"\\\\?\\C:\\web.ini."), "dotted");
}

// The host compares names exactly; Windows compares them without regard to case.
class CaseTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        for (const char* name : {"Set/A.ini", "Set/Sub/Deep.txt", "Set/LongFolderName/x.ini", "Set/web.ini.",
                                 "Set/Caf\xC3\xA9.ini", "Set/Twin.txt", "Set/twin.txt"}) {
            std::filesystem::create_directories((Root() / name).parent_path());
            std::ofstream(Root() / name) << name;
        }
    }
};

TEST_F(CaseTest, PathsReachTheEntryWhoseNameDiffersOnlyInCase) {
    struct Case {
        const char* name;
        std::wstring windowsPath;
        std::filesystem::path expected;  // below the test's C: folder
    };
    const Case cases[] = {
        {"FileAndFolderInOtherCase", L"C:\\SET\\a.INI", "Set/A.ini"},
        {"EveryFolderOnTheWay", L"c:\\set\\SUB\\deep.TXT", "Set/Sub/Deep.txt"},
        {"LongForm", L"\\\\?\\C:\\sEt\\A.INI", "Set/A.ini"},
        {"AfterDotDot", L"C:\\SET\\sub\\..\\a.ini", "Set/A.ini"},
        {"LatinOneLetter", L"C:\\SET\\CAF\u00C9.INI", "Set/Caf\xC3\xA9.ini"},
        {"ShortNameInLowerCase", L"C:\\set\\longfo~1\\X.INI", "Set/LongFolderName/x.ini"},
        {"LongFormTrailingDotInOtherCase", L"\\\\?\\C:\\SET\\WEB.INI.", "Set/web.ini."},
        {"TrimmedNameDoesNotReachTheDottedOne", L"C:\\SET\\WEB.INI.", "Set/WEB.INI"},
        {"ExactNameWinsOverOtherCase", L"C:\\Set\\twin.txt", "Set/twin.txt"},
        {"LeastOfTwoSpellingsOtherwise", L"C:\\SET\\TWIN.TXT", "Set/Twin.txt"},
        {"MissingNameKeepsItsCase", L"C:\\SET\\New.Txt", "Set/New.Txt"},
        {"BelowAMissingFolderAllAsGiven", L"C:\\SET\\Gone\\A.INI", "Set/Gone/A.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(standin::HostPath(c.windowsPath), Root() / c.expected);
    }
}

TEST_F(CaseTest, CallsOnAnotherCaseActOnTheStoredEntryAndCreatesKeepTheirCase) {
    OwnedFile file = Open(L"C:\\SET\\SUB\\DEEP.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(ReadAll(file.Get()), "Set/Sub/Deep.txt");
    wchar_t buffer[600];
    const DWORD length = GetFinalPathNameByHandleW(file.Get(), buffer, 600, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    EXPECT_EQ(std::wstring(buffer, length), L"\\\\?\\C:\\Set\\Sub\\Deep.txt");
    EXPECT_EQ(OpenError(L"C:\\set\\a.INI", GENERIC_WRITE, 0, CREATE_NEW), ERROR_FILE_EXISTS);
    EXPECT_TRUE(SetFileAttributesW(L"C:\\SET\\a.ini", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesW(L"C:\\Set\\A.ini"), FILE_ATTRIBUTE_HIDDEN);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(L"C:\\sEt\\SUB\\*.TXT", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(std::wstring(found.cFileName), L"Deep.txt");
    EXPECT_TRUE(Open(L"C:\\SET\\SUB\\New.Ini", GENERIC_WRITE, 0, CREATE_NEW).IsOpen());
    EXPECT_TRUE(std::filesystem::exists(Root() / "Set/Sub/New.Ini"));
    EXPECT_TRUE(DeleteFileW(L"C:\\set\\sub\\NEW.INI"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "Set/Sub/New.Ini"));
}

TEST_F(CaseTest, NamesTheHostChangesAfterALookupAreSeen) {
    // A miss reads the folder; what the host changes there afterwards must still be reached.
    EXPECT_EQ(OpenError(L"C:\\SET\\LATE.INI", GENERIC_READ, 0, OPEN_EXISTING), ERROR_FILE_NOT_FOUND);
    std::ofstream(Root() / "Set/late.ini") << "late";
    EXPECT_EQ(ReadBytes(L"C:\\SET\\LATE.INI"), "late");
    std::filesystem::rename(Root() / "Set/late.ini", Root() / "Set/Later.ini");
    EXPECT_EQ(OpenError(L"C:\\SET\\LATE.INI", GENERIC_READ, 0, OPEN_EXISTING), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadBytes(L"C:\\SET\\LATER.INI"), "late");
    // A file the stand-in itself creates after a miss is reached in another case at once.
    ASSERT_TRUE(Open(L"C:\\Set\\Made.ini", GENERIC_WRITE, 0, CREATE_NEW).IsOpen());
    EXPECT_EQ(OpenError(L"C:\\SET\\MADE.INI", GENERIC_WRITE, 0, CREATE_NEW), ERROR_FILE_EXISTS);
}

}  // namespace
}  // namespace standin::testing
