#include "backup/RollbackCommit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/BackupFiles.h"
#include "backup/BackupJournal.h"
#include "backup/DebugLines.h"
#include "platform/FileSystem.h"
#include "platform/RegistryKey.h"
#include "standin/control.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr wchar_t Product[] = L"{11111111-2222-3333-4444-555555555555}";
const std::wstring Sep(1, L'\x0001');

// The entry of a journal value whose first record is stored as backup.
TargetFile Entry(const std::wstring& path, const std::wstring& backup, bool keep = false,
                 std::vector<std::wstring> redundant = {}) {
    TargetFile file(path, keep);
    file.Backup = BackupRecord::Parse(backup);
    file.RedundantBackups = std::move(redundant);
    return file;
}

class RollbackCommitTest : public testing::DebugLogTest {
protected:
    void SetUp() override {
        DebugLogTest::SetUp();
        AttachLogger(true);
    }

    // What the rollback action runs between its start and end lines, in the sets' folders.
    void RunRollbackAction() {
        RollbackJournal(Product, setFolders_);
        RemoveBackupJournal(Product);
    }

    void Commit() { CommitCleanup(Product, setFolders_); }

    // One entry rolled back as the rollback action does, or backed up as the configuration does.
    bool Rollback(const TargetFile& file) {
        FolderPlaces places(setFolders_);
        return RollbackTxtFile(file, places);
    }
    BackupRecord Backup(const TargetFile& file) {
        FolderPlaces places(setFolders_);
        return BackupTargetFile(file, places);
    }

    // The final paths of the sets' folders the actions run with.
    std::vector<std::wstring> setFolders_{L"C:\\app", L"C:\\other"};

    // The configuration steps for C:\\app\\a.ini ("original") edited by two sets, the first write
    // failing and undone at once. Answers the second set's backup path.
    std::wstring EditTwiceUndoingTheFirst(bool keepFirst, bool keepSecond) {
        const std::wstring path = L"C:\\app\\a.ini";
        WriteBytes(path, "original");
        TargetFile first(path, keepFirst);
        first.Backup = Backup(first);
        EXPECT_TRUE(AddBackupEntry(Product, path, first.Backup));
        WriteBytes(path, "half written");  // the write that failed
        Rollback(first);
        EXPECT_EQ(ReadBytes(path), "original");

        TargetFile second(path, keepSecond);
        second.Backup = Backup(second);
        EXPECT_TRUE(AddBackupEntry(Product, path, second.Backup));
        WriteBytes(path, "edited by the second set");
        EXPECT_EQ(first.Backup.Path, second.Backup.Path);
        return second.Backup.Path;
    }
};

TEST_F(RollbackCommitTest, BuiltFromScratchDeletesTargetWithoutRestore) {
    WriteBytes(L"C:\\app\\new.ini", "created");
    Rollback(Entry(L"C:\\app\\new.ini", L"*"));
    EXPECT_FALSE(Exists(L"C:\\app\\new.ini"));
    EXPECT_EQ(standin::CallCount("SetEndOfFile"), 0);  // nothing was restored
    EXPECT_THAT(DebugLines(),
                ElementsAre(L"RollbackTxtFile: C:\\app\\new.ini", L"Rollback file built from scratch: C:\\app\\new.ini",
                            L"Rollback redundant backups.", L"RollbackTxtFile end."));
}

TEST_F(RollbackCommitTest, ModifiedFileIsRestoredAndItsBackupDeleted) {
    WriteBytes(L"C:\\app\\a.ini", "edited");
    WriteBytes(L"C:\\app\\a.ini.back", "original");
    Rollback(Entry(L"C:\\app\\a.ini", L"C:\\app\\a.ini.back"));
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "original");
    EXPECT_FALSE(Exists(L"C:\\app\\a.ini.back"));
    EXPECT_THAT(DebugLines(), ElementsAre(L"RollbackTxtFile: C:\\app\\a.ini", L"Rollback modified file: C:\\app\\a.ini",
                                          L"RestoreBackupFile start: C:\\app\\a.ini", L"Original path: C:\\app\\a.ini",
                                          L"Backup path: C:\\app\\a.ini.back", L"Restore backup file successfull.",
                                          L"Rollback redundant backups.", L"RollbackTxtFile end."));
}

