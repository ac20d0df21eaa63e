#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

using ShortNamesTest = FilesTest;

TEST_F(ShortNamesTest, NamesThatAreNot83GetOneInCreationOrder) {
    struct Case {
        const char* name;
        std::wstring longName;
        std::wstring shortName;
    };
    const Case cases[] = {
        {"long base and extension", L"settings.config", L"SETTIN~1.CON"},
        {"same six characters: next number", L"settings.conf", L"SETTIN~2.CON"},
        {"same again, other extension", L"settingsfile.ini", L"SETTIN~1.INI"},
        {"valid 8.3 name keeps its own", L"a.ini", L"a.ini"},
        {"valid 8.3 name, no extension", L"README", L"README"},
        {"periods but the last dropped", L"app.ini.back", L"APPINI~1.BAC"},
        {"spaces dropped", L"my file.txt", L"MYFILE~1.TXT"},
        {"characters 8.3 refuses", L"a+b;c.txt", L"A_B_C~1.TXT"},
        {"short base", L"x.html", L"X~1.HTM"},
    };
    MakeFolder(L"C:\\Data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(L"C:\\Data\\" + c.longName, GENERIC_WRITE, 0, CREATE_NEW);
        EXPECT_EQ(ShortName(L"C:\\Data\\" + c.longName), c.shortName);
    }
    EXPECT_EQ(ShortName(L"C:\\Data\\missing.config"), L"");
}

TEST_F(ShortNamesTest, ASetOfTenNeedsTheRoomForTwoDigits) {
    MakeFolder(L"C:\\Data");
    for (int index = 0; index < 10; ++index) {
        Open(L"C:\\Data\\longname" + std::to_wstring(index) + L".txt", GENERIC_WRITE, 0, CREATE_NEW);
    }
    EXPECT_EQ(ShortName(L"C:\\Data\\longname8.txt"), L"LONGNA~9.TXT");
    EXPECT_EQ(ShortName(L"C:\\Data\\longname9.txt"), L"LONGN~10.TXT");
}

TEST_F(ShortNamesTest, EitherNameReachesTheEntryWhileSearchesAndFinalPathsGiveTheLongOne) {
    MakeFolder(L"C:\\App\\LongFolderName");  // made on the host: named when first asked for
    WriteBytes(L"C:\\App\\LongFolderName\\settings.config", "long");
    EXPECT_EQ(ShortName(L"C:\\App\\LongFolderName"), L"LONGFO~1");
    for (const std::wstring path : {L"C:\\App\\LONGFO~1\\SETTIN~1.CON", L"C:\\App\\longfo~1\\settings.config",
                                    L"\\\\?\\C:\\App\\LONGFO~1\\settin~1.con"}) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        OwnedFile file = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(ReadAll(file.Get()), "long");
        std::wstring final(MAX_PATH, L'\0');
        final.resize(GetFinalPathNameByHandleW(file.Get(), final.data(), MAX_PATH, 0));
        EXPECT_EQ(final, L"\\\\?\\C:\\App\\LongFolderName\\settings.config");
    }
    EXPECT_EQ(OpenError(L"C:\\App\\LONGFO~2\\settings.config", GENERIC_READ, 0, OPEN_EXISTING), ERROR_PATH_NOT_FOUND);

    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data{};
    for (const std::wstring pattern : {L"C:\\App\\LONGFO~1\\SETT*", L"C:\\App\\LONGFO~1\\*~1*"}) {
        const HANDLE search = FindFirstFileW(pattern.c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            found.push_back(data.cFileName);
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    EXPECT_EQ(found, std::vector<std::wstring>{L"settings.config"});  // the pattern meets long names only
}

TEST_F(ShortNamesTest, GetShortPathNameGivesEachNameItsShortFormOrFailsForAMissingOne) {
    MakeFolder(L"C:\\App\\LongFolderName\\sub");
    WriteBytes(L"C:\\App\\LongFolderName\\settings.config", "long");
    struct Case {
        const char* name;
        std::wstring path;
        std::wstring shortPath;  // empty: the call fails
        DWORD error = ERROR_SUCCESS;
    };
    const Case cases[] = {
        {"a long folder and file", L"C:\\App\\LongFolderName\\settings.config", L"C:\\App\\LONGFO~1\\SETTIN~1.CON"},
        {"8.3 names stay as they are", L"C:\\App\\LongFolderName\\sub", L"C:\\App\\LONGFO~1\\sub"},
        {"a trailing backslash kept", L"C:\\App\\LongFolderName\\", L"C:\\App\\LONGFO~1\\"},
        {"the long-path prefix kept", L"\\\\?\\C:\\App\\LongFolderName", L"\\\\?\\C:\\App\\LONGFO~1"},
        {"short names given", L"C:\\App\\LONGFO~1\\settings.config", L"C:\\App\\LONGFO~1\\SETTIN~1.CON"},
        {"a missing name", L"C:\\App\\LongFolderName\\missing.config", L"", ERROR_FILE_NOT_FOUND},
        {"a missing folder on the way", L"C:\\Nowhere\\settings.config", L"", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring buffer(MAX_PATH, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetShortPathNameW(c.path.c_str(), buffer.data(), MAX_PATH);
        buffer.resize(length);
        EXPECT_EQ(buffer, c.shortPath);
        EXPECT_EQ(length == 0 ? GetLastError() : static_cast<DWORD>(ERROR_SUCCESS), c.error);
    }
    // Too small a buffer answers the size needed, its terminator counted, and writes nothing.
    wchar_t small[4] = {L'x', 0, 0, 0};
    EXPECT_EQ(GetShortPathNameW(L"C:\\App\\LongFolderName", small, 4), 16u);
    EXPECT_EQ(small[0], L'x');
}

TEST_F(ShortNamesTest, ADeletedEntryFreesItsShortName) {
    MakeFolder(L"C:\\Data");
    Open(L"C:\\Data\\settings.config", GENERIC_WRITE, 0, CREATE_NEW);
    Open(L"C:\\Data\\settings.conf", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_TRUE(DeleteFileW(L"C:\\Data\\SETTIN~1.CON"));
    EXPECT_FALSE(Exists(L"C:\\Data\\settings.config"));
    Open(L"C:\\Data\\settings.confirm", GENERIC_WRITE, 0, CREATE_NEW);
    EXPECT_EQ(ShortName(L"C:\\Data\\settings.confirm"), L"SETTIN~1.CON");
    EXPECT_EQ(ShortName(L"C:\\Data\\settings.conf"), L"SETTIN~2.CON");
}

}  // namespace
}  // namespace standin::testing
