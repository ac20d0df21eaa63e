#include "platform/RegistryKey.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/UniqueHandle.h"
#include "standin/control.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr wchar_t Parent[] = L"Software\\LinemenderTest";
constexpr wchar_t Child[] = L"Software\\LinemenderTest\\Child";

class RegistryKeyTest : public testing::HostTest {};

// A REG_SZ value of exactly these bytes, which the key object itself never writes.
void StoreBytes(const std::wstring& subkeyPath, const std::wstring& name, const std::vector<BYTE>& bytes) {
    KeyOwner key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkeyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.Receive(), nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key.Get(), name.c_str(), 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
}

// Every value of the key as (name, text), and whether the listing reached the end.
std::pair<bool, std::vector<std::pair<std::wstring, std::wstring>>> Listed(const RegistryKey& key) {
    std::vector<RegistryValue> values;
    const bool complete = key.ListValues(values);
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    for (const RegistryValue& value : values) pairs.emplace_back(value.Name, value.Text);
    return {complete, pairs};
}

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// A value that is missing, or of another type, reads as empty text: only a key or a value that
// could not be read answers false.
TEST_F(RegistryKeyTest, ReadStringIfPresentCases) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::wstring expected;
        bool read = true;
    };
    const Case cases[] = {
        {"DwordReadsEmpty", [] { standin::SetRegistryDword(Parent, L"v", 7); }, L""},
        {"ExpandStringStaysUnexpanded",
         [] { standin::SetRegistryString(Parent, L"v", L"%TEMP%\\x.txt", REG_EXPAND_SZ); }, L"%TEMP%\\x.txt"},
        {"WrittenTextReadsBackUnchanged",
         [] { RegistryKey(Parent, HKEY_CURRENT_USER, true).WriteString(L"v", L"C:\\a b\\c.txt|1"); },
         L"C:\\a b\\c.txt|1"},
        {"TextEndingInNulLosesOnlyThatOne", [] { standin::SetRegistryString(Parent, L"v", std::wstring(L"ab\0", 3)); },
         std::wstring(L"ab\0", 3)},
        {"EmptyTextReadsEmpty", [] { standin::SetRegistryString(Parent, L"v", L""); }, L""},
        // Half a unit more than the text: the buffer must hold every byte the registry delivers.
        {"OddByteCountReadsWithinItsBuffer",
         [] {
             StoreBytes(Parent, L"v", {'a', 0, 'b', 0, 0});
         },
         L"ab"},
        {"MissingValueReadsEmpty", [] { standin::SetRegistryString(Parent, L"other", L"x"); }, L""},
        {"MissingKeyIsNotRead", [] {}, L"", false},
        {"RefusedReadIsNotRead",
         [] {
             standin::SetRegistryString(Parent, L"v", L"x");
             standin::FailNthCall("RegQueryValueExW", 1, ERROR_ACCESS_DENIED);
         },
         L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ResetPlatform();
        c.arrange();
        const RegistryKey key(Parent, HKEY_CURRENT_USER, false);
        std::wstring text = L"stale";
        EXPECT_EQ(key.ReadStringIfPresent(L"v", text), c.read);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(RegistryKeyTest, DeleteChildKeyCases) {
    struct Case {
        const char* name;
        int values;      // values the child holds
        bool hasSubkey;  // the child has a subkey of its own
        bool childExists;
        bool force;
        bool expectedResult;
        bool expectedChildLeft;
    };
    const Case cases[] = {
        {"WithoutForceChildWithValueStays", 1, false, true, false, true, true},
        {"WithoutForceEmptyChildGoes", 0, false, true, false, true, false},
        {"WithForceChildWithValuesGoes", 2, false, true, true, true, false},
        {"WithForceChildWithSubkeyStays", 1, true, true, true, false, true},
        {"WithoutForceChildWithSubkeyStays", 0, true, true, false, false, true},
        {"WithForceMissingChildFails", 0, false, false, true, false, false},
        {"WithoutForceMissingChildFails", 0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ResetPlatform();
        RegistryKey(Parent, HKEY_CURRENT_USER, true).EnsureKeyExists();
        if (c.childExists) RegistryKey(Child, HKEY_CURRENT_USER, true).EnsureKeyExists();
        for (int i = 0; i < c.values; ++i) standin::SetRegistryString(Child, L"v" + std::to_wstring(i), L"x");
        if (c.hasSubkey) RegistryKey(std::wstring(Child) + L"\\Grandchild", HKEY_CURRENT_USER, true).EnsureKeyExists();

        RegistryKey parent(Parent, HKEY_CURRENT_USER, true);
        EXPECT_EQ(parent.DeleteChildKey(L"Child", c.force), c.expectedResult);
        EXPECT_EQ(standin::RegistryKeyExists(Child), c.expectedChildLeft);
        EXPECT_TRUE(standin::RegistryKeyExists(Parent));
    }
}

TEST_F(RegistryKeyTest, WriteStringCreatesEveryMissingLevel) {
    const std::wstring deep = L"Software\\A\\B\\C\\D";
    RegistryKey key(deep, HKEY_CURRENT_USER, true);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_TRUE(key.WriteString(L"name", L"value"));
    EXPECT_TRUE(key.IsOpen());
    for (const wchar_t* level : {L"Software\\A", L"Software\\A\\B", L"Software\\A\\B\\C", L"Software\\A\\B\\C\\D"}) {
        EXPECT_TRUE(standin::RegistryKeyExists(level)) << ::testing::PrintToString(std::wstring(level));
    }
    EXPECT_EQ(standin::RegistryString(deep, L"name"), L"value");
}

TEST_F(RegistryKeyTest, ClosedKeyAnswersEmptyAndFalse) {
    RegistryKey key(L"Software\\Missing", HKEY_CURRENT_USER, false);
    EXPECT_FALSE(key.IsOpen());
    std::wstring text;
    EXPECT_FALSE(key.ReadStringIfPresent(L"v", text));
    EXPECT_EQ(Listed(key), std::make_pair(false, Pairs{}));
    EXPECT_FALSE(key.DeleteChildKey(L"Child", true));
    EXPECT_FALSE(standin::RegistryKeyExists(L"Software\\Missing"));
}

// Rollback and commit only read the journal: their keys ask for no right to change it.
TEST_F(RegistryKeyTest, KeyOpenedForReadingRefusesWrites) {
    RegistryKey(Parent, HKEY_CURRENT_USER, true).WriteString(L"v", L"old");
    RegistryKey reader(Parent, HKEY_CURRENT_USER, false);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_FALSE(reader.WriteString(L"v", L"new"));
    std::wstring text;
    EXPECT_TRUE(reader.ReadStringIfPresent(L"v", text));
    EXPECT_EQ(text, L"old");
    EXPECT_TRUE(RegistryKey(Parent, HKEY_CURRENT_USER, true).WriteString(L"v", L"new"));
    EXPECT_TRUE(reader.ReadStringIfPresent(L"v", text));
    EXPECT_EQ(text, L"new");
}

TEST_F(RegistryKeyTest, FailedCreateMakesWriteStringFalse) {
    standin::FailNthCall("RegCreateKeyExW");
    RegistryKey key(Parent, HKEY_CURRENT_USER, true);
    EXPECT_FALSE(key.WriteString(L"v", L"x"));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(standin::RegistryKeyExists(Parent));
}

TEST_F(RegistryKeyTest, EnsureKeyExistsOnOpenKeyCreatesNothing) {
    RegistryKey(Parent, HKEY_CURRENT_USER, true).EnsureKeyExists();
    RegistryKey key(Parent, HKEY_CURRENT_USER, true);
    ASSERT_TRUE(key.IsOpen());
    const int creates = standin::CallCount("RegCreateKeyExW");
    key.EnsureKeyExists();
    EXPECT_EQ(standin::CallCount("RegCreateKeyExW"), creates);
}

TEST_F(RegistryKeyTest, HandlesAreClosedWhenKeysEnd) {
    RegistryKey(Child, HKEY_CURRENT_USER, true).WriteString(L"v", L"x");
    EXPECT_EQ(standin::OpenRegistryKeyCount(), 0);
    {
        RegistryKey parent(Parent, HKEY_CURRENT_USER, true);
        EXPECT_EQ(standin::OpenRegistryKeyCount(), 1);
        EXPECT_TRUE(parent.DeleteChildKey(L"Child", false));  // holds a value: left alone
        EXPECT_EQ(standin::OpenRegistryKeyCount(), 1);
    }
    EXPECT_EQ(standin::OpenRegistryKeyCount(), 0);
}

TEST_F(RegistryKeyTest, ListValuesEmptyForKeyWithoutValues) {
    RegistryKey(Parent, HKEY_CURRENT_USER, true).EnsureKeyExists();
    const RegistryKey key(Parent, HKEY_CURRENT_USER, false);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(Listed(key), std::make_pair(true, Pairs{}));
}

TEST_F(RegistryKeyTest, ListValuesGivesNamesAndTextsInCreationOrder) {
    standin::SetRegistryString(Parent, L"zeta", L"1");
    standin::SetRegistryDword(Parent, L"alpha", 2);
    standin::SetRegistryString(Parent, L"mid", L"%TEMP%", REG_EXPAND_SZ);
    standin::SetRegistryString(Parent, L"empty", L"");
    StoreBytes(Parent, L"odd", {'a', 0, 'b', 0, 0});
    EXPECT_EQ(
        Listed(RegistryKey(Parent, HKEY_CURRENT_USER, false)),
        std::make_pair(true,
                       Pairs{{L"zeta", L"1"}, {L"alpha", L""}, {L"mid", L"%TEMP%"}, {L"empty", L""}, {L"odd", L"ab"}}));
}

// Journal value names are full target paths; a long one must not hide the names after it.
TEST_F(RegistryKeyTest, ListValuesListsLongNamesAndTextsAndTheValuesAfterThem) {
    const std::wstring name259(259, L'a');
    const std::wstring name260(260, L'b');
    const std::wstring name300 = L"C:\\" + std::wstring(297, L'c');
    const std::wstring name1000 = L"C:\\" + std::wstring(997, L'd');
    const std::wstring longText(5000, L't');
    Pairs expected;
    for (const std::wstring& name : {std::wstring(L"first"), name259, name300, std::wstring(L"middle"), name260,
                                     name1000, std::wstring(L"last")}) {
        const std::wstring text = name == L"middle" ? longText : L"x";
        standin::SetRegistryString(Parent, name, text);
        expected.emplace_back(name, text);
    }
    EXPECT_EQ(Listed(RegistryKey(Parent, HKEY_CURRENT_USER, false)), std::make_pair(true, expected));
}

// When the key cannot tell its longest name, a name that does not fit the usual buffer is sized
// again, and if the key still cannot tell, it ends the listing rather than arrive cut short.
TEST_F(RegistryKeyTest, ListValuesSizesItsBuffersAgainOrStopsIncomplete) {
    standin::SetRegistryString(Parent, L"first", L"x");
    standin::SetRegistryString(Parent, std::wstring(300, L'c'), std::wstring(3000, L'y'));
    standin::SetRegistryString(Parent, L"last", L"x");
    standin::FailNthCall("RegQueryInfoKeyW");
    EXPECT_EQ(Listed(RegistryKey(Parent, HKEY_CURRENT_USER, false)),
              std::make_pair(
                  true, Pairs{{L"first", L"x"}, {std::wstring(300, L'c'), std::wstring(3000, L'y')}, {L"last", L"x"}}));
    standin::InjectFault({"RegQueryInfoKeyW", L"", 1, true, 0});
    EXPECT_EQ(Listed(RegistryKey(Parent, HKEY_CURRENT_USER, false)), std::make_pair(false, Pairs{{L"first", L"x"}}));
}

TEST_F(RegistryKeyTest, ListValuesStopsAtFirstEnumerationFailure) {
    standin::SetRegistryString(Parent, L"first", L"x");
    standin::SetRegistryString(Parent, L"second", L"x");
    standin::SetRegistryString(Parent, L"third", L"x");
    standin::FailNthCall("RegEnumValueW", 2);
    EXPECT_EQ(Listed(RegistryKey(Parent, HKEY_CURRENT_USER, false)), std::make_pair(false, Pairs{{L"first", L"x"}}));
}

}  // namespace
}  // namespace linemender
