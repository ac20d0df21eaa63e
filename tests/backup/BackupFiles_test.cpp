#include "backup/BackupFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backup/DebugLines.h"
#include "platform/FileSecurity.h"
#include "platform/FileSystem.h"
#include "standin/control.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The calls as an action makes them, with C:\ as the one set's folder, which holds every file here.
BackupRecord Backup(const TargetFile& file) {
    FolderPlaces places({L"C:\\"});
    return BackupTargetFile(file, places);
}

bool Restore(const std::wstring& target, const std::wstring& backup) {
    FolderPlaces places({L"C:\\"});
    return RestoreBackupFile(target, backup, places);
}

bool Matches(const std::wstring& target, const std::wstring& backup) {
    FolderPlaces places({L"C:\\"});
    return TargetMatchesBackup(target, backup, places);
}

class BackupFilesTest : public testing::DebugLogTest {
protected:
    // A clean platform and folder for the next case of a table.
    void StartAfresh() {
        TearDown();
        SetUp();
    }

    // Names of the files in a folder, for checking that nothing was left behind.
    std::vector<std::wstring> FolderNames(const std::wstring& folder) {
        std::vector<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator(standin::HostPath(folder))) {
            names.push_back(entry.path().filename().wstring());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void MakeReadOnly(const std::wstring& path) {
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), ReadFileAttributes(path) | FILE_ATTRIBUTE_READONLY));
    }
};

// A folder of at least the given length, made of components short enough for any file system.
std::wstring LongFolder(std::size_t length) {
    std::wstring folder = L"C:";
    while (folder.size() < length) folder += L"\\" + std::wstring(40, L'f');
    return folder;
}

