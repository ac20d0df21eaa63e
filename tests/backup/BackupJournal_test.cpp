#include "backup/BackupJournal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/DebugLines.h"
#include "platform/RegistryKey.h"
#include "standin/control.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr wchar_t Product[] = L"{11111111-2222-3333-4444-555555555555}";
constexpr wchar_t OtherProduct[] = L"{99999999-2222-3333-4444-555555555555}";
constexpr wchar_t ConfigKey[] = L"Software\\Norvane\\Setwright\\Linemender Config";
constexpr wchar_t SetwrightKey[] = L"Software\\Norvane\\Setwright";
constexpr wchar_t NorvaneKey[] = L"Software\\Norvane";
const std::wstring ProductKey = std::wstring(ConfigKey) + L"\\" + Product;
const std::wstring OtherProductKey = std::wstring(ConfigKey) + L"\\" + OtherProduct;
const std::wstring Sep(1, L'\x0001');

class BackupJournalTest : public testing::DebugLogTest {
protected:
    std::wstring StoredText(const std::wstring& targetPath) {
        return standin::RegistryString(ProductKey, targetPath).value_or(L"");
    }
};

TEST_F(BackupJournalTest, TwoBackupsOfOneFileAreJoinedOldestFirst) {
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back"));
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a_1.ini.back"));
    EXPECT_EQ(StoredText(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back" + Sep + L"C:\\app\\a_1.ini.back");

    const std::vector<TargetFile> entries = ListBackupEntries(Product);
    ASSERT_EQ(entries.size(), 1u);
    const TargetFile& entry = entries[0];
    EXPECT_EQ(entry.Path, L"C:\\app\\a.ini");
    EXPECT_EQ(entry.Backup.Format(), L"C:\\app\\a.ini.back");
    EXPECT_FALSE(entry.KeepBackup);
    EXPECT_THAT(entry.RedundantBackups, ElementsAre(L"C:\\app\\a_1.ini.back"));
}

TEST_F(BackupJournalTest, AddAnswersWhetherTheRecordWasStored) {
    EXPECT_TRUE(AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back")));
    standin::FailNthCall("RegSetValueExW");
    EXPECT_FALSE(AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a_1.ini.back")));
    EXPECT_EQ(StoredText(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
    standin::FailCallsOn("RegCreateKeyExW", std::wstring(ConfigKey) + L"\\" + OtherProduct);
    EXPECT_FALSE(AddBackupEntry(OtherProduct, L"C:\\app\\b.ini", BackupRecord::Parse(L"*")));
}

// Writing the new record over records it could not read would lose the backup rollback needs.
// The journal reads its values once, when it opens; where that listing stopped short, the value
// itself is asked for.
TEST_F(BackupJournalTest, AddNeverOverwritesRecordsItCouldNotRead) {
    ASSERT_TRUE(AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back")));
    standin::FailNthCall("RegEnumValueW", 1, ERROR_ACCESS_DENIED);
    standin::FailNthCall("RegQueryValueExW", 1, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a_1.ini.back")));
    EXPECT_EQ(StoredText(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");

    standin::FailNthCall("RegEnumValueW", 1, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a_1.ini.back")));
    EXPECT_EQ(StoredText(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back" + Sep + L"C:\\app\\a_1.ini.back");
}

// One journal for a run: every later record of a target, under any spelling the registry takes
// for the same name, joins the records already there, also those of an earlier run.
TEST_F(BackupJournalTest, OneJournalJoinsEveryRecordOfATargetWhateverItsSpelling) {
    standin::SetRegistryString(ProductKey, L"C:\\app\\old.ini", L"C:\\app\\old.ini.back");
    BackupJournal journal(Product);
    const struct {
        std::wstring path;
        std::wstring record;
    } adds[] = {
        {L"C:\\app\\a.ini", L"C:\\app\\a.ini.back"},
        {L"C:\\app\\b.ini", L"*"},  // looks like a.ini to the journal's index, is another value
        {L"c:\\APP\\A.INI", L"C:\\app\\a_1.ini.back|1"},
        {L"C:\\app\\b.ini", L"C:\\app\\b.ini.back"},
        {L"C:\\APP\\OLD.INI", L"C:\\app\\old_1.ini.back"},
        {L"C:\\app\\\u00e9t\u00e9.ini", L"C:\\app\\\u00e9t\u00e9.ini.back"},
        {L"C:\\app\\\u00c9T\u00c9.ini", L"*"},
    };
    for (const auto& add : adds) EXPECT_TRUE(journal.AddBackupEntry(add.path, BackupRecord::Parse(add.record)));
    EXPECT_THAT(standin::RegistryValueNames(ProductKey),
                ElementsAre(L"C:\\app\\old.ini", L"C:\\app\\a.ini", L"C:\\app\\b.ini", L"C:\\app\\\u00e9t\u00e9.ini"));
    EXPECT_EQ(StoredText(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back" + Sep + L"C:\\app\\a_1.ini.back|1");
    EXPECT_EQ(StoredText(L"C:\\app\\b.ini"), L"*" + Sep + L"C:\\app\\b.ini.back");
    EXPECT_EQ(StoredText(L"C:\\app\\old.ini"), L"C:\\app\\old.ini.back" + Sep + L"C:\\app\\old_1.ini.back");
    EXPECT_EQ(StoredText(L"C:\\app\\\u00e9t\u00e9.ini"), L"C:\\app\\\u00e9t\u00e9.ini.back" + Sep + L"*");
}

// The key is opened and read once for the run; each record is then one registry write.
TEST_F(BackupJournalTest, OneJournalOpensItsKeyOnceAndWritesEachRecordOnce) {
    standin::SetRegistryString(ProductKey, L"C:\\app\\old.ini", L"*");
    {
        BackupJournal journal(Product);
        for (int n = 0; n < 50; ++n) {
            const std::wstring path = L"C:\\app\\f" + std::to_wstring(n) + L".ini";
            ASSERT_TRUE(journal.AddBackupEntry(path, BackupRecord::Parse(path + L".back")));
        }
    }
    EXPECT_EQ(standin::CallCount("RegOpenKeyExW") + standin::CallCount("RegCreateKeyExW"), 1);
    EXPECT_EQ(standin::CallCount("RegQueryValueExW"), 0);
    EXPECT_EQ(standin::CallCount("RegSetValueExW"), 50);
    EXPECT_EQ(standin::CallCount("RegCloseKey"), 1);
    EXPECT_EQ(standin::RegistryValueNames(ProductKey).size(), 51u);
}

TEST_F(BackupJournalTest, AddStoresTheFirstRecordOfATargetWithoutValue) {
    ASSERT_TRUE(AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"*")));
    EXPECT_EQ(StoredText(L"C:\\app\\a.ini"), L"*");
}

TEST_F(BackupJournalTest, ValuesReadBackAsEntries) {
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring backup;  // the first record as the entry holds it
        bool keep;
        std::vector<std::wstring> redundant;
    };
    const Case cases[] = {
        {"SingleBackup", L"C:\\a.txt.back", L"C:\\a.txt.back", false, {}},
        {"BuiltFromScratchThenEdited", L"*" + Sep + L"C:\\a.txt.back", L"*", false, {L"C:\\a.txt.back"}},
        {"KeepMarkOnFirstRecord", L"C:\\a.txt.back|1", L"C:\\a.txt.back|1", true, {}},
        {"AnyMarkOnFirstRecordKeeps", L"C:\\a.txt.back|x", L"C:\\a.txt.back|1", true, {}},
        {"KeepMarkOnLaterRecordStays",
         L"C:\\a.txt.back|1" + Sep + L"C:\\a_1.txt.back|1",
         L"C:\\a.txt.back|1",
         true,
         {L"C:\\a_1.txt.back|1"}},
        {"EmptyFirstRecord", Sep + L"C:\\a.txt.back", L"", false, {L"C:\\a.txt.back"}},
        {"TrailingSeparatorGivesEmptyRecord", L"C:\\a.txt.back" + Sep, L"C:\\a.txt.back", false, {L""}},
        {"ThreeRecords",
         L"C:\\a.txt.back" + Sep + L"C:\\a_1.txt.back" + Sep + L"C:\\a_2.txt.back|1",
         L"C:\\a.txt.back",
         false,
         {L"C:\\a_1.txt.back", L"C:\\a_2.txt.back|1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ResetPlatform();
        standin::SetRegistryString(ProductKey, L"C:\\a.txt", c.text);
        const std::vector<TargetFile> entries = ListBackupEntries(Product);
        ASSERT_EQ(entries.size(), 1u);
        const TargetFile& entry = entries[0];
        EXPECT_EQ(entry.Path, L"C:\\a.txt");
        EXPECT_EQ(entry.Backup.Format(), c.backup);
        EXPECT_EQ(entry.KeepBackup, c.keep);
        EXPECT_EQ(entry.RedundantBackups, c.redundant);
    }
}

TEST_F(BackupJournalTest, ListLogsPathAndWholeTextAsOneLine) {
    AttachLogger(true);
    standin::SetRegistryString(ProductKey, L"C:\\a.txt", L"C:\\a.txt.back|1" + Sep + L"*");
    ListBackupEntries(Product);
    EXPECT_THAT(DebugLines(),
                ElementsAre(L"Registry backup entry. File: C:\\a.txtBackup: C:\\a.txt.back|1" + Sep + L"*"));
}

TEST_F(BackupJournalTest, ListLogsNothingWithDebugOff) {
    AttachLogger(false);
    standin::SetRegistryString(ProductKey, L"C:\\a.txt", L"C:\\a.txt.back");
    const std::vector<TargetFile> entries = ListBackupEntries(Product);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Backup.Format(), L"C:\\a.txt.back");
    EXPECT_THAT(DebugLines(), IsEmpty());
}

TEST_F(BackupJournalTest, ListGivesOneEntryPerValueInRegistryOrder) {
    AddBackupEntry(Product, L"C:\\z.txt", BackupRecord::Parse(L"*"));
    AddBackupEntry(Product, L"C:\\a.txt", BackupRecord::Parse(L"C:\\a.txt.back|1"));
    AddBackupEntry(OtherProduct, L"C:\\other.txt", BackupRecord::Parse(L"C:\\other.txt.back"));
    const std::vector<TargetFile> entries = ListBackupEntries(Product);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Path, L"C:\\z.txt");
    EXPECT_EQ(entries[0].Backup.Format(), L"*");
    EXPECT_FALSE(entries[0].KeepBackup);
    EXPECT_EQ(entries[1].Path, L"C:\\a.txt");
    EXPECT_EQ(entries[1].Backup.Format(), L"C:\\a.txt.back|1");
    EXPECT_TRUE(entries[1].KeepBackup);
}

TEST_F(BackupJournalTest, ListOfMissingOrEmptyJournalIsEmpty) {
    EXPECT_THAT(ListBackupEntries(Product), IsEmpty());
    RegistryKey(ProductKey, HKEY_CURRENT_USER, true).EnsureKeyExists();
    EXPECT_THAT(ListBackupEntries(Product), IsEmpty());
}

TEST_F(BackupJournalTest, EmptyValueListsAsEntryThatNamesNoFile) {
    standin::SetRegistryString(ProductKey, L"C:\\a.txt", L"");
    const std::vector<TargetFile> entries = ListBackupEntries(Product);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Path, L"");
    EXPECT_EQ(entries[0].Backup.Format(), L"");
    EXPECT_TRUE(entries[0].KeepBackup);
    EXPECT_THAT(entries[0].RedundantBackups, IsEmpty());
}

// Target paths are the value names: a long one must not hide the files after it.
TEST_F(BackupJournalTest, ListIncludesLongTargetPathsAndThoseAfterThem) {
    const std::wstring longPath =
        L"C:\\" + std::wstring(120, L'd') + L"\\" + std::wstring(120, L'e') + L"\\" + std::wstring(100, L'f') + L".txt";
    AddBackupEntry(Product, L"C:\\first.txt", BackupRecord::Parse(L"C:\\first.txt.back"));
    AddBackupEntry(Product, longPath, BackupRecord::Parse(longPath + L".back"));
    AddBackupEntry(Product, L"C:\\last.txt", BackupRecord::Parse(L"*"));
    const std::vector<TargetFile> entries = ListBackupEntries(Product);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].Path, longPath);
    EXPECT_EQ(entries[1].Backup.Format(), longPath + L".back");
    EXPECT_EQ(entries[2].Path, L"C:\\last.txt");
}

TEST_F(BackupJournalTest, RemoveDeletesParentKeysOnlyWhenTheyHoldNothingElse) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, std::wstring>> values;  // key, value name (text "x")
        std::vector<std::wstring> expectedKept;
        std::vector<std::wstring> expectedGone;
    };
    const Case cases[] = {
        {"OnlyProduct", {{ProductKey, L"C:\\a.txt"}}, {L"Software"}, {ProductKey, ConfigKey, SetwrightKey, NorvaneKey}},
        {"EmptyProductKeyGoesToo", {}, {L"Software"}, {ProductKey, ConfigKey, SetwrightKey, NorvaneKey}},
        {"OtherProductKeepsConfigAndAbove",
         {{ProductKey, L"C:\\a.txt"}, {OtherProductKey, L"C:\\b.txt"}},
         {OtherProductKey, ConfigKey, SetwrightKey, NorvaneKey},
         {ProductKey}},
        {"ValuesOnConfigKeyDoNotKeepIt",
         {{ProductKey, L"C:\\a.txt"}, {ConfigKey, L"note"}},
         {L"Software"},
         {ProductKey, ConfigKey, SetwrightKey, NorvaneKey}},
        {"SetwrightWithValueStaysWithNorvane",
         {{ProductKey, L"C:\\a.txt"}, {SetwrightKey, L"note"}},
         {SetwrightKey, NorvaneKey},
         {ProductKey, ConfigKey}},
        {"SetwrightWithOtherSubkeyStaysWithNorvane",
         {{ProductKey, L"C:\\a.txt"}, {std::wstring(SetwrightKey) + L"\\Other", L"note"}},
         {std::wstring(SetwrightKey) + L"\\Other", SetwrightKey, NorvaneKey},
         {ProductKey, ConfigKey}},
        {"NorvaneWithValueStays",
         {{ProductKey, L"C:\\a.txt"}, {NorvaneKey, L"note"}},
         {NorvaneKey},
         {ProductKey, ConfigKey, SetwrightKey}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ResetPlatform();
        RegistryKey(ProductKey, HKEY_CURRENT_USER, true).EnsureKeyExists();
        for (const auto& [key, name] : c.values) standin::SetRegistryString(key, name, L"x");
        RemoveBackupJournal(Product);
        for (const std::wstring& key : c.expectedKept) EXPECT_TRUE(standin::RegistryKeyExists(key)) << "kept";
        for (const std::wstring& key : c.expectedGone) EXPECT_FALSE(standin::RegistryKeyExists(key)) << "gone";
        EXPECT_EQ(standin::OpenRegistryKeyCount(), 0);
    }
}

TEST_F(BackupJournalTest, RemoveWithoutJournalTouchesNoKey) {
    RegistryKey(ConfigKey, HKEY_CURRENT_USER, true).EnsureKeyExists();
    RemoveBackupJournal(Product);
    EXPECT_TRUE(standin::RegistryKeyExists(ConfigKey));  // empty, yet left alone
    EXPECT_EQ(standin::CallCount("RegDeleteKeyW"), 0);
}

}  // namespace
}  // namespace linemender
