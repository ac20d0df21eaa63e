/*
 * Exercises the layer that resolves folders and opens, creates, rewrites and deletes files in
 * them, on a host whose links, owners, faults and call counts the tests control. A folder path is
 * turned into its final path, that path goes into a FilePlace, and the open, create and delete
 * calls take the place along with a file path and report an outcome. A successful open leaves its
 * handle in a CheckedFile, through which content is then read and replaced. Refusals are judged by
 * their side effects too: files outside the place are read back and open handles are counted.
 */
#include "files/CheckedFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "session/SessionLogger.h"
#include "standin/control.h"
#include "support/HostFixture.h"
#include "support/LogLines.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;

// Gives the tests one file inside the usual place, C:\App, and one outside it,
// C:\Secret\victim.ini. The outside file is what links and hard links lead to; where a test reads
// it back, it must still hold "victim".
class CheckedFilesTest : public testing::HostTest {
protected:
    // Also called by hand, after TearDown, by a test that needs fresh files for each of its cases,
    // so it must be able to run more than once within one test.
    void SetUp() override {
        HostTest::SetUp();
        WriteBytes(L"C:\\App\\app.ini", "app");
        WriteBytes(L"C:\\Secret\\victim.ini", "victim");
    }
    // Below allows files at any depth under the folder, In only files whose parent is the folder
    // itself: C:\App\x\a.ini passes the first and not the second.
    static FilePlace Below(std::wstring folder) { return FilePlace{std::move(folder), false}; }
    static FilePlace In(std::wstring folder) { return FilePlace{{std::move(folder)}, true}; }
};

