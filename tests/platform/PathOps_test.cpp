#include "platform/PathOps.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace linemender {
namespace {

struct PathCase {
    const char* name;
    std::wstring input;
    std::wstring expected;
};

template <typename Operation>
void ExpectCases(Operation operation, std::initializer_list<PathCase> cases) {
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(operation(c.input), c.expected);
    }
}

TEST(PathOpsTest, AppendBackslashAddsOneOnlyWhenMissing) {
    ExpectCases(AppendBackslash, {
                                     {"empty stays empty", L"", L""},
                                     {"folder gets one", L"C:\\App", L"C:\\App\\"},
                                     {"trailing kept", L"C:\\App\\", L"C:\\App\\"},
                                     {"two trailing kept", L"C:\\App\\\\", L"C:\\App\\\\"},
                                     {"lone backslash kept", L"\\", L"\\"},
                                     {"relative name", L"data", L"data\\"},
                                 });
}

// Full: no current folder completes it, neither the process's nor a drive's.
TEST(PathOpsTest, IsFullPathWantsADriveRootAShareOrALongForm) {
    struct Case {
        const char* name;
        std::wstring path;
        bool expected;
    };
    const Case cases[] = {
        {"empty", L"", false},
        {"one backslash", L"\\", false},
        {"single letter", L"C", false},
        {"drive only", L"C:", false},
        {"drive root", L"C:\\", true},
        {"drive path", L"C:\\dir", true},
        {"drive path with a slash", L"C:/dir", true},
        {"drive relative", L"C:dir", false},
        {"unc", L"\\\\server\\share", true},
        {"unc with slashes", L"//server/share", true},
        {"two backslashes alone", L"\\\\", false},
        {"long form", L"\\\\?\\C:\\dir", true},
        {"long form of a share", L"\\\\?\\UNC\\server\\share", true},
        {"device", L"\\\\.\\pipe\\x", true},
        {"rooted without drive", L"\\folder\\file", false},
        {"rooted with a slash", L"/folder/file", false},
        {"relative", L"data\\x.txt", false},
        {"colon third", L"ab:c", false},
        {"any unit before the colon names a drive", L"1:\\dir", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFullPath(c.path), c.expected);
    }
}

TEST(PathOpsTest, StripLongPathPrefixGivesThePathInItsClassicForm) {
    ExpectCases(StripLongPathPrefix, {
                                         {"prefixed", L"\\\\?\\C:\\dir", L"C:\\dir"},
                                         {"share", L"\\\\?\\UNC\\server\\share", L"\\\\server\\share"},
                                         {"share prefix alone", L"\\\\?\\UNC\\", L"\\\\"},
                                         {"UNC without its backslash", L"\\\\?\\UNC", L"UNC"},
                                         {"prefix alone", L"\\\\?\\", L""},
                                         {"unprefixed", L"C:\\dir", L"C:\\dir"},
                                         {"unc untouched", L"\\\\server\\share", L"\\\\server\\share"},
                                         {"three of four", L"\\\\?C:", L"\\\\?C:"},
                                         {"prefix later in path", L"C:\\\\?\\x", L"C:\\\\?\\x"},
                                         {"empty", L"", L""},
                                     });
}

TEST(PathOpsTest, NormalizePathTrimsTrailingAndLeadingBackslashes) {
    ExpectCases(NormalizePath, {
                                   {"two trailing", L"C:\\dir\\\\", L"C:\\dir"},
                                   {"unc trailing", L"\\\\server\\share\\", L"\\\\server\\share"},
                                   {"three leading keep two", L"\\\\\\server", L"\\\\server"},
                                   {"one leading dropped", L"\\folder\\file", L"folder\\file"},
                                   {"only backslashes", L"\\\\\\", L""},
                                   {"long prefix stripped", L"\\\\?\\C:\\dir\\", L"C:\\dir"},
                                   {"long share", L"\\\\?\\UNC\\server\\share\\", L"\\\\server\\share"},
                                   {"plain", L"C:\\dir", L"C:\\dir"},
                                   {"empty", L"", L""},
                               });
}

TEST(PathOpsTest, ExtendedLengthPathPrefixesFullPathsFrom248Characters) {
    const std::wstring base = L"C:\\";
    const std::wstring path247 = base + std::wstring(244, L'a');
    const std::wstring path248 = base + std::wstring(245, L'a');
    const std::wstring relative248(248, L'a');
    const std::wstring unc248 = L"\\\\" + std::wstring(246, L'a');
    const std::wstring prefixed = L"\\\\?\\" + path248;
    const std::wstring driveRelative248 = L"C:" + std::wstring(246, L'a');
    const std::wstring slashed248 = L"C:/" + std::wstring(245, L'a');
    const std::wstring device248 = L"\\\\.\\" + std::wstring(244, L'a');
    ASSERT_EQ(path247.size(), 247u);
    ASSERT_EQ(path248.size(), 248u);
    ExpectCases(ExtendedLengthPath, {
                                        {"247 unchanged", path247, path247},
                                        {"248 absolute prefixed", path248, L"\\\\?\\" + path248},
                                        {"248 unc in its long form", unc248, L"\\\\?\\UNC\\" + unc248.substr(2)},
                                        {"248 relative unchanged", relative248, relative248},
                                        {"already prefixed unchanged", prefixed, prefixed},
                                        {"248 drive relative unchanged", driveRelative248, driveRelative248},
                                        {"248 with a slash unchanged", slashed248, slashed248},
                                        {"248 device unchanged", device248, device248},
                                        {"short unchanged", L"C:\\x", L"C:\\x"},
                                    });
}

