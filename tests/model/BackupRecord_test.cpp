#include "model/BackupRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace linemender {
namespace {

// Every stored record reads as a kind, a path and a keep mark; formatting gives the text back
// byte for byte wherever the mark, if any, is exactly "|1", and the normal form otherwise.
TEST(BackupRecordTest, StoredTextsReadBackAndFormatAgain) {
    struct Case {
        const char* name;
        std::wstring stored;
        BackupKind kind;
        std::wstring path;
        bool keep;
        std::wstring formatted;
    };
    const Case cases[] = {
        {"no backup", L"", BackupKind::None, L"", false, L""},
        {"built from scratch", L"*", BackupKind::BuiltFromScratch, L"", false, L"*"},
        {"copy", L"C:\\app\\a.ini.back", BackupKind::Copy, L"C:\\app\\a.ini.back", false, L"C:\\app\\a.ini.back"},
        {"kept copy", L"C:\\app\\a.ini.back|1", BackupKind::Copy, L"C:\\app\\a.ini.back", true,
         L"C:\\app\\a.ini.back|1"},
        {"long path form", L"\\\\?\\C:\\app\\a.ini.back|1", BackupKind::Copy, L"\\\\?\\C:\\app\\a.ini.back", true,
         L"\\\\?\\C:\\app\\a.ini.back|1"},
        {"star inside a path is a path", L"C:\\a*.back", BackupKind::Copy, L"C:\\a*.back", false, L"C:\\a*.back"},
        {"star with more is a path", L"**", BackupKind::Copy, L"**", false, L"**"},
        // Stored values the library never writes: the path ends at the first "|" and any mark keeps.
        {"built from scratch with mark", L"*|1", BackupKind::BuiltFromScratch, L"", true, L"*|1"},
        {"mark alone", L"|1", BackupKind::None, L"", true, L"|1"},
        {"bar alone", L"|", BackupKind::None, L"", true, L"|1"},
        {"other mark keeps", L"C:\\a.back|0", BackupKind::Copy, L"C:\\a.back", true, L"C:\\a.back|1"},
        {"empty mark keeps", L"C:\\a.back|", BackupKind::Copy, L"C:\\a.back", true, L"C:\\a.back|1"},
        {"second bar ignored", L"C:\\a.back|1|x", BackupKind::Copy, L"C:\\a.back", true, L"C:\\a.back|1"},
        {"star before a mark of its own", L"*|x", BackupKind::BuiltFromScratch, L"", true, L"*|1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BackupRecord record = BackupRecord::Parse(c.stored);
        EXPECT_EQ(record.Kind, c.kind);
        EXPECT_EQ(record.Path, c.path);
        EXPECT_EQ(record.Keep, c.keep);
        EXPECT_EQ(record.Format(), c.formatted);
        EXPECT_EQ(BackupRecord::Parse(record.Format()), record);  // the normal form reads back the same
    }
}

TEST(BackupRecordTest, RecordsTheRunWritesFormatAsTheJournalStoresThem) {
    struct Case {
        const char* name;
        BackupRecord record;
        std::wstring stored;
    };
    const Case cases[] = {
        {"built from scratch", BackupRecord::BuiltFromScratch(), L"*"},
        {"copy", BackupRecord::CopyAt(L"C:\\app\\a_1.ini.back", false), L"C:\\app\\a_1.ini.back"},
        {"kept copy", BackupRecord::CopyAt(L"C:\\app\\a.ini.back", true), L"C:\\app\\a.ini.back|1"},
        {"none", BackupRecord{}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record.Format(), c.stored);
        EXPECT_EQ(BackupRecord::Parse(c.stored), c.record);
    }
}

}  // namespace
}  // namespace linemender
