// The folders a check runs on: sample folders given with --dir, and the package's own for the keys
// they leave.
#include "FolderKeys.h"

#include <gtest/gtest.h>

namespace linemender::check {
namespace {

TEST(WithPackageFolders, GivenFoldersWinForTheirKeysAndThePackageGivesTheRest) {
    const std::map<std::wstring, std::wstring> package{{L"CONFDIR", L"C:\\img\\App\\conf\\"},
                                                       {L"INSTALLDIR", L"C:\\img\\App\\"},
                                                       {L"TARGETDIR", L"C:\\img\\"}};
    struct Case {
        const char* name;
        FolderList given;
        FolderList expected;
    };
    const Case cases[] = {
        {"NoneGiven",
         {},
         {{L"CONFDIR", L"C:\\img\\App\\conf\\"}, {L"INSTALLDIR", L"C:\\img\\App\\"}, {L"TARGETDIR", L"C:\\img\\"}}},
        {"OneGiven",
         {{L"INSTALLDIR", L"samples"}},
         {{L"INSTALLDIR", L"samples"}, {L"CONFDIR", L"C:\\img\\App\\conf\\"}, {L"TARGETDIR", L"C:\\img\\"}}},
        // A key the package lacks stays, so the check can refuse it by name.
        {"UnknownKeyKept",
         {{L"installdir", L"samples"}},
         {{L"installdir", L"samples"},
          {L"CONFDIR", L"C:\\img\\App\\conf\\"},
          {L"INSTALLDIR", L"C:\\img\\App\\"},
          {L"TARGETDIR", L"C:\\img\\"}}},
        {"EveryKeyGiven",
         {{L"TARGETDIR", L"t"}, {L"CONFDIR", L"c"}, {L"INSTALLDIR", L"i"}},
         {{L"TARGETDIR", L"t"}, {L"CONFDIR", L"c"}, {L"INSTALLDIR", L"i"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithPackageFolders(c.given, package), c.expected);
    }
}

}  // namespace
}  // namespace linemender::check