TEST_F(RollbackCommitTest, RollbackAnswersWhetherTheFileIsBackAsItWas) {
    struct Case {
        const char* name;
        std::wstring backup;
        bool backupExists;
        bool expected;
    };
    const Case cases[] = {
        {"restored from its backup", L"C:\\app\\a.ini.back", true, true},
        {"backup missing", L"C:\\app\\a.ini.back", false, false},
        {"built from scratch", L"*", false, true},
        {"no backup was made", L"", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(L"C:\\app\\a.ini", "edited");
        if (c.backupExists) WriteBytes(L"C:\\app\\a.ini.back", "original");
        EXPECT_EQ(Rollback(Entry(L"C:\\app\\a.ini", c.backup)), c.expected);
    }
}

TEST_F(RollbackCommitTest, MissingBackupLeavesTargetAndStillDeletesRedundantBackups) {
    WriteBytes(L"C:\\app\\a.ini", "edited");
    WriteBytes(L"C:\\app\\a_1.ini.back", "intermediate");
    Rollback(Entry(L"C:\\app\\a.ini", L"C:\\app\\a.ini.back", false, {L"C:\\app\\a_1.ini.back"}));
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "edited");
    EXPECT_FALSE(Exists(L"C:\\app\\a_1.ini.back"));
    EXPECT_THAT(DebugLines(), ElementsAre(L"RollbackTxtFile: C:\\app\\a.ini", L"Rollback modified file: C:\\app\\a.ini",
                                          L"RestoreBackupFile start: C:\\app\\a.ini", L"Original path: C:\\app\\a.ini",
                                          L"Backup path: C:\\app\\a.ini.back",
                                          L"Failed to restore the TXT backup file !", L"Rollback redundant backups.",
                                          L"Delete redundant backup: C:\\app\\a_1.ini.back", L"RollbackTxtFile end."));
}

// The backup may be all that is left of the file: it stays when it could not be copied back.
TEST_F(RollbackCommitTest, FailedRestoreKeepsTheBackup) {
    WriteBytes(L"C:\\app\\a.ini", "edited");
    WriteBytes(L"C:\\app\\a.ini.back", "original");
    standin::FailCallsOn("CreateFileW", L"C:\\app\\a.ini.back", ERROR_SHARING_VIOLATION);
    Rollback(Entry(L"C:\\app\\a.ini", L"C:\\app\\a.ini.back"));
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "edited");
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini.back"), "original");
}

// A file that two sets edit, the first set's write failing and being undone at once: its first
// backup is gone then, and the second set's backup, under the name the first one freed, holds the
// original.
TEST_F(RollbackCommitTest, FileUndoneDuringConfigurationThenEditedAgainRollsBackToTheOriginal) {
    struct Case {
        const char* name;
        std::vector<std::wstring> present;  // backup names taken before the run
        bool keepFirst;
        bool keepSecond;
    };
    const Case cases[] = {
        {"FreeFolder", {}, false, false},
        {"FirstNameTakenBeforeTheRun", {L"C:\\app\\a.ini.back"}, false, false},
        {"KeptBackups", {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const std::wstring& taken : c.present) WriteBytes(taken, "taken");
        const std::wstring backup = EditTwiceUndoingTheFirst(c.keepFirst, c.keepSecond);

        RunRollbackAction();
        EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "original");
        EXPECT_FALSE(Exists(backup));
        for (const std::wstring& taken : c.present) EXPECT_EQ(ReadBytes(taken), "taken");
    }
}

// The later record names the very backup that could not be restored: deleting it as redundant
// would lose the original.
TEST_F(RollbackCommitTest, FailedRestoreKeepsTheBackupThatALaterRecordNamesToo) {
    const std::wstring backup = EditTwiceUndoingTheFirst(false, false);
    ASSERT_EQ(ListBackupEntries(Product).at(0).RedundantBackups, std::vector<std::wstring>{backup});
    standin::FailCallsOn("CreateFileW", backup, ERROR_SHARING_VIOLATION);
    standin::ClearMessages(session_);

    RunRollbackAction();
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "edited by the second set");
    EXPECT_EQ(ReadBytes(backup), "original");
    EXPECT_THAT(DebugLines(), ::testing::Contains(L"Failed to restore the TXT backup file !"));
}

