#include "driver/Apply.h"

#include <gtest/gtest.h>

#include <string>

#include "support/HostFixture.h"

namespace linemender {
namespace {

using EditedFilesTest = testing::HostTest;

TargetFile Recorded(const std::wstring& path, const std::wstring& backup) {
    TargetFile file(path, false);
    file.Backup = BackupRecord::CopyAt(backup, false);
    return file;
}

// Final paths come from the file system, but two opens may still spell one name in other cases:
// the file system compares names ordinally, ignoring case, and so must the run's one record.
TEST_F(EditedFilesTest, FinalPathsAreOneFileWhenTheFileSystemComparesTheirNamesAsEqual) {
    struct Case {
        const char* name;
        std::wstring recorded;
        std::wstring asked;
        bool sameFile;
    };
    const Case cases[] = {
        {"same spelling", L"C:\\App\\a.ini", L"C:\\App\\a.ini", true},
        {"ASCII letters in other cases", L"C:\\App\\a.ini", L"c:\\APP\\A.INI", true},
        {"letters beyond ASCII in other cases", L"C:\\Caf\u00e9\\\u0444.ini", L"C:\\CAF\u00c9\\\u0424.ini", true},
        {"another name", L"C:\\App\\a.ini", L"C:\\App\\b.ini", false},
        {"a longer name", L"C:\\App\\a.ini", L"C:\\App\\a.ini2", false},
        // Ordinal: an accent is a unit of its own, not a letter's variant.
        {"an accented letter", L"C:\\App\\e.ini", L"C:\\App\\\u00e9.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditedFiles edited;
        edited.Remember(c.recorded, Recorded(c.recorded, c.recorded + L".back"));

        const TargetFile* found = edited.Find(c.asked);

        ASSERT_EQ(found != nullptr, c.sameFile);
        if (found != nullptr) {
            EXPECT_EQ(found->Path, c.recorded);
            EXPECT_EQ(found->Backup.Path, c.recorded + L".back");
        }
        // A second reach through the other spelling keeps one record, never two.
        edited.Remember(c.asked, Recorded(c.asked, c.asked + L".back"));
        EXPECT_EQ(edited.Find(c.recorded)->Path, c.sameFile ? c.asked : c.recorded);
    }
}

// What a set found is the undo of its own write alone, and only once.
TEST_F(EditedFilesTest, FoundBytesAreTakenOnceByTheFileTheyWereKeptFor) {
    EditedFiles edited;
    edited.KeepFound(FoundContent{L"C:\\app\\a.ini", L"C:\\app\\a.ini", {}, "found", FILE_ATTRIBUTE_NORMAL, {}});

    EXPECT_FALSE(edited.TakeFound(L"C:\\app\\b.ini").has_value());
    const auto taken = edited.TakeFound(L"C:\\app\\a.ini");
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->Bytes, "found");
    EXPECT_FALSE(edited.TakeFound(L"C:\\app\\a.ini").has_value());

    edited.KeepFound(FoundContent{L"C:\\app\\a.ini", L"C:\\app\\a.ini", {}, "again", FILE_ATTRIBUTE_NORMAL, {}});
    edited.DropFound();
    EXPECT_FALSE(edited.TakeFound(L"C:\\app\\a.ini").has_value());
}

}  // namespace
}  // namespace linemender