TEST_F(BackupFilesTest, BackupNames) {
    const std::wstring longFolder = LongFolder(248);
    struct Case {
        const char* name;
        std::wstring target;                // written with the content "old"
        std::vector<std::wstring> present;  // backup names already taken
        bool keep;
        std::wstring expectedText;
        std::wstring expectedFile;  // where the copy lies
    };
    const Case cases[] = {
        {"NameWithExtension",
         L"C:\\data\\app.config",
         {},
         false,
         L"C:\\data\\app.config.back",
         L"C:\\data\\app.config.back"},
        {"NoDotInNameGivesTwoDots",
         L"C:\\data\\README",
         {},
         false,
         L"C:\\data\\README..back",
         L"C:\\data\\README..back"},
        {"TakenNameGivesFirstNumber",
         L"C:\\data\\app.config",
         {L"C:\\data\\app.config.back"},
         false,
         L"C:\\data\\app_1.config.back",
         L"C:\\data\\app_1.config.back"},
        {"TwoTakenNamesGiveSecondNumber",
         L"C:\\data\\app.config",
         {L"C:\\data\\app.config.back", L"C:\\data\\app_1.config.back"},
         false,
         L"C:\\data\\app_2.config.back",
         L"C:\\data\\app_2.config.back"},
        {"NumberGoesBeforeLastExtension",
         L"C:\\data\\archive.tar.gz",
         {L"C:\\data\\archive.tar.gz.back"},
         false,
         L"C:\\data\\archive.tar_1.gz.back",
         L"C:\\data\\archive.tar_1.gz.back"},
        {"DotInFolderOnlyGivesEmptyExtension",
         L"C:\\data.d\\file",
         {},
         false,
         L"C:\\data.d\\file..back",
         L"C:\\data.d\\file..back"},
        {"KeepMarkOnlyInText",
         L"C:\\data\\app.config",
         {},
         true,
         L"C:\\data\\app.config.back|1",
         L"C:\\data\\app.config.back"},
        {"LongFolderGetsLongPathForm",
         longFolder + L"\\app.ini",
         {},
         false,
         L"\\\\?\\" + longFolder + L"\\app.ini.back",
         longFolder + L"\\app.ini.back"},
        {"LongPathPrefixedTargetNamedFromNormalisedPath",
         L"\\\\?\\C:\\data\\app.config",
         {},
         false,
         L"C:\\data\\app.config.back",
         L"C:\\data\\app.config.back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        MakeFolder(L"C:\\work");
        standin::SetCurrentFolder(L"C:\\work");
        WriteBytes(c.target.find(L'\\') == std::wstring::npos ? L"C:\\work\\" + c.target : c.target, "old");
        for (const std::wstring& taken : c.present) WriteBytes(taken, "taken");

        TargetFile file(c.target, c.keep);
        EXPECT_EQ(Backup(file).Format(), c.expectedText);
        EXPECT_EQ(ReadBytes(c.expectedFile), "old");
        for (const std::wstring& taken : c.present) EXPECT_EQ(ReadBytes(taken), "taken");
        EXPECT_FALSE(Exists(c.expectedFile + L"|1"));
    }
}

// Any refusal but a taken name would repeat for every number: the file gets no backup at all, and
// a copy made but not written whole goes again.
TEST_F(BackupFilesTest, FailureOtherThanTakenNameGivesNoBackup) {
    struct Case {
        const char* name;
        const char* function;  // failing on the backup's name
        DWORD error;
    };
    const Case cases[] = {
        {"CreateAccessDenied", "NtCreateFile", ERROR_ACCESS_DENIED},
        {"CreateSharingViolation", "NtCreateFile", ERROR_SHARING_VIOLATION},
        {"CreateDiskFull", "NtCreateFile", ERROR_DISK_FULL},
        {"WriteDiskFull", "WriteFile", ERROR_DISK_FULL},
        {"AttributesRefused", "SetFileInformationByHandle", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        WriteBytes(L"C:\\data\\app.config", "old");
        standin::InjectFault({.function = c.function, .subject = L"C:\\data\\app.config.back", .error = c.error});
        EXPECT_EQ(Backup(TargetFile(L"C:\\data\\app.config", true)).Format(), L"");
        EXPECT_THAT(FolderNames(L"C:\\data"), ElementsAre(L"app.config"));
        EXPECT_EQ(standin::OpenFileHandleCount(), 0);
    }
}

TEST_F(BackupFilesTest, FailureAfterTakenNamesStopsThere) {
    WriteBytes(L"C:\\data\\app.config", "old");
    WriteBytes(L"C:\\data\\app.config.back", "taken");
    standin::FailCallsOn("NtCreateFile", L"C:\\data\\app_1.config.back", ERROR_ACCESS_DENIED);
    EXPECT_EQ(Backup(TargetFile(L"C:\\data\\app.config", false)).Format(), L"");
    EXPECT_THAT(FolderNames(L"C:\\data"), ElementsAre(L"app.config", L"app.config.back"));
}

TEST_F(BackupFilesTest, MissingTargetGivesNoBackup) {
    MakeFolder(L"C:\\data");
    EXPECT_EQ(Backup(TargetFile(L"C:\\data\\gone.txt", false)).Format(), L"");
    EXPECT_THAT(FolderNames(L"C:\\data"), IsEmpty());
}

// The library never works relative to the process's current folder any more.
TEST_F(BackupFilesTest, RelativeTargetGetsNoBackup) {
    MakeFolder(L"C:\\work");
    standin::SetCurrentFolder(L"C:\\work");
    WriteBytes(L"C:\\work\\app.config", "old");
    EXPECT_EQ(Backup(TargetFile(L"app.config", false)).Format(), L"");
    EXPECT_THAT(FolderNames(L"C:\\work"), ElementsAre(L"app.config"));
}

TEST_F(BackupFilesTest, TakenNameReportedByTheCreateIsSkipped) {
    WriteBytes(L"C:\\data\\app.config", "old");
    standin::FailCallsOn("NtCreateFile", L"C:\\data\\app.config.back", ERROR_FILE_EXISTS);
    EXPECT_EQ(Backup(TargetFile(L"C:\\data\\app.config", false)).Format(), L"C:\\data\\app_1.config.back");
    EXPECT_EQ(ReadBytes(L"C:\\data\\app_1.config.back"), "old");
}

TEST_F(BackupFilesTest, BackupCarriesTheTargetsAttributesAndWriteTime) {
    WriteBytes(L"C:\\data\\app.config", "old");
    const auto written = std::filesystem::last_write_time(standin::HostPath(L"C:\\data\\app.config"));
    ASSERT_TRUE(SetFileAttributesW(L"C:\\data\\app.config", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(Backup(TargetFile(L"C:\\data\\app.config", false)).Format(), L"C:\\data\\app.config.back");
    EXPECT_EQ(ReadFileAttributes(L"C:\\data\\app.config.back"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    const auto copied = std::filesystem::last_write_time(standin::HostPath(L"C:\\data\\app.config.back"));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(copied - written).count() / 10, 0);
}

// A name taken by a link, even one that leads nowhere yet, is taken: the copy never goes through it.
TEST_F(BackupFilesTest, LinkAtABackupNameIsATakenName) {
    WriteBytes(L"C:\\data\\app.config", "old");
    standin::MakeLink(L"C:\\data\\app.config.back", L"C:\\Secret\\planted.ini", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::User);
    MakeFolder(L"C:\\Secret");
    EXPECT_EQ(Backup(TargetFile(L"C:\\data\\app.config", false)).Format(), L"C:\\data\\app_1.config.back");
    EXPECT_FALSE(Exists(L"C:\\Secret\\planted.ini"));
    EXPECT_EQ(ReadBytes(L"C:\\data\\app_1.config.back"), "old");
}

TEST_F(BackupFilesTest, BackupLogsStartAndEndWithTargetPath) {
    AttachLogger(true);
    WriteBytes(L"C:\\data\\app.config", "old");
    WriteBytes(L"C:\\data\\app.config.back", "taken");
    Backup(TargetFile(L"C:\\data\\app.config", true));
    EXPECT_THAT(DebugLines(), ElementsAre(L"BackupTargetFile start : C:\\data\\app.config",
                                          L"BackupTargetFile end: C:\\data\\app.config"));
}

TEST_F(BackupFilesTest, FailedBackupLogsOnlyItsStart) {
    AttachLogger(true);
    WriteBytes(L"C:\\data\\app.config", "old");
    standin::FailCallsOn("NtCreateFile", L"C:\\data\\app.config.back", ERROR_DISK_FULL);
    Backup(TargetFile(L"C:\\data\\app.config", false));
    EXPECT_THAT(DebugLines(), ElementsAre(L"BackupTargetFile start : C:\\data\\app.config"));
}

// Whether anything ever appears in a folder from now on: looked at before the stand-in's next
// call after every open or create, and when asked.
class FolderWatch {
public:
    explicit FolderWatch(std::wstring folder) : folder_(std::move(folder)) {
        for (const char* function : {"CreateFileW", "NtCreateFile"}) Arm(function);
    }
    bool SawAnEntry() {
        Look();
        return seen_;
    }

private:
    void Arm(const char* function) {
        standin::AfterNthCall(function, 1, [this, function] {
            Look();
            Arm(function);
        });
    }
    void Look() {
        if (!std::filesystem::is_empty(standin::HostPath(folder_))) seen_ = true;
    }

    std::wstring folder_;
    bool seen_ = false;
};

// The folder is swapped for a link to another folder, before the backup starts or between the
// check of the folder and the create in it: no copy ever appears where the link leads, not even
// for a moment. The folder held while the copy is made is the one checked.
TEST_F(BackupFilesTest, FolderSwappedForALinkNeverRedirectsTheCopy) {
    struct Case {
        const char* name;
        bool beforeTheBackup;  // else right after the folder's final path is checked
        std::wstring expected;
    };
    const Case cases[] = {
        {"swapped before the backup starts", true, L""},
        {"swapped between the folder's check and the create", false, L"C:\\data\\app.config.back"},
    };
    const auto swap = [] {
        std::filesystem::rename(standin::HostPath(L"C:\\data"), standin::HostPath(L"C:\\moved"));
        standin::MakeLink(L"C:\\data", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        WriteBytes(L"C:\\data\\app.config", "old");
        MakeFolder(L"C:\\Secret");
        DWORD error = ERROR_SUCCESS;
        const FileSecurity security = FileSecurity::Of(
            FileHandle::OpenWith(L"C:\\data\\app.config", READ_CONTROL, FILE_SHARE_READ, OPEN_EXISTING, 0, error));
        const BackupSource source{"old", FILE_ATTRIBUTE_NORMAL, {}, L"C:\\data", nullptr, &security};
        if (c.beforeTheBackup) {
            swap();
        } else {
            standin::AfterNthCall("GetFinalPathNameByHandleW", 1, swap);
        }
        FolderWatch secret(L"C:\\Secret");

        EXPECT_EQ(BackupTargetFile(TargetFile(L"C:\\data\\app.config", false), source).Format(), c.expected);
        EXPECT_FALSE(secret.SawAnEntry());
        // On Windows the held folder cannot be renamed; here it was, and the copy is in it.
        const std::vector<std::wstring> expectedNames =
            c.beforeTheBackup ? std::vector<std::wstring>{L"app.config"}
                              : std::vector<std::wstring>{L"app.config", L"app.config.back"};
        EXPECT_EQ(FolderNames(L"C:\\moved"), expectedNames);
        EXPECT_EQ(standin::OpenFileHandleCount(), 0);
    }
}

// A file only Administrators may read keeps that protection in its backup, for good with
// KeepBackup, and a target rollback creates again takes its backup's.
TEST_F(BackupFilesTest, BackupAndRecreatedTargetKeepTheTargetsOwnerAndDacl) {
    using standin::Account;
    const std::vector<standin::AccessEntry> onlyAdministrators = {{Account::Administrators, FILE_ALL_ACCESS}};
    MakeFolder(L"C:\\data");
    // What a new file would get from its folder: Users may read it.
    standin::GrantAccess(L"C:\\data", Account::Users, FILE_GENERIC_READ, OBJECT_INHERIT_ACE);
    WriteBytes(L"C:\\data\\secret.ini", "password=1");
    standin::SetDacl(L"C:\\data\\secret.ini", onlyAdministrators);
    standin::SetOwner(L"C:\\data\\secret.ini", standin::Owner::System);

    const BackupRecord backup = Backup(TargetFile(L"C:\\data\\secret.ini", true));
    ASSERT_EQ(backup.Format(), L"C:\\data\\secret.ini.back|1");
    EXPECT_EQ(standin::DaclOf(backup.Path), onlyAdministrators);
    EXPECT_TRUE(standin::IsDaclProtected(backup.Path));
    EXPECT_EQ(standin::EntryOwner(backup.Path), standin::Owner::System);

    std::filesystem::remove(standin::HostPath(L"C:\\data\\secret.ini"));
    ASSERT_TRUE(Restore(L"C:\\data\\secret.ini", backup.Path));
    EXPECT_EQ(ReadBytes(L"C:\\data\\secret.ini"), "password=1");
    EXPECT_EQ(standin::DaclOf(L"C:\\data\\secret.ini"), onlyAdministrators);
    EXPECT_EQ(standin::EntryOwner(L"C:\\data\\secret.ini"), standin::Owner::System);
}

// Without the target's owner and DACL there is no backup: a copy with the folder's could be
// readable by more accounts than the file.
TEST_F(BackupFilesTest, UnreadableProtectionGivesNoBackup) {
    WriteBytes(L"C:\\data\\app.config", "old");
    standin::FailCallsOn("GetKernelObjectSecurity", L"C:\\data\\app.config", ERROR_ACCESS_DENIED);
    EXPECT_EQ(Backup(TargetFile(L"C:\\data\\app.config", false)).Format(), L"");
    EXPECT_THAT(FolderNames(L"C:\\data"), ElementsAre(L"app.config"));
}

TEST_F(BackupFilesTest, TargetMatchesBackupOnlyWhenBothReadAndEveryByteIsTheSame) {
    struct Case {
        const char* name;
        const char* target;  // null: no such file
        const char* backup;
        bool expected;
    };
    const Case cases[] = {
        {"same bytes", "a\r\nb", "a\r\nb", true},  {"both empty", "", "", true},
        {"one byte differs", "abc", "abd", false}, {"backup a prefix of the target", "abc", "ab", false},
        {"target emptied", "", "abc", false},      {"backup missing", "abc", nullptr, false},
        {"target missing", nullptr, "abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        MakeFolder(L"C:\\data");
        if (c.target != nullptr) WriteBytes(L"C:\\data\\app.config", c.target);
        if (c.backup != nullptr) WriteBytes(L"C:\\data\\app.config.back", c.backup);
        EXPECT_EQ(Matches(L"C:\\data\\app.config", L"C:\\data\\app.config.back"), c.expected);
    }
}

TEST_F(BackupFilesTest, RestoreWithEmptyBackupPathTouchesNothing) {
    AttachLogger(true);
    WriteBytes(L"C:\\data\\app.config", "edited");
    MakeReadOnly(L"C:\\data\\app.config");
    const int attributeReads = standin::CallCount("GetFileAttributesW");

    EXPECT_FALSE(Restore(L"C:\\data\\app.config", L""));
    EXPECT_EQ(ReadBytes(L"C:\\data\\app.config"), "edited");
    EXPECT_NE(ReadFileAttributes(L"C:\\data\\app.config") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(standin::CallCount("GetFileAttributesW"), attributeReads + 1);  // only the check above
    EXPECT_EQ(standin::CallCount("SetFileAttributesW"), 1);                   // only MakeReadOnly
    EXPECT_EQ(standin::CallCount("CreateFileW"), 0);
    EXPECT_THAT(DebugLines(), ElementsAre(L"RestoreBackupFile start: C:\\data\\app.config",
                                          L"Original path: C:\\data\\app.config", L"Backup path: "));
}

TEST_F(BackupFilesTest, RestoreClearsReadOnlyBitThenOverwrites) {
    AttachLogger(true);
    WriteBytes(L"C:\\data\\app.config", "edited");
    WriteBytes(L"C:\\data\\app.config.back", "old");
    MakeReadOnly(L"C:\\data\\app.config");

    EXPECT_TRUE(Restore(L"C:\\data\\app.config", L"C:\\data\\app.config.back"));
    EXPECT_EQ(ReadBytes(L"C:\\data\\app.config"), "old");
    EXPECT_EQ(ReadFileAttributes(L"C:\\data\\app.config"), ReadFileAttributes(L"C:\\data\\app.config.back"));
    EXPECT_EQ(ReadFileAttributes(L"C:\\data\\app.config") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(Exists(L"C:\\data\\app.config.back"));  // deleting it is the caller's step
    EXPECT_THAT(DebugLines(),
                ElementsAre(L"RestoreBackupFile start: C:\\data\\app.config", L"Original path: C:\\data\\app.config",
                            L"Backup path: C:\\data\\app.config.back", L"Restore backup file successfull."));
}

TEST_F(BackupFilesTest, RestoredFileCarriesReadOnlyBitOfItsBackup) {
    WriteBytes(L"C:\\data\\app.config", "edited");
    WriteBytes(L"C:\\data\\app.config.back", "old");
    MakeReadOnly(L"C:\\data\\app.config");
    MakeReadOnly(L"C:\\data\\app.config.back");

    EXPECT_TRUE(Restore(L"C:\\data\\app.config", L"C:\\data\\app.config.back"));
    EXPECT_EQ(ReadBytes(L"C:\\data\\app.config"), "old");
    EXPECT_NE(ReadFileAttributes(L"C:\\data\\app.config") & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(BackupFilesTest, RestoreOverwritesHiddenTargetAndKeepsItHidden) {
    WriteBytes(L"C:\\data\\.settings", "edited");
    WriteBytes(L"C:\\data\\.settings.back", "old");
    const std::wstring files[] = {L"C:\\data\\.settings", L"C:\\data\\.settings.back"};
    for (const std::wstring& path : files) {
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    }

    EXPECT_TRUE(Restore(L"C:\\data\\.settings", L"C:\\data\\.settings.back"));
    EXPECT_EQ(ReadBytes(L"C:\\data\\.settings"), "old");
    EXPECT_NE(ReadFileAttributes(L"C:\\data\\.settings") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// The backup is read before the target is touched, so a missing one leaves the target as it was,
// its read-only bit included.
TEST_F(BackupFilesTest, RestoreFromMissingBackupLeavesTargetAsItWas) {
    AttachLogger(true);
    WriteBytes(L"C:\\data\\app.config", "edited");
    MakeReadOnly(L"C:\\data\\app.config");

    EXPECT_FALSE(Restore(L"C:\\data\\app.config", L"C:\\data\\app.config.back"));
    EXPECT_EQ(ReadBytes(L"C:\\data\\app.config"), "edited");
    EXPECT_NE(ReadFileAttributes(L"C:\\data\\app.config") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_THAT(DebugLines(),
                ElementsAre(L"RestoreBackupFile start: C:\\data\\app.config", L"Original path: C:\\data\\app.config",
                            L"Backup path: C:\\data\\app.config.back", L"Failed to restore the TXT backup file !"));
}

// The comparison shares reading and writing, so a scanner holding a file for a moment does not make
// an untouched file look changed; a file held without sharing cannot be read, and does not match.
TEST_F(BackupFilesTest, TargetMatchesBackupComparesBytesWhileOthersHoldTheFiles) {
    const std::wstring target = L"C:\\data\\a.ini";
    const std::wstring backup = L"C:\\data\\a.ini.back";
    constexpr DWORD kScannerShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    struct Case {
        const char* name;
        std::string backupBytes;
        const wchar_t* held;  // the file another process holds open, or null
        DWORD access;
        DWORD share;
        bool matches;
    };
    const Case cases[] = {
        {"same bytes", "port=80", nullptr, 0, 0, true},
        {"other bytes", "port=81", nullptr, 0, 0, false},
        {"same length, other bytes", "port=90", nullptr, 0, 0, false},
        {"empty backup", "", nullptr, 0, 0, false},
        {"target read by a scanner", "port=80", L"C:\\data\\a.ini", GENERIC_READ, kScannerShare, true},
        {"backup read by a scanner", "port=80", L"C:\\data\\a.ini.back", GENERIC_READ, kScannerShare, true},
        {"target written by another sharing it", "port=80", L"C:\\data\\a.ini", GENERIC_WRITE, kScannerShare, true},
        {"target held without sharing", "port=80", L"C:\\data\\a.ini", GENERIC_READ, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(target, "port=80");
        WriteBytes(backup, c.backupBytes);
        HANDLE other = INVALID_HANDLE_VALUE;
        if (c.held != nullptr) {
            other = CreateFileW(c.held, c.access, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(other, INVALID_HANDLE_VALUE);
        }
        EXPECT_EQ(Matches(target, backup), c.matches);
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
        EXPECT_EQ(standin::OpenFileHandleCount(), 0);
    }
    EXPECT_FALSE(Matches(target, L"C:\\data\\missing.back"));
}

TEST_F(BackupFilesTest, WithDebugOffNothingIsLogged) {
    AttachLogger(false);
    WriteBytes(L"C:\\data\\app.config", "old");
    const BackupRecord backup = Backup(TargetFile(L"C:\\data\\app.config", false));
    EXPECT_TRUE(Restore(L"C:\\data\\app.config", backup.Path));
    EXPECT_FALSE(Restore(L"C:\\data\\app.config", L"C:\\data\\missing.back"));
    EXPECT_THAT(DebugLines(), IsEmpty());
}

}  // namespace
}  // namespace linemender
