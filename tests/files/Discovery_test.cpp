/*
 * Checks which files a set names as its targets, and in what order. A test fills an UpdateSet by
 * hand; CollectTargetFiles resolves the set's folder, searches it or, for a set that creates its
 * file, puts the path together, and appends to set.Files, which PathsOf turns into strings to
 * compare. A folder's own files come before those of its subfolders. The later tests repeat the
 * search among links, where log lines, the number of FindFirstFileW calls and the count of open
 * handles show what was entered and how often.
 */
#include "files/Discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "session/SessionLogger.h"
#include "support/HostFixture.h"
#include "support/LogLines.h"
#include "support/MakeRules.h"

namespace linemender {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds trees of small files and the sets that search them. Sets made here have no rules, so they
// search; a test that wants the creating kind adds a rule itself.
class DiscoveryTest : public testing::HostTest {
protected:
    // The content does not matter to these tests. Missing folders on the way are made too, which
    // is why the trees name files in folders that no earlier step made.
    void File(const std::wstring& path) { WriteBytes(path, "x"); }

    // C:\App with .config files on three levels, a web.config on each, other files and a folder
    // whose name the pattern matches.
    void MakeConfigTree() {
        File(L"C:\\App\\app.config");
        File(L"C:\\App\\web.config");
        File(L"C:\\App\\readme.txt");
        MakeFolder(L"C:\\App\\folder.config");
        File(L"C:\\App\\sub\\mid.config");
        File(L"C:\\App\\sub\\web.config");
        File(L"C:\\App\\sub\\deep\\low.config");
        File(L"C:\\App\\sub\\deep\\web.config");
    }

    static UpdateSet Set(std::wstring directory, std::wstring fileName, std::wstring excluded, std::int32_t options) {
        UpdateSet set;
        set.Key = L"Cfg";
        set.Directory = std::move(directory);
        set.FileName = std::move(fileName);
        set.ExcludedFileName = std::move(excluded);
        set.Options = options;
        return set;
    }