TEST_F(RollbackCommitTest, BackupStraightFromBackupTargetFileIsRestoredWithoutItsMark) {
    WriteBytes(L"C:\\app\\a.ini", "original");
    TargetFile file(L"C:\\app\\a.ini", true);
    file.Backup = Backup(file);
    ASSERT_EQ(file.Backup.Format(), L"C:\\app\\a.ini.back|1");
    WriteBytes(L"C:\\app\\a.ini", "edited");
    standin::ClearMessages(session_);

    Rollback(file);
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "original");
    EXPECT_FALSE(Exists(L"C:\\app\\a.ini.back"));
    EXPECT_THAT(DebugLines(), ::testing::Contains(L"Backup path: C:\\app\\a.ini.back"));
}

TEST_F(RollbackCommitTest, EmptyBackupLeavesTargetAloneAndHandlesRedundantBackups) {
    WriteBytes(L"C:\\app\\a.ini", "half edited");
    WriteBytes(L"C:\\app\\a.ini.back", "older run");
    WriteBytes(L"C:\\app\\a_1.ini.back", "intermediate");
    Rollback(Entry(L"C:\\app\\a.ini", L"", false, {L"C:\\app\\a_1.ini.back"}));
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "half edited");
    EXPECT_TRUE(Exists(L"C:\\app\\a.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\app\\a_1.ini.back"));
    EXPECT_EQ(standin::CallCount("SetEndOfFile"), 0);  // nothing was restored
    EXPECT_THAT(DebugLines(), ElementsAre(L"RollbackTxtFile: C:\\app\\a.ini", L"Rollback redundant backups.",
                                          L"Delete redundant backup: C:\\app\\a_1.ini.back", L"RollbackTxtFile end."));
}

TEST_F(RollbackCommitTest, RedundantRecordsDeleteTheFilesTheyNameAndLogAsStored) {
    WriteBytes(L"C:\\app\\a_1.ini.back", "1");
    WriteBytes(L"C:\\app\\a_2.ini.back", "2");
    FolderPlaces places(setFolders_);
    DeleteRedundantBackups(L"C:\\app\\a.ini", {L"C:\\app\\a_1.ini.back", L"*", L"", L"C:\\app\\a_2.ini.back|1"},
                           places);
    EXPECT_FALSE(Exists(L"C:\\app\\a_1.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\app\\a_2.ini.back"));
    // One delete disposition per file: "*" and "" name no file.
    EXPECT_EQ(standin::CallCount("SetFileInformationByHandle"), 2);
    EXPECT_THAT(DebugLines(),
                ElementsAre(L"Delete redundant backup: C:\\app\\a_1.ini.back", L"Delete redundant backup: *",
                            L"Delete redundant backup: ", L"Delete redundant backup: C:\\app\\a_2.ini.back|1"));
}

TEST_F(RollbackCommitTest, KeptBackupIsRestoredAndDeletedAtRollback) {
    WriteBytes(L"C:\\app\\a.ini", "edited");
    WriteBytes(L"C:\\app\\a.ini.back", "original");
    WriteBytes(L"C:\\app\\a_1.ini.back", "intermediate");
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back|1"));
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a_1.ini.back|1"));
    RunRollbackAction();
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "original");
    EXPECT_FALSE(Exists(L"C:\\app\\a.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\app\\a_1.ini.back"));
}

TEST_F(RollbackCommitTest, KeptBackupStaysAtCommitWhileItsRedundantBackupsGo) {
    WriteBytes(L"C:\\app\\a.ini", "edited");
    WriteBytes(L"C:\\app\\a.ini.back", "original");
    WriteBytes(L"C:\\app\\a_1.ini.back", "intermediate");
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back|1"));
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a_1.ini.back|1"));
    Commit();
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "edited");
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini.back"), "original");
    EXPECT_FALSE(Exists(L"C:\\app\\a_1.ini.back"));
}