TEST_F(CheckedFilesTest, FolderResolvesThroughTrustedLinksOnlyToItsFinalPath) {
    // The links user and admin lead to the same folder, so a different answer for the two comes
    // from who owns the link. Top leads to C:\App, which puts two links on one path: C:\Top\admin
    // goes to C:\App\admin and from there to C:\Secret.
    standin::MakeLink(L"C:\\App\\user", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
    standin::MakeLink(L"C:\\App\\admin", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::Administrators);
    standin::MakeLink(L"C:\\Top", L"C:\\App", standin::LinkKind::DirectorySymbolicLink, standin::Owner::System);
    struct Case {
        const char* name;
        std::wstring folder;
        std::optional<std::wstring> expected;
    };
    const Case cases[] = {
        {"plain folder", L"C:\\App", L"C:\\App"},
        {"trailing backslash", L"C:\\App\\", L"C:\\App"},
        {"drive root", L"C:\\", L"C:\\"},
        {"long form", L"\\\\?\\C:\\App", L"C:\\App"},
        {"trusted link on the way", L"C:\\App\\admin", L"C:\\Secret"},
        {"two trusted links on the way", L"C:\\Top\\admin", L"C:\\Secret"},
        {"user link on the way", L"C:\\App\\user", std::nullopt},
        {"below a user link", L"C:\\Top\\user\\deeper", std::nullopt},
        {"missing folder", L"C:\\Missing", std::nullopt},
        {"a file, not a folder", L"C:\\App\\app.ini", std::nullopt},
        {"relative", L"App", std::nullopt},
        {"drive-relative", L"C:App", std::nullopt},
        {"empty", L"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ResolvedFolder> resolved = ResolveTrustedFolder(c.folder);
        ASSERT_EQ(resolved.has_value(), c.expected.has_value());
        if (resolved) {
            EXPECT_EQ(resolved->FinalPath, *c.expected);
        }
    }
    // A refused walk must release as much as a resolved one, even when it stops halfway. The
    // counts are taken after the loop, when the last result has gone out of scope and can no
    // longer hold anything.
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
    EXPECT_EQ(standin::LocalAllocationCount(), 0);
    EXPECT_EQ(standin::SidAllocationCount(), 0);
}

// A folder on the way swapped for a user's link while it is walked: the next name no longer lies
// in the folder found so far.
TEST_F(CheckedFilesTest, FolderSwappedDuringTheWalkIsNotResolved) {
    MakeFolder(L"C:\\App\\sub\\deep");
    standin::AfterNthCall("GetFinalPathNameByHandleW", 2, [] {
        std::filesystem::rename(standin::HostPath(L"C:\\App"), standin::HostPath(L"C:\\Moved"));
        // The same subfolders are made behind the link, so C:\App\sub\deep still leads to a folder
        // after the swap. Without them the walk would fail on a missing name, and the test would
        // pass without showing that the swap is noticed.
        std::filesystem::create_directories(standin::HostPath(L"C:\\Secret\\sub\\deep"));
        standin::MakeLink(L"C:\\App", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
    });
    EXPECT_FALSE(ResolveTrustedFolder(L"C:\\App\\sub\\deep").has_value());
}

// The places rollback and commit act in: folders below the sets' folders, reached from them name
// by name without following anything, whatever the links on the way to the sets' folders were.
TEST_F(CheckedFilesTest, FolderPlacesLieBelowTheSetsFoldersReachedWithoutFollowing) {
    MakeFolder(L"C:\\App\\sub\\deep");
    MakeFolder(L"C:\\Other");
    standin::MakeLink(L"C:\\App\\admin", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::Administrators);
    struct Case {
        const char* name;
        std::wstring folder;
        std::optional<std::wstring> expected;
    };
    const Case cases[] = {
        {"a set's folder", L"C:\\App", L"C:\\App"},
        {"another set's folder, in another case", L"c:\\other", L"C:\\Other"},
        {"a subfolder", L"C:\\App\\sub\\deep", L"C:\\App\\sub\\deep"},
        {"a doubled backslash", L"C:\\App\\\\sub", L"C:\\App\\sub"},
        {"outside every set's folder", L"C:\\Secret", std::nullopt},
        {"the parent of a set's folder", L"C:\\", std::nullopt},
        {"below a trusted link under a set's folder", L"C:\\App\\admin", std::nullopt},
        {"a dot-dot part", L"C:\\App\\sub\\..", std::nullopt},
        {"a missing subfolder", L"C:\\App\\none", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, because answers are remembered from one call to the next and
        // no case should be served by an earlier one.
        FolderPlaces places({L"C:\\App", L"C:\\Other"});
        const FilePlace* place = places.Of(c.folder);
        ASSERT_EQ(place != nullptr, c.expected.has_value());
        if (place == nullptr) continue;
        // The place carries the folder's final spelling and not the caller's: c:\other comes back
        // as C:\Other.
        EXPECT_EQ(place->Folder, *c.expected);
        // This holds for the sets' own folders as well, so a file in a subfolder needs a place of
        // its own, asked for with that subfolder's path.
        EXPECT_TRUE(place->DirectlyIn);
    }
}

// An action's many records lie in a few folders: each is walked once, and a folder the walk
// refuses stays refused.
TEST_F(CheckedFilesTest, FolderPlacesWalkEachFolderOnce) {
    MakeFolder(L"C:\\App\\sub");
    MakeFolder(L"C:\\Secret");
    standin::MakeLink(L"C:\\App\\user", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
    FolderPlaces places({L"C:\\App"});
    const FilePlace* first = places.Of(L"C:\\App\\sub");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Folder, L"C:\\App\\sub");
    EXPECT_TRUE(first->DirectlyIn);
    const int opens = standin::CallCount("CreateFileW");
    EXPECT_EQ(places.Of(L"C:\\App\\sub"), first);
    EXPECT_EQ(places.Of(L"C:\\App\\user"), nullptr);
    const int afterRefusal = standin::CallCount("CreateFileW");
    // The first refusal has to cost at least one open, which shows that the folder was really
    // looked at. The repeated question must then add none: a null answer is remembered just like a
    // place.
    EXPECT_GT(afterRefusal, opens);
    EXPECT_EQ(places.Of(L"C:\\App\\user"), nullptr);
    EXPECT_EQ(standin::CallCount("CreateFileW"), afterRefusal);
}

// Below a set's folder nothing is followed, whoever made the link: the listing's attributes, the
// open's and where the open landed each tell one (Wine lists a Unix link to a folder as a reparse
// point and shows it through a handle as a plain folder).
TEST_F(CheckedFilesTest, SubfolderIsEnteredOnlyAsAPlainFolderOfThatName) {
    const MSIHANDLE session = standin::CreateSession();
    standin::AddGlobalAtom(L"QZ_DebugLog");
    SessionLogger::Instance().Attach(session, L"QZ_LinemenderConfig");
    MakeFolder(L"C:\\App\\sub");
    standin::MakeLink(L"C:\\App\\user", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
    standin::MakeLink(L"C:\\App\\admin", L"C:\\Secret", standin::LinkKind::DirectorySymbolicLink,
                      standin::Owner::System);
    constexpr DWORD kListedLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    struct Case {
        const char* name;
        std::wstring folderName;
        // What the folder listing said about the name. In the rows for the two real links it is 0,
        // so the listing gives no hint and the open has to notice the link. In the kListedLink row
        // it is the other way round: the folder is plain, and the listed attributes alone are
        // enough to refuse it.
        DWORD listed;
        std::optional<std::wstring> entered;
        std::wstring debugLine;  // empty: none
    };
    // The name sub\.. is listed as a plain folder and would lead to C:\App, which exists. It is
    // refused because the folder is not found where C:\App and the name put it. A file and a
    // missing name are refused without a log line.
    const Case cases[] = {
        {"plain folder", L"sub", FILE_ATTRIBUTE_DIRECTORY, L"C:\\App\\sub", L""},
        {"junction of a user", L"user", 0, std::nullopt, L"Folder not entered, it is a reparse point: C:\\App\\user"},
        {"link of LocalSystem", L"admin", 0, std::nullopt,
         L"Folder not entered, it is a reparse point: C:\\App\\admin"},
        {"listed as a link, a plain folder through its open", L"sub", kListedLink, std::nullopt,
         L"Folder not entered, it is a reparse point: C:\\App\\sub"},
        {"a name the system reads as another folder", L"sub\\..", FILE_ATTRIBUTE_DIRECTORY, std::nullopt,
         L"Folder not entered, it no longer lies where its search found it: C:\\App\\sub\\.."},
        {"a file", L"app.ini", 0, std::nullopt, L""},
        {"missing", L"none", 0, std::nullopt, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = standin::LogLines(session).size();
        const std::optional<ResolvedFolder> entered = EnterSubfolder(L"C:\\App", c.folderName, c.listed);
        ASSERT_EQ(entered.has_value(), c.entered.has_value());
        if (entered) {
            EXPECT_EQ(entered->FinalPath, *c.entered);
        }
        // The log grows over the whole loop, so the lines counted before the call are cut off the
        // front and those of this case remain.
        std::vector<std::wstring> lines = testing::LogLinesWithout(session, L"QZ_LinemenderConfig: ");
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        // An empty debugLine becomes an empty list and not a list with one empty string, so a line
        // logged without need fails the case.
        EXPECT_EQ(lines, c.debugLine.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.debugLine});
    }
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

TEST_F(CheckedFilesTest, PlacesAllowFinalPathsBelowOrDirectlyInTheirFolders) {
    struct Case {
        const char* name;
        FilePlace place;
        std::wstring finalPath;
        bool allowed;
    };
    const Case cases[] = {
        {"directly below", Below(L"C:\\App"), L"C:\\App\\a.ini", true},
        {"deeper below", Below(L"C:\\App"), L"C:\\App\\x\\a.ini", true},
        {"case of the letters", Below(L"C:\\App"), L"c:\\APP\\a.ini", true},
        {"a longer sibling name", Below(L"C:\\App"), L"C:\\Apple\\a.ini", false},
        {"elsewhere", Below(L"C:\\App"), L"C:\\Secret\\a.ini", false},
        {"drive root", Below(L"C:\\"), L"C:\\a.ini", true},
        {"directly in", In(L"C:\\App"), L"C:\\App\\a.ini", true},
        {"not directly in", In(L"C:\\App"), L"C:\\App\\x\\a.ini", false},
        {"directly in a root", In(L"C:\\"), L"C:\\a.ini", true},
        {"no folder", Below(L""), L"C:\\App\\a.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.place.Allows(c.finalPath), c.allowed);
    }
}

TEST_F(CheckedFilesTest, OpenRefusesEveryLinkSecondNamesOtherNamesAndOtherPlaces) {
    standin::MakeLink(L"C:\\App\\user.ini", L"C:\\Secret\\victim.ini", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::User);
    WriteBytes(L"C:\\Shared\\shared.ini", "shared");
    standin::MakeLink(L"C:\\App\\admin.ini", L"C:\\Shared\\shared.ini", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::Administrators);
    standin::MakeLink(L"C:\\App\\data", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::Administrators);
    standin::MakeHardLink(L"C:\\Secret\\victim.ini", L"C:\\App\\hard.ini");
    // The ordinary reading of C:\App\sub\..\app.ini is C:\App\app.ini, an existing file in the
    // place. Its refusal therefore concerns the spelling of the path and not where it would lead.
    MakeFolder(L"C:\\App\\sub");
    struct Case {
        const char* name;
        std::wstring path;
        OpenOutcome expected;
        // Filled in only when the open succeeds; in the rows with another outcome both strings
        // stay empty.
        std::wstring finalPath;
        std::wstring nameFolder;
    };
    const Case cases[] = {
        {"plain file", L"C:\\App\\app.ini", OpenOutcome::Opened, L"C:\\App\\app.ini", L"C:\\App"},
        {"missing file", L"C:\\App\\none.ini", OpenOutcome::Missing, L"", L""},
        {"missing folder", L"C:\\None\\none.ini", OpenOutcome::Missing, L"", L""},
        {"link of a user", L"C:\\App\\user.ini", OpenOutcome::Refused, L"", L""},
        {"link of administrators", L"C:\\App\\admin.ini", OpenOutcome::Refused, L"", L""},
        // Opened in its exact form, a path is the file of that name or nothing.
        {"a path the system would read otherwise", L"C:\\App\\sub\\..\\app.ini", OpenOutcome::Refused, L"", L""},
        {"exact form given", L"\\\\?\\C:\\App\\app.ini", OpenOutcome::Opened, L"C:\\App\\app.ini", L"C:\\App"},
        {"second hard link", L"C:\\App\\hard.ini", OpenOutcome::Refused, L"", L""},
        {"through a folder link outside the place", L"C:\\App\\data\\victim.ini", OpenOutcome::Refused, L"", L""},
        {"a folder", L"C:\\App\\data", OpenOutcome::Failed, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckedFile file;
        EXPECT_EQ(OpenCheckedFile(c.path, Below(L"C:\\App"), FileUse::Edit, file), c.expected);
        EXPECT_EQ(file.FinalPath, c.finalPath);
        EXPECT_EQ(file.NameFolder, c.nameFolder);
        EXPECT_EQ(file.Handle.IsOpen(), c.expected == OpenOutcome::Opened);
    }
    EXPECT_EQ(ReadBytes(L"C:\\Secret\\victim.ini"), "victim");
}

TEST_F(CheckedFilesTest, ReadOnlyFileOpensForEditingUnwritableAndForRestoringCleared) {
    ASSERT_TRUE(SetFileAttributesW(L"C:\\App\\app.ini", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // The use decides what a read-only file means. Edit still opens it and says through Writable
    // that it cannot be written; Restore takes the attribute off and opens it writable.
    CheckedFile edit;
    ASSERT_EQ(OpenCheckedFile(L"C:\\App\\app.ini", In(L"C:\\App"), FileUse::Edit, edit), OpenOutcome::Opened);
    EXPECT_FALSE(edit.Writable);
    EXPECT_FALSE(ReplaceContent(edit, "changed"));
    edit.Handle.Close();
    EXPECT_EQ(GetFileAttributesW(L"C:\\App\\app.ini"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

    CheckedFile restore;
    ASSERT_EQ(OpenCheckedFile(L"C:\\App\\app.ini", In(L"C:\\App"), FileUse::Restore, restore), OpenOutcome::Opened);
    EXPECT_TRUE(restore.Writable);
    EXPECT_TRUE(ReplaceContent(restore, "restored"));
    restore.Handle.Close();
    // Just the read-only bit is gone: READONLY | HIDDEN is 1 + 2 = 3, and 2 is left. The bit is
    // not put back on closing, so a caller who wants it again has to set it.
    EXPECT_EQ(GetFileAttributesW(L"C:\\App\\app.ini"), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(ReadBytes(L"C:\\App\\app.ini"), "restored");
}

TEST_F(CheckedFilesTest, ReplaceContentWritesTheWholeFileOnlyWhileItIsTheFileThatWasChecked) {
    WriteBytes(L"C:\\App\\long.ini", "a rather long first content");
    CheckedFile file;
    ASSERT_EQ(OpenCheckedFile(L"C:\\App\\long.ini", In(L"C:\\App"), FileUse::Edit, file), OpenOutcome::Opened);
    std::string bytes;
    ASSERT_TRUE(ReadCheckedFile(file, bytes));
    EXPECT_EQ(bytes, "a rather long first content");
    // The new content has 5 bytes, the old one 27. If the file were not cut to the new length, the
    // last 22 bytes would stay and it would read "shorther long first content".
    EXPECT_TRUE(ReplaceContent(file, "short"));
    EXPECT_EQ(ReadBytes(L"C:\\App\\long.ini"), "short");
    // A second name given to the file meanwhile: it is no longer a file of one name.
    standin::MakeHardLink(L"C:\\App\\long.ini", L"C:\\Secret\\second.ini");
    // The handle dates from when the file had one name, so the check has to be made again at the
    // replacement. It must also come before anything is cut or written, or the content would no
    // longer be "short" after the refusal.
    EXPECT_FALSE(ReplaceContent(file, "again"));
    EXPECT_EQ(ReadBytes(L"C:\\App\\long.ini"), "short");
}

TEST_F(CheckedFilesTest, CreateMakesOnlyNewFilesInThePlaceAndNeverThroughALink) {
    MakeFolder(L"C:\\App\\sub");
    // The link's target does not exist. A create that followed the link would find the name free
    // and make planted.ini in C:\Secret; instead the link's own name counts as taken, hence
    // Exists.
    standin::MakeLink(L"C:\\App\\dangling.ini", L"C:\\Secret\\planted.ini", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::User);
    standin::MakeLink(L"C:\\App\\data", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::Administrators);
    struct Case {
        const char* name;
        std::wstring path;
        OpenOutcome expected;
        // Looked up through links, so the row for the dangling link says false although the link
        // itself is there.
        bool exists;  // afterwards
    };
    const Case cases[] = {
        {"new file", L"C:\\App\\new.ini", OpenOutcome::Opened, true},
        {"existing file", L"C:\\App\\app.ini", OpenOutcome::Exists, true},
        {"dangling link", L"C:\\App\\dangling.ini", OpenOutcome::Exists, false},
        {"missing folder", L"C:\\None\\new.ini", OpenOutcome::Missing, false},
        // The folder is a link: nothing is made anywhere.
        {"through a folder link", L"C:\\App\\data\\new.ini", OpenOutcome::Refused, false},
        {"below the place when it must be directly in", L"C:\\App\\sub\\new.ini", OpenOutcome::Refused, false},
        // Its folder is not the folder its path names: nothing is made.
        {"a path the system would read otherwise", L"C:\\App\\sub\\..\\other.ini", OpenOutcome::Refused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckedFile file;
        EXPECT_EQ(CreateCheckedFile(c.path, In(L"C:\\App"), FILE_ATTRIBUTE_READONLY, file), c.expected);
        // Runs for the refused rows too, so closing a handle that was not opened must do no harm.
        file.Handle.Close();
        EXPECT_EQ(std::filesystem::exists(standin::HostPath(c.path)), c.exists);
    }
    EXPECT_FALSE(Exists(L"C:\\Secret\\planted.ini"));
    EXPECT_FALSE(Exists(L"C:\\Secret\\new.ini"));
    EXPECT_EQ(ReadBytes(L"C:\\App\\app.ini"), "app");
}

// A folder held from one creation to the next serves the next only while it is still the folder
// the path names, plain: moved away, with a new folder, a user's link or nothing at its path, the
// path is opened and checked anew, and nothing lands in the folder that was moved.
TEST_F(CheckedFilesTest, HeldFolderServesTheNextCreationOnlyWhileThePathNamesIt) {
    struct Case {
        const char* name;
        void (*change)();  // between the two creations
        OpenOutcome expected;
    };
    const auto moveAway = [] { std::filesystem::rename(standin::HostPath(L"C:\\App"), standin::HostPath(L"C:\\Moved")); };
    const Case cases[] = {
        {"unchanged", [] {}, OpenOutcome::Opened},
        {"moved, a new folder at its path",
         [] {
             std::filesystem::rename(standin::HostPath(L"C:\\App"), standin::HostPath(L"C:\\Moved"));
             std::filesystem::create_directories(standin::HostPath(L"C:\\App"));
         },
         OpenOutcome::Opened},
        {"moved, a user's link at its path",
         [] {
             std::filesystem::rename(standin::HostPath(L"C:\\App"), standin::HostPath(L"C:\\Moved"));
             standin::MakeLink(L"C:\\App", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
         },
         OpenOutcome::Refused},
        {"moved, nothing at its path", moveAway, OpenOutcome::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three of the four changes move C:\App to C:\Moved, so each case starts from rebuilt
        // files and not from what the case before left.
        TearDown();
        SetUp();
        CreationFolder held;
        CheckedFile file;
        ASSERT_EQ(CreateCheckedFile(L"C:\\App\\one.ini", In(L"C:\\App"), 0, file, nullptr, &held), OpenOutcome::Opened);
        file.Handle.Close();
        c.change();
        // Taken after the change, so the difference covers the second creation alone. What it
        // counts is opens of the folder: in the unchanged case two.ini is made with a difference
        // of 0, so making the file itself adds nothing. An open that finds nothing at the path
        // still counts as 1.
        const int opens = standin::CallCount("CreateFileW");
        EXPECT_EQ(CreateCheckedFile(L"C:\\App\\two.ini", In(L"C:\\App"), 0, file, nullptr, &held), c.expected);
        file.Handle.Close();
        // Released before the count at the end of the turn, since a folder that is still held
        // would show up there as an open handle.
        held.Release();
        // The folder held is opened once for both files while it stays what was checked.
        EXPECT_EQ(standin::CallCount("CreateFileW") - opens, c.change == cases[0].change ? 0 : 1);
        EXPECT_EQ(Exists(L"C:\\App\\two.ini"), c.expected == OpenOutcome::Opened);
        // A held folder stays usable after its move, so a creation that did not compare it with
        // the path would put two.ini here.
        EXPECT_FALSE(Exists(L"C:\\Moved\\two.ini"));
        EXPECT_FALSE(Exists(L"C:\\Secret\\two.ini"));
        EXPECT_EQ(standin::OpenFileHandleCount(), 0);
    }
}

// Files of another folder, or in a place the held folder is not, are not made there.
TEST_F(CheckedFilesTest, HeldFolderGivesWayToAnotherFolderAndKeepsToThePlace) {
    MakeFolder(L"C:\\App\\sub");
    CreationFolder held;
    CheckedFile file;
    ASSERT_EQ(CreateCheckedFile(L"C:\\App\\one.ini", In(L"C:\\App"), 0, file, nullptr, &held), OpenOutcome::Opened);
    file.Handle.Close();
    // Path and place both name sub while held comes from a creation in C:\App. The held folder has
    // to give way, or two.ini would land beside one.ini.
    EXPECT_EQ(CreateCheckedFile(L"C:\\App\\sub\\two.ini", In(L"C:\\App\\sub"), 0, file, nullptr, &held),
              OpenOutcome::Opened);
    file.Handle.Close();
    EXPECT_TRUE(Exists(L"C:\\App\\sub\\two.ini"));
    // The creation before this one went into the same folder with the same held object. That does
    // not count for another place: sub lies below C:\App, the file would not be directly in it,
    // and the call refuses.
    EXPECT_EQ(CreateCheckedFile(L"C:\\App\\sub\\three.ini", In(L"C:\\App"), 0, file, nullptr, &held),
              OpenOutcome::Refused);
    EXPECT_FALSE(Exists(L"C:\\App\\sub\\three.ini"));
    EXPECT_FALSE(Exists(L"C:\\App\\three.ini"));
    held.Release();
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

TEST_F(CheckedFilesTest, DeleteRemovesOnlyAPlainFileOfOneNameInThePlace) {
    WriteBytes(L"C:\\App\\ro.back", "x");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\App\\ro.back", FILE_ATTRIBUTE_READONLY));
    standin::MakeLink(L"C:\\App\\link.back", L"C:\\Secret\\victim.ini", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::System);
    standin::MakeHardLink(L"C:\\Secret\\victim.ini", L"C:\\App\\hard.back");
    WriteBytes(L"C:\\App\\sub\\deep.back", "x");
    struct Case {
        const char* name;
        std::wstring path;
        bool clearReadOnly;
        bool deleted;
    };
    // The order of the first three rows matters, as they share ro.back: it has to survive the row
    // that keeps read-only files and the row with the odd path before the third row deletes it.
    const Case cases[] = {
        {"read-only kept", L"C:\\App\\ro.back", false, false},
        {"a path the system would read otherwise", L"C:\\App\\sub\\..\\ro.back", true, false},
        {"read-only cleared", L"C:\\App\\ro.back", true, true},
        {"a link, even a trusted one", L"C:\\App\\link.back", true, false},
        {"a second name", L"C:\\App\\hard.back", true, false},
        {"not directly in the place", L"C:\\App\\sub\\deep.back", true, false},
        {"missing", L"C:\\App\\none.back", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Looks at the name itself. A lookup that follows links would judge link.back by the file
        // it leads to.
        const auto present = [&] {
            return std::filesystem::exists(std::filesystem::symlink_status(standin::HostPath(c.path)));
        };
        const bool before = present();
        EXPECT_EQ(DeleteCheckedFile(c.path, In(L"C:\\App"), c.clearReadOnly), c.deleted);
        EXPECT_EQ(present(), before && !c.deleted);
    }
    EXPECT_EQ(ReadBytes(L"C:\\Secret\\victim.ini"), "victim");
}

// Wine gives no final path past MAX_PATH characters: the name on the volume stands in for it.
TEST_F(CheckedFilesTest, FinalPathComesFromTheNameOnTheVolumeWhereTheSystemGivesNone) {
    // C:\App has 6 characters and each turn adds 51, so the loop ends after six turns at 6 + 6 *
    // 51 = 312, beyond the 260 of MAX_PATH.
    std::wstring folder = L"C:\\App";
    while (folder.size() < 300) folder += L"\\" + std::wstring(50, L'd');
    WriteBytes(folder + L"\\deep.ini", "deep");
    standin::InjectFault(
        {.function = "GetFinalPathNameByHandleW", .subject = L"", .every = true, .error = ERROR_MORE_DATA});
    const std::optional<ResolvedFolder> resolved = ResolveTrustedFolder(folder);
    ASSERT_TRUE(resolved.has_value());
    // A name on the volume has no drive letter, so C: has to be put in front of it for the result
    // to equal the path asked for.
    EXPECT_EQ(resolved->FinalPath, folder);
    CheckedFile file;
    ASSERT_EQ(OpenCheckedFile(folder + L"\\deep.ini", In(folder), FileUse::Edit, file), OpenOutcome::Opened);
    EXPECT_EQ(file.FinalPath, folder + L"\\deep.ini");
    file.Handle.Close();
    // Without either answer nothing can be placed.
    standin::InjectFault(
        {.function = "GetFileInformationByHandleEx", .subject = L"", .every = true, .error = ERROR_MORE_DATA});
    // Both faults are now in force. A folder whose position cannot be learned is refused; taking
    // it to lie where its path says would drop the check that notices links and swaps.
    EXPECT_FALSE(ResolveTrustedFolder(folder).has_value());
}

}  // namespace
}  // namespace linemender
