#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "standin/StandInTestSupport.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;

constexpr wchar_t KeyPath[] = L"Software\\Test\\Journal";
constexpr REGSAM ReadAccess = 0x20019;
constexpr REGSAM WriteAccess = 0x2001F;

class OwnedKey {
public:
    OwnedKey() = default;
    ~OwnedKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;
    HKEY Get() const { return key_; }
    PHKEY Receive() { return &key_; }

private:
    HKEY key_ = nullptr;
};

class RegistryTest : public StandInTest {
protected:
    LONG Open(OwnedKey& key, const wchar_t* path, REGSAM access = ReadAccess, HKEY root = HKEY_CURRENT_USER) {
        return RegOpenKeyExW(root, path, 0, access, key.Receive());
    }
    LONG Create(OwnedKey& key, const wchar_t* path, DWORD* disposition = nullptr, HKEY root = HKEY_CURRENT_USER) {
        return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Receive(),
                               disposition);
    }
    static LONG SetString(HKEY key, const std::wstring& name, const std::wstring& text) {
        const std::u16string units(text.begin(), text.end());
        return RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(units.c_str()),
                              static_cast<DWORD>((units.size() + 1) * 2));
    }
    static std::vector<std::wstring> EnumeratedNames(HKEY key) {
        std::vector<std::wstring> names;
        for (DWORD index = 0;; ++index) {
            std::wstring name(300, L'\0');
            DWORD length = static_cast<DWORD>(name.size());
            if (RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            names.push_back(name.substr(0, length));
        }
        return names;
    }
};