// The copy of a read-only target is read-only too; it must not outlive the installation.
TEST_F(RollbackCommitTest, ReadOnlyBackupsAreDeletedAtRollbackAndAtCommit) {
    const std::wstring files[] = {L"C:\\app\\a.ini", L"C:\\app\\a.ini.back", L"C:\\app\\b.ini", L"C:\\app\\b.ini.back",
                                  L"C:\\app\\b_1.ini.back"};
    for (const std::wstring& path : files) {
        WriteBytes(path, "text");
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    Rollback(Entry(L"C:\\app\\a.ini", L"C:\\app\\a.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\app\\a.ini.back"));

    AddBackupEntry(Product, L"C:\\app\\b.ini", BackupRecord::Parse(L"C:\\app\\b.ini.back"));
    AddBackupEntry(Product, L"C:\\app\\b.ini", BackupRecord::Parse(L"C:\\app\\b_1.ini.back"));
    Commit();
    EXPECT_FALSE(Exists(L"C:\\app\\b.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\app\\b_1.ini.back"));
    EXPECT_TRUE(Exists(L"C:\\app\\b.ini"));
}

TEST_F(RollbackCommitTest, CommitDeletesBackupsAndLeavesTargetsAndJournal) {
    WriteBytes(L"C:\\app\\a.ini", "edited");
    WriteBytes(L"C:\\app\\a.ini.back", "original");
    WriteBytes(L"C:\\app\\new.ini", "created");
    WriteBytes(L"C:\\app\\new.ini.back", "created, before the second set");
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back"));
    AddBackupEntry(Product, L"C:\\app\\new.ini", BackupRecord::Parse(L"*"));
    AddBackupEntry(Product, L"C:\\app\\new.ini", BackupRecord::Parse(L"C:\\app\\new.ini.back"));
    standin::SetRegistryString(std::wstring(L"Software\\Norvane\\Setwright\\Linemender Config\\") + Product,
                               L"C:\\app\\empty.ini", L"");
    Commit();
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "edited");
    EXPECT_FALSE(Exists(L"C:\\app\\a.ini.back"));
    EXPECT_EQ(ReadBytes(L"C:\\app\\new.ini"), "created");
    EXPECT_FALSE(Exists(L"C:\\app\\new.ini.back"));
    EXPECT_EQ(standin::CallCount("SetFileInformationByHandle"), 2);  // two delete dispositions
    EXPECT_EQ(ListBackupEntries(Product).size(), 3u);                // removing the journal is the action's next step
}

TEST_F(RollbackCommitTest, RollbackActionLogsEveryLineInOrder) {
    WriteBytes(L"C:\\app\\a.ini", "edited twice");
    WriteBytes(L"C:\\app\\a.ini.back", "original");
    WriteBytes(L"C:\\app\\a_1.ini.back", "edited once");
    WriteBytes(L"C:\\app\\new.ini", "created");
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back"));
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a_1.ini.back"));
    AddBackupEntry(Product, L"C:\\app\\new.ini", BackupRecord::Parse(L"*"));

    RunRollbackAction();
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "original");
    EXPECT_FALSE(Exists(L"C:\\app\\a.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\app\\a_1.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\app\\new.ini"));
    EXPECT_FALSE(standin::RegistryKeyExists(L"Software\\Norvane"));
    EXPECT_THAT(DebugLines(),
                ElementsAre(L"Registry backup entry. File: C:\\app\\a.iniBackup: C:\\app\\a.ini.back" + Sep +
                                L"C:\\app\\a_1.ini.back",
                            L"Registry backup entry. File: C:\\app\\new.iniBackup: *",
                            L"RollbackTxtFile: C:\\app\\a.ini", L"Rollback modified file: C:\\app\\a.ini",
                            L"RestoreBackupFile start: C:\\app\\a.ini", L"Original path: C:\\app\\a.ini",
                            L"Backup path: C:\\app\\a.ini.back", L"Restore backup file successfull.",
                            L"Rollback redundant backups.", L"Delete redundant backup: C:\\app\\a_1.ini.back",
                            L"RollbackTxtFile end.", L"RollbackTxtFile: C:\\app\\new.ini",
                            L"Rollback file built from scratch: C:\\app\\new.ini", L"Rollback redundant backups.",
                            L"RollbackTxtFile end."));
}