TEST(PathOpsTest, ExactPathPrefixesEveryFullPathWhateverItsLength) {
    ExpectCases(ExactPath, {
                               {"drive path", L"C:\\App\\web.ini.", L"\\\\?\\C:\\App\\web.ini."},
                               {"drive root", L"C:\\", L"\\\\?\\C:\\"},
                               {"network path", L"\\\\server\\share\\a.ini", L"\\\\?\\UNC\\server\\share\\a.ini"},
                               {"already prefixed", L"\\\\?\\C:\\a ", L"\\\\?\\C:\\a "},
                               {"network long form", L"\\\\?\\UNC\\s\\h\\a", L"\\\\?\\UNC\\s\\h\\a"},
                               {"device", L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
                               {"relative", L"App\\a.ini", L"App\\a.ini"},
                               {"with a slash", L"C:/App/a.ini", L"C:/App/a.ini"},
                               {"drive relative", L"C:a.ini", L"C:a.ini"},
                           });
}

TEST(PathOpsTest, PathNameTakesTextAfterLastBackslashOrAngle) {
    ExpectCases(PathName, {
                              {"file in folder", L"C:\\dir\\file.txt", L"file.txt"},
                              {"trailing backslash", L"C:\\dir\\", L""},
                              {"angle when no backslash", L"cab>inner.txt", L"inner.txt"},
                              {"backslash wins over angle", L"a>b\\c", L"c"},
                              {"angle after backslash ignored", L"C:\\x>y", L"x>y"},
                              {"bare name", L"file.txt", L"file.txt"},
                              {"empty", L"", L""},
                          });
}

TEST(PathOpsTest, PathDirectoryIsTheTextBeforeTheLastBackslash) {
    ExpectCases(PathDirectory, {
                                   {"no backslash", L"app.config", L""},
                                   {"bare server prefix", L"\\\\server", L""},
                                   {"server share", L"\\\\server\\share", L"\\\\server"},
                                   {"normal", L"C:\\data\\app.config", L"C:\\data"},
                                   {"drive root", L"C:\\app.config", L"C:"},
                                   {"leading backslash only", L"\\app.config", L""},
                                   {"trailing backslash", L"C:\\data\\", L"C:\\data"},
                               });
}

TEST(PathOpsTest, PathStemCutsNameAtItsLastFullStop) {
    ExpectCases(PathStem, {
                              {"double extension", L"C:\\dir\\archive.tar.gz", L"archive.tar"},
                              {"no full stop", L"C:\\dir\\README", L"README"},
                              {"dot in folder only", L"C:\\dir.d\\file", L"file"},
                              {"leading dot", L"C:\\dir\\.config", L""},
                              {"trailing dot", L"C:\\dir\\name.", L"name"},
                              {"bare name", L"web.config", L"web"},
                          });
}

TEST(PathOpsTest, PathExtensionIsEmptyWhenLastFullStopIsInAFolder) {
    ExpectCases(PathExtension, {
                                   {"simple", L"C:\\dir\\file.txt", L"txt"},
                                   {"double extension", L"C:\\dir\\archive.tar.gz", L"gz"},
                                   {"dot in folder only", L"C:\\dir.d\\file", L""},
                                   {"no full stop", L"C:\\dir\\file", L""},
                                   {"trailing dot", L"C:\\dir\\name.", L""},
                                   {"bare name", L"web.config", L"config"},
                                   {"empty", L"", L""},
                               });
}

TEST(PathOpsTest, HasInvalidFileNameLooksAtTheNameAlone) {
    EXPECT_FALSE(HasInvalidFileName(L"C:\\a\\b.ini"));
    EXPECT_FALSE(HasInvalidFileName(L"\\\\?\\C:\\a\\b.ini\\"));
    for (const wchar_t* name : {L"C:\\a\\b|c.ini", L"C:\\a\\b?.ini", L"C:\\a\\x:y", L"C:\\a\\b<c>"}) {
        EXPECT_TRUE(HasInvalidFileName(name)) << std::string(name, name + std::wcslen(name));
    }
}

}  // namespace
}  // namespace linemender
