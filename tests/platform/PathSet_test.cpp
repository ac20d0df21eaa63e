#include "platform/PathSet.h"

#include <gtest/gtest.h>

#include <string>

#include "support/HostFixture.h"

namespace linemender {
namespace {

using PathSetTest = testing::HostTest;

TEST_F(PathSetTest, FindsAPathByEverySpellingOfTheSameName) {
    PathSet set;
    set.Add(L"C:\\App\\Sub\\app.ini.back");
    set.Add(L"\\\\server\\share\\x.ini.back");
    struct Case {
        const char* name;
        std::wstring path;
        bool found;
    };
    const Case cases[] = {
        {"as added", L"C:\\App\\Sub\\app.ini.back", true},
        {"other case", L"c:\\APP\\sub\\APP.INI.BACK", true},
        {"long-path prefix", L"\\\\?\\C:\\App\\Sub\\app.ini.back", true},
        {"repeated backslashes", L"C:\\App\\\\Sub\\app.ini.back", true},
        {"trailing backslash", L"C:\\App\\Sub\\app.ini.back\\", true},
        {"network path", L"\\\\SERVER\\share\\x.ini.back", true},
        {"network path in its long form", L"\\\\?\\UNC\\server\\share\\x.ini.back", true},
        {"network path with a third leading backslash", L"\\\\\\server\\share\\x.ini.back", true},
        {"the target, not its backup", L"C:\\App\\Sub\\app.ini", false},
        {"another folder", L"C:\\App\\app.ini.back", false},
        {"a longer name", L"C:\\App\\Sub\\app.ini.back.back", false},
        {"a local path of the network name", L"C:\\server\\share\\x.ini.back", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set.Contains(c.path), c.found);
    }
}

TEST_F(PathSetTest, LettersBeyondAsciiCompareWithoutCase) {
    PathSet set;
    set.Add(L"C:\\Caf\xE9\\\x10D.ini.back");
    EXPECT_TRUE(set.Contains(L"C:\\CAF\xC9\\\x10C.INI.BACK"));
    EXPECT_FALSE(set.Contains(L"C:\\Cafe\\\x10D.ini.back"));
}

// Two spellings of one name are the same path; other names are not.
TEST_F(PathSetTest, SamePathFollowsTheSetsComparison) {
    struct Case {
        const char* name;
        std::wstring a;
        std::wstring b;
        bool same;
    };
    const Case cases[] = {
        {"other case", L"C:\\App\\web.ini", L"c:\\APP\\WEB.INI", true},
        {"long-path prefix", L"\\\\?\\C:\\App\\web.ini", L"C:\\App\\web.ini", true},
        {"letters beyond ASCII", L"C:\\Caf\xE9.ini", L"C:\\CAF\xC9.INI", true},
        {"a trailing dot is another name", L"C:\\App\\web.ini.", L"C:\\App\\web.ini", false},
        {"a trailing space is another name", L"C:\\App\\web.ini ", L"C:\\App\\web.ini", false},
        {"another folder", L"C:\\App\\a.ini", L"C:\\Ap\\a.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSamePath(c.a, c.b), c.same);
        EXPECT_EQ(IsSamePath(c.b, c.a), c.same);
    }
}

// A hashed map keyed by a name finds it in either case, and keeps names that only hash alike (same
// length, letters in the same places) apart; spellings are taken as given.
TEST_F(PathSetTest, NameMapFindsANameInEitherCaseAndTellsOtherNamesApart) {
    struct Case {
        const char* name;
        std::wstring a;
        std::wstring b;
        bool same;
    };
    const Case cases[] = {
        {"other case", L"C:\\App\\web.ini", L"c:\\APP\\WEB.INI", true},
        {"letters beyond ASCII", L"C:\\Caf\xE9\\\x10D.ini", L"C:\\CAF\xC9\\\x10C.INI", true},
        {"other letters in the same places", L"C:\\App\\app.ini", L"C:\\App\\web.ini", false},
        {"another letter beyond ASCII", L"C:\\Caf\xE9.ini", L"C:\\Caf\xE8.ini", false},
        {"a trailing dot is another name", L"C:\\App\\web.ini.", L"C:\\App\\web.ini", false},
        {"the long-path prefix is another spelling", L"\\\\?\\C:\\App\\web.ini", L"C:\\App\\web.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NameMap<int> keyed;
        keyed[c.a] = 1;
        const auto found = keyed.find(c.b);
        ASSERT_EQ(found != keyed.end(), c.same);
        if (c.same) {
            EXPECT_EQ(found->second, 1);
        }
        keyed[c.b] = 2;
        EXPECT_EQ(keyed.size(), c.same ? 1u : 2u);
        EXPECT_EQ(keyed.at(c.a), c.same ? 2 : 1);
    }
}

TEST_F(PathSetTest, CanonicalSpellingKeepsTheLettersAndTheLeadingPair) {
    EXPECT_EQ(CanonicalSpelling(L"\\\\?\\C:\\A\\\\b\\"), L"C:\\A\\b");
    EXPECT_EQ(CanonicalSpelling(L"\\\\?\\UNC\\srv\\s\\f"), L"\\\\srv\\s\\f");
    EXPECT_EQ(CanonicalSpelling(L"\\folder\\\\file"), L"\\folder\\file");
    EXPECT_EQ(CanonicalSpelling(L""), L"");
}

}  // namespace
}  // namespace linemender