TEST_F(RollbackCommitTest, CommitLogsJournalLinesThenRedundantBackupsEntryByEntry) {
    WriteBytes(L"C:\\app\\a.ini.back", "original");
    WriteBytes(L"C:\\app\\a_1.ini.back", "edited once");
    WriteBytes(L"C:\\app\\b.ini.back", "original");
    WriteBytes(L"C:\\app\\b_1.ini.back", "edited once");
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back"));
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a_1.ini.back"));
    AddBackupEntry(Product, L"C:\\app\\b.ini", BackupRecord::Parse(L"C:\\app\\b.ini.back|1"));
    AddBackupEntry(Product, L"C:\\app\\b.ini", BackupRecord::Parse(L"C:\\app\\b_1.ini.back|1"));

    Commit();
    EXPECT_THAT(DebugLines(), ElementsAre(L"Registry backup entry. File: C:\\app\\a.iniBackup: C:\\app\\a.ini.back" +
                                              Sep + L"C:\\app\\a_1.ini.back",
                                          L"Registry backup entry. File: C:\\app\\b.iniBackup: C:\\app\\b.ini.back|1" +
                                              Sep + L"C:\\app\\b_1.ini.back|1",
                                          L"Delete redundant backup: C:\\app\\a_1.ini.back",
                                          L"Delete redundant backup: C:\\app\\b_1.ini.back|1"));
    EXPECT_FALSE(Exists(L"C:\\app\\a.ini.back"));
    EXPECT_TRUE(Exists(L"C:\\app\\b.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\app\\a_1.ini.back"));
    EXPECT_FALSE(Exists(L"C:\\app\\b_1.ini.back"));
}

TEST_F(RollbackCommitTest, WithoutJournalNothingIsDeletedOrLogged) {
    RunRollbackAction();
    Commit();
    EXPECT_EQ(standin::CallCount("DeleteFileW"), 0);
    EXPECT_THAT(DebugLines(), IsEmpty());
}

TEST_F(RollbackCommitTest, WithDebugOffRollbackAndCommitLogNothing) {
    SessionLogger::Instance().OnLoadNotification();
    standin::DeleteGlobalAtom(L"QZ_DebugLog");
    AttachLogger(false);
    WriteBytes(L"C:\\app\\a.ini", "edited");
    WriteBytes(L"C:\\app\\a.ini.back", "original");
    WriteBytes(L"C:\\app\\b.ini.back", "original");
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back"));
    RunRollbackAction();
    AddBackupEntry(Product, L"C:\\app\\b.ini", BackupRecord::Parse(L"C:\\app\\b.ini.back"));
    Commit();
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "original");
    EXPECT_FALSE(Exists(L"C:\\app\\b.ini.back"));
    EXPECT_THAT(DebugLines(), IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Records are checked before they are acted on; overwrites and deletes never go through a link an
// ordinary user made.

// A journal written by anyone able to write the installing account's hive could name any file.
TEST_F(RollbackCommitTest, RecordsThatFailTheCheckAreLoggedAndLeftAlone) {
    struct Case {
        const char* name;
        std::wstring target;
        std::wstring record;  // the first record, or a redundant one after a sound first
        bool redundant;
        std::wstring victim;  // the file the record names, which must keep its bytes
        std::string victimBytes;
    };
    const Case cases[] = {
        // Relative to the current folder (C:\) they name C:\app\a.ini and its backup.
        {"relative target", L"app\\a.ini", L"app\\a.ini.back", false, L"C:\\app\\a.ini.back", "original"},
        {"rooted target without drive", L"\\app\\a.ini", L"\\app\\a.ini.back", false, L"C:\\app\\a.ini.back",
         "original"},
        {"backup in another folder", L"C:\\app\\a.ini", L"C:\\Secret\\victim.ini", false, L"C:\\Secret\\victim.ini",
         "victim"},
        {"backup of another name", L"C:\\app\\a.ini", L"C:\\app\\victim.ini", false, L"C:\\app\\victim.ini", "victim"},
        {"backup name with a leading zero", L"C:\\app\\a.ini", L"C:\\app\\a_01.ini.back", false,
         L"C:\\app\\a_01.ini.back", "victim"},
        {"backup name of another extension", L"C:\\app\\a.ini", L"C:\\app\\a.txt.back", false, L"C:\\app\\a.txt.back",
         "victim"},
        {"redundant backup in another folder", L"C:\\app\\a.ini", L"C:\\Secret\\victim.ini", true,
         L"C:\\Secret\\victim.ini", "victim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        standin::SetCurrentFolder(L"C:\\");
        WriteBytes(L"C:\\app\\a.ini", "edited");
        WriteBytes(L"C:\\app\\a.ini.back", "original");
        WriteBytes(L"C:\\app\\victim.ini", "victim");
        WriteBytes(L"C:\\app\\a_01.ini.back", "victim");
        WriteBytes(L"C:\\app\\a.txt.back", "victim");
        WriteBytes(L"C:\\Secret\\victim.ini", "victim");
        if (c.redundant) {
            AddBackupEntry(Product, c.target, BackupRecord::Parse(L"C:\\app\\a.ini.back"));
        }
        AddBackupEntry(Product, c.target, BackupRecord::Parse(c.record));

        RunRollbackAction();
        EXPECT_EQ(ReadBytes(c.victim), c.victimBytes);
        EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), c.redundant ? "original" : "edited");
        EXPECT_THAT(DebugLines(), ::testing::Contains(L"Journal record left alone: " + c.target + L" -> " + c.record));

        AddBackupEntry(Product, c.target, BackupRecord::Parse(c.record));
        Commit();
        EXPECT_EQ(ReadBytes(c.victim), c.victimBytes);
    }
}