    // Keeps the order of set.Files and any repeats, so comparing the result also checks the order
    // of the search and that a file is given once.
    static std::vector<std::wstring> PathsOf(const UpdateSet& set) {
        std::vector<std::wstring> paths;
        for (const TargetFile& file : set.Files) paths.push_back(file.Path);
        return paths;
    }
};

TEST_F(DiscoveryTest, ExclusionLeavesOutWebConfigInTheFolderOnly) {
    MakeConfigTree();
    // With options 0, sub is not looked at. Three names in C:\App match *.config: web.config falls
    // to the exclusion and folder.config to being a folder, which leaves one.
    UpdateSet set = Set(L"C:\\App", L"*.config", L"web.config", 0);
    CollectTargetFiles(set);
    EXPECT_THAT(PathsOf(set), ElementsAre(L"C:\\App\\app.config"));
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

TEST_F(DiscoveryTest, SubfoldersAreSearchedAndExclusionAppliesAtEveryLevel) {
    MakeConfigTree();
    // The trailing backslash must not be doubled in the paths. Three files named web.config are
    // left out, one on each level.
    UpdateSet set = Set(L"C:\\App\\", L"*.config", L"web.config", SetOption::IncludeSubfolders);
    CollectTargetFiles(set);
    EXPECT_THAT(PathsOf(set),
                ElementsAre(L"C:\\App\\app.config", L"C:\\App\\sub\\mid.config", L"C:\\App\\sub\\deep\\low.config"));
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

// The search looks in the pattern's folder; the target is the file it found there, not one of the
// same name in the set's folder.
TEST_F(DiscoveryTest, PatternWithAFolderPartFindsTheFilesOfThatFolder) {
    MakeConfigTree();
    File(L"C:\\App\\mid.config");  // same name as the one in sub, where the pattern looks
    struct Case {
        const char* name;
        std::wstring fileName;
        // Applied from the folder being searched, like the file name. With options 0, web.config
        // means C:\App\web.config and leaves C:\App\sub\web.config in; it takes sub\web.config to
        // reach that one.
        std::wstring excluded;
        std::int32_t options;
        std::vector<std::wstring> expected;
    };
    // With subfolders the pattern is tried from each folder: deep\*.config finds nothing from
    // C:\App or from deep itself, and two files from C:\App\sub. In the last row the exclusion
    // meets C:\App\sub\deep\web.config in deep, one folder after the pattern found it from sub, so
    // exclusions have to be weighed over the whole search and not folder by folder.
    const Case cases[] = {
        {"folder part", L"sub\\*.config", L"", 0, {L"C:\\App\\sub\\mid.config", L"C:\\App\\sub\\web.config"}},
        {"folder part excluded alike", L"sub\\*.config", L"sub\\web.config", 0, {L"C:\\App\\sub\\mid.config"}},
        {"exclusion without the folder part excludes nothing there",
         L"sub\\*.config",
         L"web.config",
         0,
         {L"C:\\App\\sub\\mid.config", L"C:\\App\\sub\\web.config"}},
        {"two folder levels", L"sub\\deep\\low.config", L"", 0, {L"C:\\App\\sub\\deep\\low.config"}},
        {"below every subfolder",
         L"deep\\*.config",
         L"",
         SetOption::IncludeSubfolders,
         {L"C:\\App\\sub\\deep\\low.config", L"C:\\App\\sub\\deep\\web.config"}},
        // The exclusion searched in every folder finds deep\web.config under the same spelling.
        {"below every subfolder, excluded by name",
         L"deep\\*.config",
         L"web.config",
         SetOption::IncludeSubfolders,
         {L"C:\\App\\sub\\deep\\low.config"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSet set = Set(L"C:\\App", c.fileName, c.excluded, c.options);
        CollectTargetFiles(set);
        EXPECT_EQ(PathsOf(set), c.expected);
    }
}

// "." and ".." in a folder part are applied as the system applies them; the file is then named by
// the final path of the folder it lies in, and one that lands outside the set's folder is given as
// it reads, once, for its examination to refuse.
TEST_F(DiscoveryTest, FolderPartWithDotsIsAppliedAndNamesTheFinalPath) {
    MakeConfigTree();
    struct Case {
        const char* name;
        std::wstring fileName;
        std::int32_t options;
        std::vector<std::wstring> expected;
    };
    // The pattern ..\..\..\*.ini is applied from C:\App, folder.config, sub and deep. From deep,
    // three steps up just reach C:\; from the others the drive root stops the climb. Four folders
    // thus give one path, which must appear once. The paths outside the set's folder do not come
    // from a search: x.ini was not created, and *.ini still has its wildcard.
    const Case cases[] = {
        {"down and up again", L"sub\\..\\app.config", 0, {L"C:\\App\\app.config"}},
        {"this folder", L".\\app.config", 0, {L"C:\\App\\app.config"}},
        {"a wildcard after a dot part",
         L"sub\\deep\\..\\*.config",
         0,
         {L"C:\\App\\sub\\mid.config", L"C:\\App\\sub\\web.config"}},
        {"out of the set's folder", L"..\\x.ini", 0, {L"C:\\x.ini"}},
        {"out of it from every level, given once", L"..\\..\\..\\*.ini", SetOption::IncludeSubfolders, {L"C:\\*.ini"}},
        {"a missing folder part", L"none\\..\\none\\*.config", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSet set = Set(L"C:\\App", c.fileName, L"", c.options);
        CollectTargetFiles(set);
        EXPECT_EQ(PathsOf(set), c.expected);
    }
}

// Every spelling of the set's folder gives the same paths: they are spelled from its final path.
TEST_F(DiscoveryTest, SpellingsOfOneFolderGiveOnePathPerFile) {
    MakeConfigTree();
    // Administrators own the link, so the set's folder may be reached through it. With a user as
    // owner the set would get no files.
    standin::MakeLink(L"C:\\Alias", L"C:\\App", standin::LinkKind::Junction, standin::Owner::Administrators);
    for (const std::wstring directory : {L"C:\\App", L"C:\\App\\", L"\\\\?\\C:\\App", L"C:\\Alias"}) {
        SCOPED_TRACE(::testing::PrintToString(directory));
        UpdateSet set = Set(directory, L"*.config", L"web.config", SetOption::IncludeSubfolders);
        CollectTargetFiles(set);
        // Collecting stores the resolved folder in the set, and the paths are built on it and not
        // on Directory.
        EXPECT_EQ(set.FinalFolder, L"C:\\App");
        EXPECT_THAT(PathsOf(set), ElementsAre(L"C:\\App\\app.config", L"C:\\App\\sub\\mid.config",
                                              L"C:\\App\\sub\\deep\\low.config"));
    }
}

// A creating set's file is named as the system reads its name, in its folder's final path.
TEST_F(DiscoveryTest, CreatedFileIsNamedAsTheSystemReadsItsName) {
    MakeFolder(L"C:\\App\\sub");
    standin::MakeLink(L"C:\\Alias", L"C:\\App", standin::LinkKind::Junction, standin::Owner::System);
    // The set holds a pointer to the rule, so the rule has to outlive the sets made in the loop.
    const UpdateRule create = testing::MakeContentRule(L"k=1", RuleOption::CreateIfMissing);
    struct Case {
        const char* name;
        std::wstring directory;
        std::wstring fileName;
        std::wstring expected;
    };
    // No new.ini exists in these rows, and a creating set still gets its one path. Where the
    // folder cannot be resolved, as with C:\Missing, the path is built on the directory as given;
    // in the other rows it is built on the final path, which is why C:\Alias does not show.
    const Case cases[] = {
        {"plain", L"C:\\App", L"new.ini", L"C:\\App\\new.ini"},
        {"through a trusted link to the folder", L"C:\\Alias", L"new.ini", L"C:\\App\\new.ini"},
        {"down and up again", L"C:\\App", L"sub\\..\\new.ini", L"C:\\App\\new.ini"},
        {"in a subfolder", L"C:\\Alias", L"sub\\new.ini", L"C:\\App\\sub\\new.ini"},
        {"out of the set's folder", L"C:\\App", L"..\\new.ini", L"C:\\new.ini"},
        {"a missing folder", L"C:\\Missing", L"new.ini", L"C:\\Missing\\new.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSet set = Set(c.directory, c.fileName, L"", 0);
        set.Rules.push_back(&create);
        CollectTargetFiles(set);
        EXPECT_THAT(PathsOf(set), ElementsAre(c.expected));
    }
}

TEST_F(DiscoveryTest, TargetsCarryTheSetsKeepBackupFlag) {
    MakeConfigTree();
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "no keep");
        UpdateSet set = Set(L"C:\\App", L"app.config", L"", keep ? SetOption::KeepBackup : 0);
        CollectTargetFiles(set);
        ASSERT_EQ(set.Files.size(), 1u);
        EXPECT_EQ(set.Files[0].KeepBackup, keep);
        // Collecting only names the file; no backup has been made yet, so there is no path to give
        // with either flag.
        EXPECT_EQ(set.Files[0].Backup.Format(), L"");
    }
}

TEST_F(DiscoveryTest, EmptyOrMissingInputsGiveNoFiles) {
    MakeConfigTree();
    struct Case {
        const char* name;
        std::wstring directory;
        std::wstring fileName;
        std::wstring excluded;
        std::vector<std::wstring> expected;
    };
    // An empty exclusion must not be read as a pattern, nor an empty directory as the current
    // folder. A missing folder or drive gives an empty list, just as a pattern without matches
    // does, so the list alone does not tell these apart.
    const Case cases[] = {
        {"empty exclusion excludes nothing",
         L"C:\\App",
         L"*.config",
         L"",
         {L"C:\\App\\app.config", L"C:\\App\\web.config"}},
        {"empty file name", L"C:\\App", L"", L"", {}},
        {"empty directory", L"", L"*.config", L"", {}},
        {"missing directory", L"C:\\Missing", L"*.config", L"", {}},
        {"missing drive", L"Q:\\App", L"*.config", L"", {}},
        {"pattern matching nothing", L"C:\\App", L"*.ini", L"", {}},
        {"exclusion matching everything", L"C:\\App", L"*.config", L"*", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSet set = Set(c.directory, c.fileName, c.excluded, 0);
        CollectTargetFiles(set);
        EXPECT_EQ(PathsOf(set), c.expected);
    }
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

TEST_F(DiscoveryTest, FolderMatchingThePatternIsNeverAFile) {
    MakeFolder(L"C:\\App\\a.config");
    File(L"C:\\App\\a.config\\inner.config");
    // The pattern is the folder's exact name, without a wildcard, so the one match is no file.
    UpdateSet flat = Set(L"C:\\App", L"a.config", L"", 0);
    CollectTargetFiles(flat);
    EXPECT_THAT(flat.Files, IsEmpty());

    // The matching folder is dropped as a target but still entered as a subfolder; skipping it
    // altogether would lose inner.config.
    UpdateSet deep = Set(L"C:\\App", L"*.config", L"", SetOption::IncludeSubfolders);
    CollectTargetFiles(deep);
    EXPECT_THAT(PathsOf(deep), ElementsAre(L"C:\\App\\a.config\\inner.config"));
}

TEST_F(DiscoveryTest, HiddenSystemAndReadOnlyFilesAreFound) {
    File(L"C:\\App\\hidden.ini");
    File(L"C:\\App\\locked.ini");
    // These attributes do not keep a file out of the targets. That a read-only file cannot be
    // written comes out when it is opened, not in the search.
    ASSERT_TRUE(SetFileAttributesW(L"C:\\App\\hidden.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW(L"C:\\App\\locked.ini", FILE_ATTRIBUTE_READONLY));
    UpdateSet set = Set(L"C:\\App", L"*.ini", L"", 0);
    CollectTargetFiles(set);
    EXPECT_THAT(PathsOf(set), ElementsAre(L"C:\\App\\hidden.ini", L"C:\\App\\locked.ini"));
}

TEST_F(DiscoveryTest, SetThatCreatesItsFileTargetsFolderPlusNameWithoutSearching) {
    const UpdateRule replaceContent = testing::MakeContentRule(L"", RuleOption::CreateIfMissing);
    for (const std::wstring directory : {L"C:\\App", L"C:\\App\\"}) {
        SCOPED_TRACE(directory);
        // The exclusion *.ini would match new.ini, and the subfolder option would widen a search.
        // Neither has an effect, because the path is put together from folder and name. The backup
        // option still reaches the target.
        UpdateSet set = Set(directory, L"new.ini", L"*.ini", SetOption::IncludeSubfolders | SetOption::KeepBackup);
        set.Rules.push_back(&replaceContent);
        const int searchesBefore = standin::CallCount("FindFirstFileW");
        CollectTargetFiles(set);
        EXPECT_EQ(standin::CallCount("FindFirstFileW"), searchesBefore);
        ASSERT_EQ(set.Files.size(), 1u);
        EXPECT_EQ(set.Files[0].Path, L"C:\\App\\new.ini");
        EXPECT_TRUE(set.Files[0].KeepBackup);
    }
    // Naming the file must not make it; the set has only been collected.
    EXPECT_FALSE(Exists(L"C:\\App\\new.ini"));
}

TEST_F(DiscoveryTest, SetWhoseFirstContentRuleDoesNotCreateSearches) {
    File(L"C:\\App\\a.ini");
    const UpdateRule append = testing::MakeContentRule(L"", RuleOption::AppendIfExists);
    const UpdateRule create = testing::MakeContentRule(L"", RuleOption::CreateIfMissing);
    UpdateSet set = Set(L"C:\\App", L"*.ini", L"", 0);
    // The order decides: append comes first and does not create, so the set searches although a
    // later rule would create the file. With create in front, no search would run.
    set.Rules = {&append, &create};
    CollectTargetFiles(set);
    EXPECT_THAT(PathsOf(set), ElementsAre(L"C:\\App\\a.ini"));
}

TEST_F(DiscoveryTest, SubfoldersListEachFolderBeforeItsSubfoldersInPreOrder) {
    File(L"C:\\T\\a\\1.txt");
    File(L"C:\\T\\a\\x\\2.txt");
    File(L"C:\\T\\a\\y\\3.txt");
    File(L"C:\\T\\b\\4.txt");
    File(L"C:\\T\\z.txt");
    // z.txt is last by name but comes first, because C:\T is finished before its subfolders. Then
    // a is followed by its own subfolders x and y before b. A search level by level would put
    // b\4.txt ahead of a\x\2.txt.
    UpdateSet set = Set(L"C:\\T", L"*.txt", L"", SetOption::IncludeSubfolders);
    CollectTargetFiles(set);
    EXPECT_THAT(PathsOf(set), ElementsAre(L"C:\\T\\z.txt", L"C:\\T\\a\\1.txt", L"C:\\T\\a\\x\\2.txt",
                                          L"C:\\T\\a\\y\\3.txt", L"C:\\T\\b\\4.txt"));
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

TEST_F(DiscoveryTest, SubfoldersOptionDecidesWhetherLevelsBelowTheFolderAreSearched) {
    File(L"C:\\T\\top.txt");
    File(L"C:\\T\\s\\one.txt");
    File(L"C:\\T\\s\\t\\two.txt");
    struct Case {
        const char* name;
        std::int32_t options;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {"the folder alone", 0, {L"C:\\T\\top.txt"}},
        {"every level",
         SetOption::IncludeSubfolders,
         {L"C:\\T\\top.txt", L"C:\\T\\s\\one.txt", L"C:\\T\\s\\t\\two.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSet set = Set(L"C:\\T", L"*.txt", L"", c.options);
        CollectTargetFiles(set);
        EXPECT_EQ(PathsOf(set), c.expected);
    }
}

TEST_F(DiscoveryTest, SubfolderSearchReachesExactlyOneHundredLevels) {
    std::wstring folder = L"C:\\D";
    // Files lie on the last level searched and on the one after it, so a limit one too low gives
    // none and a limit one too high gives two. The deepest path has 4 + 101 * 2 + 9 = 215
    // characters, under the 260 of MAX_PATH, so the depth stops the search and not the length.
    for (int level = 1; level <= kSubfolderSearchDepth + 1; ++level) {
        folder += L"\\d";
        if (level >= kSubfolderSearchDepth) File(folder + L"\\f" + std::to_wstring(level) + L".txt");
    }
    UpdateSet set = Set(L"C:\\D", L"*.txt", L"", SetOption::IncludeSubfolders);
    CollectTargetFiles(set);
    ASSERT_EQ(set.Files.size(), 1u);
    EXPECT_TRUE(set.Files[0].Path.ends_with(L"\\f100.txt")) << set.Files[0].Path.size();
}

// The driver collects a set's files once; what was collected before stays in front.
TEST_F(DiscoveryTest, CollectingAppendsToTheFilesTheSetHolds) {
    File(L"C:\\T\\a.txt");
    UpdateSet set = Set(L"C:\\T", L"*.ini", L"", 0);
    // Matches neither pattern and names no real file, so it stays in the list only if collecting
    // leaves existing entries alone.
    set.Files.emplace_back(L"earlier", false);
    CollectTargetFiles(set);
    EXPECT_THAT(PathsOf(set), ElementsAre(L"earlier"));
    set.FileName = L"*.txt";
    CollectTargetFiles(set);
    EXPECT_THAT(PathsOf(set), ElementsAre(L"earlier", L"C:\\T\\a.txt"));
}

TEST_F(DiscoveryTest, ListSubfoldersGivesFoldersOnly) {
    File(L"C:\\T\\file.txt");
    MakeFolder(L"C:\\T\\one");
    MakeFolder(L"C:\\T\\two.d");
    File(L"C:\\T\\one\\inner\\x.txt");
    standin::MakeLink(L"C:\\T\\link", L"C:\\T\\one", standin::LinkKind::Junction, standin::Owner::User);
    std::vector<DirectoryEntry> folders;
    // One level is listed: inner lies in one and does not appear. The link is listed among the
    // folders but keeps its reparse point attribute, which EnterSubfolder can be given to refuse
    // it.
    EXPECT_TRUE(ListSubfolders(L"C:\\T\\", folders));
    std::vector<std::pair<std::wstring, bool>> listed;  // name, listed as a reparse point
    for (const DirectoryEntry& entry : folders) {
        listed.emplace_back(entry.Name, (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
    }
    // Sorted so that the test does not depend on the order of the listing.
    std::sort(listed.begin(), listed.end());
    EXPECT_THAT(listed, ElementsAre(std::pair{std::wstring(L"link"), true}, std::pair{std::wstring(L"one"), false},
                                    std::pair{std::wstring(L"two.d"), false}));

    std::vector<DirectoryEntry> none;
    // two.d exists but has no subfolders. The result is false for it just as for a missing folder,
    // so false says that nothing was listed and not why.
    EXPECT_FALSE(ListSubfolders(L"C:\\T\\two.d", none));
    EXPECT_FALSE(ListSubfolders(L"C:\\Missing", none));
    EXPECT_THAT(none, IsEmpty());
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Links: the set's folder is reached through trusted links only; below it nothing is followed,
// whoever made the link, and every path is spelled from the folder's final path.

class DiscoveryLinksTest : public DiscoveryTest {
protected:
    // app.ini is what a search of C:\App should find, and victim.ini what would turn up if the
    // search got through a link to C:\Secret. Both match *.ini, so a wrong step shows as an extra
    // path.
    void SetUp() override {
        DiscoveryTest::SetUp();
        session_ = standin::CreateSession();
        standin::AddGlobalAtom(L"QZ_DebugLog");
        SessionLogger::Instance().Attach(session_, L"QZ_LinemenderConfig");
        File(L"C:\\App\\app.ini");
        File(L"C:\\Secret\\victim.ini");
    }
    // Gives the whole log so far with the logger's prefix taken off. It is not cut between the
    // turns of a loop, so the tests look for a line with Contains and do not compare the list.
    std::vector<std::wstring> DebugLines() const {
        return testing::LogLinesWithout(session_, L"QZ_LinemenderConfig: ");
    }
    MSIHANDLE session_ = 0;
};

TEST_F(DiscoveryLinksTest, LinkBelowTheFolderIsNeverEnteredWhoeverMadeIt) {
    for (const standin::Owner owner : {standin::Owner::User, standin::Owner::System, standin::Owner::Administrators,
                                       standin::Owner::TrustedInstaller}) {
        for (const standin::LinkKind kind : {standin::LinkKind::Junction, standin::LinkKind::DirectorySymbolicLink}) {
            // Puts the owner in the tens and the kind in the ones, so that a failure names the
            // pair.
            SCOPED_TRACE(static_cast<int>(owner) * 10 + static_cast<int>(kind));
            standin::MakeLink(L"C:\\App\\data", L"C:\\Secret", kind, owner);
            UpdateSet set = Set(L"C:\\App", L"*.ini", L"", SetOption::IncludeSubfolders);
            CollectTargetFiles(set);
            EXPECT_THAT(PathsOf(set), ElementsAre(L"C:\\App\\app.ini"));
            EXPECT_EQ(set.FinalFolder, L"C:\\App");
            EXPECT_THAT(DebugLines(), Contains(L"Folder not entered, it is a reparse point: C:\\App\\data"));
        }
    }
    EXPECT_EQ(standin::OpenFileHandleCount(), 0);
}

// A folder part may not pass through a link either: the pattern finds nothing there.
TEST_F(DiscoveryLinksTest, FolderPartThroughALinkFindsNothing) {
    standin::MakeLink(L"C:\\App\\data", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::System);
    // The second name has no wildcard and belongs to a file that exists behind the link; a plain
    // lookup of that path would find it.
    for (const std::wstring fileName : {L"data\\*.ini", L"data\\victim.ini"}) {
        SCOPED_TRACE(::testing::PrintToString(fileName));
        UpdateSet set = Set(L"C:\\App", fileName, L"", 0);
        CollectTargetFiles(set);
        EXPECT_THAT(PathsOf(set), IsEmpty());
        EXPECT_THAT(DebugLines(), Contains(L"Folder not entered, it is a reparse point: C:\\App\\data"));
    }
}

TEST_F(DiscoveryLinksTest, SetFolderReachedThroughALinkNeedsATrustedOwnerAndNamesItsFinalPath) {
    struct Case {
        const char* name;
        standin::Owner owner;
        std::vector<std::wstring> expected;
        bool refused;
    };
    const Case cases[] = {
        {"user", standin::Owner::User, {}, true},
        {"administrators", standin::Owner::Administrators, {L"C:\\Secret\\victim.ini"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::MakeLink(L"C:\\Shared\\data", L"C:\\Secret", standin::LinkKind::Junction, c.owner);
        UpdateSet set = Set(L"C:\\Shared\\data\\", L"*.ini", L"", 0);
        bool refused = false;
        // The return value says whether the folder was resolved, and refused tells why not.
        // Collecting goes on in both rows: the refused folder must give nothing, and the trusted
        // one gives a path spelled with C:\Secret and not with C:\Shared\data.
        EXPECT_EQ(ResolveSetFolder(set, &refused), !c.refused);
        EXPECT_EQ(refused, c.refused);
        CollectTargetFiles(set);
        EXPECT_EQ(PathsOf(set), c.expected);
    }
}

// Missing is not refused: only a link or a name that is no folder refuses the set's folder.
TEST_F(DiscoveryLinksTest, SetFolderMissingIsNotRefusedButAFileOnTheWayIs) {
    struct Case {
        const char* name;
        std::wstring folder;
        bool refused;
    };
    const Case cases[] = {
        {"missing", L"C:\\Missing\\deeper", false},
        {"a file on the way", L"C:\\App\\app.ini\\deeper", true},
        {"a file as the folder", L"C:\\App\\app.ini", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSet set = Set(c.folder, L"*.ini", L"", 0);
        // Starts as the opposite of what is expected, so a row passes only if ResolveSetFolder
        // writes the value, false as well as true.
        bool refused = !c.refused;
        EXPECT_FALSE(ResolveSetFolder(set, &refused));
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(set.FinalFolder, L"");
    }
}

// Two links that lead to each other's folders: searched by path, the search grew as 2^depth.
TEST_F(DiscoveryLinksTest, LinksThatLoopEndTheSearchAtOnceAndEachFolderIsSearchedOnce) {
    MakeFolder(L"C:\\App\\a");
    MakeFolder(L"C:\\App\\b");
    File(L"C:\\App\\a\\in-a.ini");
    File(L"C:\\App\\b\\in-b.ini");
    for (const standin::Owner owner : {standin::Owner::User, standin::Owner::Administrators}) {
        SCOPED_TRACE(static_cast<int>(owner));
        // Both targets lie inside C:\App, so leaving the tree is not what stops the search. The
        // links are refused for being links, and a and b are reached by their own names.
        standin::MakeLink(L"C:\\App\\a\\toB", L"C:\\App\\b", standin::LinkKind::Junction, owner);
        standin::MakeLink(L"C:\\App\\b\\toA", L"C:\\App\\a", standin::LinkKind::Junction, owner);
        UpdateSet set = Set(L"C:\\App", L"*.ini", L"", SetOption::IncludeSubfolders);
        const int before = standin::CallCount("FindFirstFileW");
        CollectTargetFiles(set);
        EXPECT_THAT(PathsOf(set), ElementsAre(L"C:\\App\\app.ini", L"C:\\App\\a\\in-a.ini", L"C:\\App\\b\\in-b.ini"));
        // Three folders: a listing and a search for the pattern each (no exclusion to search for).
        EXPECT_EQ(standin::CallCount("FindFirstFileW") - before, 6);
    }
}

TEST_F(DiscoveryLinksTest, FolderLinkedTwiceIsSearchedOnceByItsOwnName) {
    File(L"C:\\App\\real\\x.ini");
    // In the alphabet again comes before real. If it were entered, x.ini could be found first as
    // C:\App\again\x.ini and be named by the link or given twice.
    standin::MakeLink(L"C:\\App\\again", L"C:\\App\\real", standin::LinkKind::Junction, standin::Owner::System);
    standin::MakeLink(L"C:\\App\\real\\self", L"C:\\App\\real", standin::LinkKind::Junction, standin::Owner::System);
    UpdateSet set = Set(L"C:\\App", L"x.ini", L"", SetOption::IncludeSubfolders);
    CollectTargetFiles(set);
    EXPECT_THAT(PathsOf(set), ElementsAre(L"C:\\App\\real\\x.ini"));
    EXPECT_THAT(DebugLines(), Contains(L"Folder not entered, it is a reparse point: C:\\App\\again"));
    EXPECT_THAT(DebugLines(), Contains(L"Folder not entered, it is a reparse point: C:\\App\\real\\self"));
}

// A link in every folder back to the top: each level doubled the folders searched by path.
TEST_F(DiscoveryLinksTest, SearchWorkGrowsWithTheFoldersNotThePathsThroughThem) {
    std::wstring folder = L"C:\\App";
    // Makes 14 folders below C:\App, each with a link to the top. The work grows by 2 calls per
    // folder, to 30 for 15 folders; doubling at each of 14 levels would mean a factor of 2^14 =
    // 16384.
    for (int level = 0; level < 14; ++level) {
        folder += L"\\d";
        MakeFolder(folder);
        standin::MakeLink(folder + L"\\up", L"C:\\App", standin::LinkKind::Junction, standin::Owner::Administrators);
    }
    UpdateSet set = Set(L"C:\\App", L"*.ini", L"", SetOption::IncludeSubfolders);
    const int before = standin::CallCount("FindFirstFileW");
    CollectTargetFiles(set);
    EXPECT_THAT(PathsOf(set), ElementsAre(L"C:\\App\\app.ini"));
    EXPECT_EQ(standin::CallCount("FindFirstFileW") - before, 15 * 2);  // 15 folders: a listing, a search
}

// A folder swapped for a link between its listing and its entry is not entered.
TEST_F(DiscoveryLinksTest, FolderSwappedForAUserLinkAfterItsListingIsNotEntered) {
    File(L"C:\\App\\sub\\inner.ini");
    // Runs once the first FindFirstFileW call is through, when sub has been listed as a plain
    // folder. The listed attributes are out of date from then on, so the link has to be noticed
    // when the folder is opened.
    standin::AfterNthCall("FindFirstFileW", 1, [this] {
        // The real folder has to go first to free its name for the link. Neither inner.ini, now
        // deleted, nor victim.ini behind the link may appear in the result.
        std::filesystem::remove_all(standin::HostPath(L"C:\\App\\sub"));
        standin::MakeLink(L"C:\\App\\sub", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
    });
    UpdateSet set = Set(L"C:\\App", L"*.ini", L"", SetOption::IncludeSubfolders);
    CollectTargetFiles(set);
    EXPECT_THAT(PathsOf(set), ElementsAre(L"C:\\App\\app.ini"));
}

}  // namespace
}  // namespace linemender