TEST_F(RegistryTest, CreateMakesMissingLevelsAndTellsDisposition) {
    DWORD disposition = 0;
    {
        OwnedKey key;
        ASSERT_EQ(Create(key, KeyPath, &disposition), ERROR_SUCCESS);
        EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    }
    EXPECT_TRUE(standin::RegistryKeyExists(L"Software"));
    EXPECT_TRUE(standin::RegistryKeyExists(L"software\\TEST"));
    OwnedKey again;
    ASSERT_EQ(Create(again, L"SOFTWARE\\test\\journal", &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
}

TEST_F(RegistryTest, OpenOfMissingKeyFailsAndInvalidHandlesAreRefused) {
    OwnedKey key;
    EXPECT_EQ(Open(key, KeyPath), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.Get(), nullptr);
    EXPECT_EQ(SetString(reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x1234)), L"v", L"x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x1234))), ERROR_INVALID_HANDLE);
    EXPECT_EQ(standin::OpenRegistryKeyCount(), 0);
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrderWithNamesAsGiven) {
    OwnedKey key;
    ASSERT_EQ(Create(key, KeyPath), ERROR_SUCCESS);
    for (const wchar_t* name : {L"C:\\zeta.txt", L"C:\\Alpha.txt", L"C:\\mid.txt"}) {
        ASSERT_EQ(SetString(key.Get(), name, L"backup"), ERROR_SUCCESS);
    }
    ASSERT_EQ(SetString(key.Get(), L"c:\\ALPHA.TXT", L"replaced"), ERROR_SUCCESS);  // same value, any case
    EXPECT_THAT(EnumeratedNames(key.Get()), ElementsAre(L"C:\\zeta.txt", L"C:\\Alpha.txt", L"C:\\mid.txt"));
    EXPECT_EQ(standin::RegistryString(KeyPath, L"C:\\alpha.txt"), L"replaced");
    EXPECT_THAT(standin::RegistryValueNames(KeyPath), ElementsAre(L"C:\\zeta.txt", L"C:\\Alpha.txt", L"C:\\mid.txt"));
}

TEST_F(RegistryTest, EnumerationNameBufferCountsTheTerminator) {
    standin::SetRegistryString(KeyPath, L"abcd", L"x");
    OwnedKey key;
    ASSERT_EQ(Open(key, KeyPath), ERROR_SUCCESS);
    wchar_t name[8] = {};
    DWORD length = 4;  // room for the four characters but not the NUL
    EXPECT_EQ(RegEnumValueW(key.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    length = 5;
    EXPECT_EQ(RegEnumValueW(key.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::wstring(name), L"abcd");
    length = 8;
    EXPECT_EQ(RegEnumValueW(key.Get(), 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, QueryFollowsTheSizeProtocol) {
    standin::SetRegistryString(KeyPath, L"text", L"hello");
    standin::SetRegistryDword(KeyPath, L"number", 0x01020304);
    OwnedKey key;
    ASSERT_EQ(Open(key, KeyPath), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExW(key.Get(), L"TEXT", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 12u);  // five units and the terminator, two bytes each
    std::u16string units(6, u'?');
    DWORD small = 10;
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"text", nullptr, &type, reinterpret_cast<BYTE*>(units.data()), &small),
              ERROR_MORE_DATA);
    EXPECT_EQ(small, 12u);
    ASSERT_EQ(RegQueryValueExW(key.Get(), L"text", nullptr, &type, reinterpret_cast<BYTE*>(units.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(units, std::u16string(u"hello\0", 6));
    DWORD number = 0;
    size = sizeof number;
    ASSERT_EQ(RegQueryValueExW(key.Get(), L"number", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(number, 0x01020304u);
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, SetNeedsSetValueAccess) {
    standin::SetRegistryString(KeyPath, L"v", L"old");
    OwnedKey reader;
    ASSERT_EQ(Open(reader, KeyPath, ReadAccess), ERROR_SUCCESS);
    EXPECT_EQ(SetString(reader.Get(), L"v", L"new"), ERROR_ACCESS_DENIED);
    OwnedKey writer;
    ASSERT_EQ(Open(writer, KeyPath, WriteAccess), ERROR_SUCCESS);
    EXPECT_EQ(SetString(writer.Get(), L"v", L"new"), ERROR_SUCCESS);
    EXPECT_EQ(standin::RegistryString(KeyPath, L"v"), L"new");
}

TEST_F(RegistryTest, QueryInfoTellsLongValueNamesAndCounts) {
    const std::wstring longName = L"C:\\" + std::wstring(16000, L'n');
    standin::SetRegistryString(KeyPath, L"short", L"a much longer text value");
    standin::SetRegistryString(KeyPath, longName, L"x");
    standin::SetRegistryString(std::wstring(KeyPath) + L"\\Child", L"v", L"x");
    OwnedKey key;
    ASSERT_EQ(Open(key, KeyPath), ERROR_SUCCESS);
    DWORD subKeys = 0;
    DWORD values = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &longestName,
                               &longestData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(longestName, longName.size());  // characters, without the NUL
    EXPECT_EQ(longestData, 50u);              // 24 characters and the NUL, in bytes
    EXPECT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);

    std::wstring name(longestName + 1, L'\0');
    DWORD length = longestName + 1;
    ASSERT_EQ(RegEnumValueW(key.Get(), 1, name.data(), &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(name.substr(0, length), longName);
}

TEST_F(RegistryTest, ValueNamesBeyondTheLimitAreRefused) {
    OwnedKey key;
    ASSERT_EQ(Create(key, KeyPath), ERROR_SUCCESS);
    EXPECT_EQ(SetString(key.Get(), std::wstring(16383, L'a'), L"x"), ERROR_SUCCESS);
    EXPECT_EQ(SetString(key.Get(), std::wstring(16384, L'b'), L"x"), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DeleteRefusesKeysWithSubkeys) {
    standin::SetRegistryString(L"Software\\Test\\Parent\\Child", L"v", L"x");
    OwnedKey test;
    ASSERT_EQ(Open(test, L"Software\\Test", WriteAccess), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(test.Get(), L"Parent"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(standin::RegistryKeyExists(L"Software\\Test\\Parent\\Child"));
    EXPECT_EQ(RegDeleteKeyW(test.Get(), L"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(test.Get(), L"PARENT\\child"), ERROR_SUCCESS);  // values do not stop it
    EXPECT_FALSE(standin::RegistryKeyExists(L"Software\\Test\\Parent\\Child"));
    EXPECT_EQ(RegDeleteKeyW(test.Get(), L"Parent"), ERROR_SUCCESS);
    EXPECT_FALSE(standin::RegistryKeyExists(L"Software\\Test\\Parent"));
}

TEST_F(RegistryTest, HandlesOnADeletedKeyReportIt) {
    standin::SetRegistryString(KeyPath, L"v", L"x");
    OwnedKey key;
    ASSERT_EQ(Open(key, KeyPath, WriteAccess), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, KeyPath), ERROR_SUCCESS);
    constexpr LONG KeyDeleted = 1018;
    EXPECT_EQ(SetString(key.Get(), L"v", L"y"), KeyDeleted);
    EXPECT_FALSE(standin::RegistryKeyExists(KeyPath));
}

TEST_F(RegistryTest, KeysOpenBelowAParentHandle) {
    standin::SetRegistryString(KeyPath, L"v", L"x");
    OwnedKey parent;
    ASSERT_EQ(Open(parent, L"Software\\Test"), ERROR_SUCCESS);
    OwnedKey child;
    ASSERT_EQ(Open(child, L"journal", ReadAccess, parent.Get()), ERROR_SUCCESS);
    EXPECT_THAT(EnumeratedNames(child.Get()), ElementsAre(L"v"));
    OwnedKey created;
    EXPECT_EQ(Create(created, L"New", nullptr, parent.Get()), ERROR_ACCESS_DENIED);  // read-only parent
    EXPECT_EQ(standin::OpenRegistryKeyCount(), 2);
}

TEST_F(RegistryTest, FaultSubjectsAreSubkeyPathsAndValueNames) {
    standin::FailCallsOn("RegCreateKeyExW", KeyPath, ERROR_OUTOFMEMORY);
    OwnedKey key;
    EXPECT_EQ(Create(key, KeyPath), static_cast<LONG>(ERROR_OUTOFMEMORY));
    EXPECT_FALSE(standin::RegistryKeyExists(KeyPath));
    ASSERT_EQ(Create(key, L"Software\\Other"), ERROR_SUCCESS);
    standin::FailCallsOn("RegSetValueExW", L"bad");
    EXPECT_EQ(SetString(key.Get(), L"bad", L"x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetString(key.Get(), L"good", L"x"), ERROR_SUCCESS);
    EXPECT_THAT(standin::RegistryValueNames(L"Software\\Other"), ElementsAre(L"good"));
}

TEST_F(RegistryTest, ResetEmptiesTheTreeAndForgetsHandles) {
    OwnedKey key;
    ASSERT_EQ(Create(key, KeyPath), ERROR_SUCCESS);
    standin::ResetPlatform();
    EXPECT_FALSE(standin::RegistryKeyExists(KeyPath));
    EXPECT_EQ(standin::OpenRegistryKeyCount(), 0);
    EXPECT_EQ(SetString(key.Get(), L"v", L"x"), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace standin::testing