TEST_F(RollbackCommitTest, SoundRecordsAreTheRunsOwnShapes) {
    struct Case {
        const char* name;
        std::wstring target;
        std::wstring backup;
        bool sound;
    };
    const std::wstring longFolder = L"C:\\" + std::wstring(120, L'l') + L"\\" + std::wstring(130, L'm');
    const Case cases[] = {
        {"built from scratch", L"C:\\app\\a.ini", L"*", true},
        {"first backup", L"C:\\app\\a.ini", L"C:\\app\\a.ini.back", true},
        {"numbered backup", L"C:\\app\\a.ini", L"C:\\app\\a_12.ini.back", true},
        {"no extension", L"C:\\app\\README", L"C:\\app\\README..back", true},
        {"long folder in its long form", longFolder + L"\\a.ini", L"\\\\?\\" + longFolder + L"\\a.ini.back", true},
        {"network share", L"\\\\server\\share\\a.ini", L"\\\\server\\share\\a.ini.back", true},
        {"number zero", L"C:\\app\\a.ini", L"C:\\app\\a_0.ini.back", false},
        {"empty number", L"C:\\app\\a.ini", L"C:\\app\\a_.ini.back", false},
        {"letters for a number", L"C:\\app\\a.ini", L"C:\\app\\a_x.ini.back", false},
        {"a subfolder", L"C:\\app\\a.ini", L"C:\\app\\sub\\a.ini.back", false},
        {"relative target", L"a.ini", L"a.ini.back", false},
        {"drive-relative target", L"C:a.ini", L"C:a.ini.back", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSoundRecord(c.target, BackupRecord::Parse(c.backup)), c.sound);
    }
}

// Rollback and commit apply the configuration's rule: a record is acted on when its target lies
// below a set's folder (resolved as the set's start resolves it) and is reached from there without
// following anything, whatever the path the configuration took to it.
TEST_F(RollbackCommitTest, RecordsAreActedOnExactlyWhereTheConfigurationCouldHaveMadeThem) {
    struct Case {
        const char* name;
        std::wstring setFolder;  // as the author wrote it
        std::function<void()> stage;
        std::wstring target;
        std::wstring record;  // a backup beside the target holds "original", or "*"
        bool actedOn;
    };
    const auto none = [] {};
    const Case cases[] = {
        {"inside the set's folder", L"C:\\app\\", none, L"C:\\app\\a.ini", L"C:\\app\\a.ini.back", true},
        {"in a subfolder", L"C:\\app", none, L"C:\\app\\sub\\a.ini", L"C:\\app\\sub\\a.ini.back", true},
        {"built from scratch inside", L"C:\\app", none, L"C:\\app\\new.ini", L"*", true},
        {"outside every set's folder", L"C:\\app", none, L"C:\\Secret\\a.ini", L"C:\\Secret\\a.ini.back", false},
        {"built from scratch outside", L"C:\\app", none, L"C:\\Secret\\new.ini", L"*", false},
        {"target below a link under the folder", L"C:\\app",
         [] {
             standin::MakeLink(L"C:\\app\\lnk", L"C:\\Secret", standin::LinkKind::Junction,
                               standin::Owner::Administrators);
         },
         L"C:\\app\\lnk\\a.ini", L"C:\\app\\lnk\\a.ini.back", false},
        {"backup name of another file", L"C:\\app", none, L"C:\\app\\a.ini", L"C:\\app\\b.ini.back", false},
        // The configuration records the final path of what "sub\..\a.ini" reached.
        {"reached by sub\\..", L"C:\\app\\sub\\..\\", none, L"C:\\app\\a.ini", L"C:\\app\\a.ini.back", true},
        {"folder through a trusted link on the way", L"C:\\link\\app",
         [] {
             standin::MakeLink(L"C:\\link", L"C:\\real", standin::LinkKind::Junction, standin::Owner::Administrators);
         },
         L"C:\\real\\app\\a.ini", L"C:\\real\\app\\a.ini.back", true},
    };
    for (const bool rollback : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rollback ? ", rollback" : ", commit"));
            TearDown();
            SetUp();
            for (const wchar_t* folder : {L"C:\\app\\sub", L"C:\\Secret", L"C:\\real\\app"}) MakeFolder(folder);
            c.stage();
            const bool built = c.record == L"*";
            WriteBytes(c.target, built ? "created" : "edited");
            if (!built) WriteBytes(c.record, "original");
            WriteBytes(L"C:\\app\\b.ini", "other");
            AddBackupEntry(Product, c.target, BackupRecord::Parse(c.record));
            const std::optional<ResolvedFolder> resolved = ResolveTrustedFolder(FullPathName(c.setFolder));
            ASSERT_TRUE(resolved.has_value());
            setFolders_ = {resolved->FinalPath};
            standin::ClearMessages(session_);

            if (rollback) {
                RunRollbackAction();
            } else {
                Commit();
            }

            const bool backupGoes = c.actedOn && !built;
            if (built) {
                // Commit leaves a built file alone either way.
                EXPECT_EQ(Exists(c.target), !(rollback && c.actedOn));
            } else {
                EXPECT_EQ(ReadBytes(c.target), rollback && c.actedOn ? "original" : "edited");
                EXPECT_EQ(Exists(c.record), !backupGoes);
            }
            EXPECT_EQ(ReadBytes(L"C:\\app\\b.ini"), "other");
            const std::wstring leftAlone = L"Journal record left alone: " + c.target + L" -> " + c.record;
            const bool checked = rollback || !built;
            if (checked && !c.actedOn) {
                EXPECT_THAT(DebugLines(), ::testing::Contains(leftAlone));
            } else {
                EXPECT_THAT(DebugLines(), ::testing::Not(::testing::Contains(::testing::HasSubstr(L"left alone"))));
            }
        }
    }
}

// Replacing the target by a link before rollback made the restore copy over the link's target.
TEST_F(RollbackCommitTest, TargetReplacedByALinkIsNeitherRestoredThroughNorDeleted) {
    WriteBytes(L"C:\\Secret\\victim.ini", "victim");
    WriteBytes(L"C:\\app\\a.ini.back", "original");
    MakeFolder(L"C:\\app");
    standin::MakeLink(L"C:\\app\\a.ini", L"C:\\Secret\\victim.ini", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::User);
    standin::MakeLink(L"C:\\app\\new.ini", L"C:\\Secret\\victim.ini", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::User);
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back"));
    AddBackupEntry(Product, L"C:\\app\\new.ini", BackupRecord::Parse(L"*"));

    RunRollbackAction();

    EXPECT_EQ(ReadBytes(L"C:\\Secret\\victim.ini"), "victim");
    EXPECT_TRUE(std::filesystem::is_symlink(standin::HostPath(L"C:\\app\\new.ini")));
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini.back"), "original");  // kept: it is all that is left
    EXPECT_THAT(DebugLines(), ::testing::Contains(L"Failed to restore the TXT backup file !"));
}

// A record names its file by its final path: a folder that now leads elsewhere, through any link,
// no longer holds that file.
TEST_F(RollbackCommitTest, FolderReplacedByALinkIsLeftAloneWhoeverMadeIt) {
    for (const standin::Owner owner : {standin::Owner::User, standin::Owner::Administrators}) {
        SCOPED_TRACE(static_cast<int>(owner));
        TearDown();
        SetUp();
        // What the link leads to holds files of the names the journal gives.
        WriteBytes(L"C:\\Secret\\a.ini", "victim");
        WriteBytes(L"C:\\Secret\\a.ini.back", "planted");
        WriteBytes(L"C:\\Secret\\new.ini", "victim");
        standin::MakeLink(L"C:\\app", L"C:\\Secret", standin::LinkKind::Junction, owner);
        AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back"));
        AddBackupEntry(Product, L"C:\\app\\new.ini", BackupRecord::Parse(L"*"));

        RunRollbackAction();

        EXPECT_EQ(ReadBytes(L"C:\\Secret\\a.ini"), "victim");
        EXPECT_TRUE(Exists(L"C:\\Secret\\a.ini.back"));
        EXPECT_TRUE(Exists(L"C:\\Secret\\new.ini"));
    }
}

TEST_F(RollbackCommitTest, CommitDeletesNoBackupThroughAUserLink) {
    WriteBytes(L"C:\\Secret\\a.ini.back", "victim");
    WriteBytes(L"C:\\Secret\\a_1.ini.back", "victim");
    standin::MakeLink(L"C:\\app", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back"));
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a_1.ini.back"));
    WriteBytes(L"C:\\other\\b.ini.back", "x");
    standin::MakeLink(L"C:\\other\\b_1.ini.back", L"C:\\Secret\\a.ini.back", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::User);
    AddBackupEntry(Product, L"C:\\other\\b.ini", BackupRecord::Parse(L"C:\\other\\b_1.ini.back"));

    Commit();

    EXPECT_EQ(ReadBytes(L"C:\\Secret\\a.ini.back"), "victim");
    EXPECT_EQ(ReadBytes(L"C:\\Secret\\a_1.ini.back"), "victim");
    EXPECT_TRUE(std::filesystem::is_symlink(standin::HostPath(L"C:\\other\\b_1.ini.back")));
    EXPECT_THAT(DebugLines(), ::testing::Contains(L"File refused, it is a link: C:\\other\\b_1.ini.back"));
}

// The target swapped for a link after the check, before the restore writes: the write goes through
// the open that was checked.
TEST_F(RollbackCommitTest, TargetSwappedDuringTheRestoreIsNotWrittenThrough) {
    WriteBytes(L"C:\\Secret\\victim.ini", "victim");
    WriteBytes(L"C:\\app\\a.ini", "edited");
    WriteBytes(L"C:\\app\\a.ini.back", "original");
    AddBackupEntry(Product, L"C:\\app\\a.ini", BackupRecord::Parse(L"C:\\app\\a.ini.back"));
    // The restore reads the backup, then opens the target: swapped right after that open.
    standin::AfterNthCall("ReadFile", 1, [] {
        standin::AfterNthCall("GetFinalPathNameByHandleW", 1, [] {
            std::filesystem::rename(standin::HostPath(L"C:\\app\\a.ini"), standin::HostPath(L"C:\\app\\kept.ini"));
            standin::MakeLink(L"C:\\app\\a.ini", L"C:\\Secret\\victim.ini", standin::LinkKind::FileSymbolicLink,
                              standin::Owner::User);
        });
    });

    RunRollbackAction();

    EXPECT_EQ(ReadBytes(L"C:\\Secret\\victim.ini"), "victim");
    EXPECT_EQ(ReadBytes(L"C:\\app\\kept.ini"), "original");
}

}  // namespace
}  // namespace linemender
