// Where the package's directories and files lie in its administrative layout, read from stand-in
// databases: source names, long names, "." and roots; files in their component's folder; media.
#include "PackageLayout.h"

#include <gtest/gtest.h>

#include "platform/UniqueHandle.h"
#include "support/InstallerFixture.h"

namespace linemender::testing {
namespace {

using check::PackageLayout;
using standin::FieldValue;

// Parent is a field value and not a string so that a row can leave it null, as the root does.
struct DirectoryRow {
    std::wstring Key;
    FieldValue Parent;
    std::wstring DefaultDir;
};

class PackageLayoutTest : public InstallerTest {
protected:
    // Creates the table along with its rows, so a test calls it once with the full list.
    void AddDirectories(const std::vector<DirectoryRow>& rows) {
        standin::AddTable(session_, L"Directory",
                          {{L"Directory", L"s72"}, {L"Directory_Parent", L"S72"}, {L"DefaultDir", L"l255"}});
        for (const DirectoryRow& row : rows)
            standin::AddRow(session_, L"Directory", {row.Key, row.Parent, row.DefaultDir});
    }

    // Creates the three tables empty. It is separate from AddDirectories so that a test can have
    // directories without files, or neither.
    void AddFileTables() {
        standin::AddTable(session_, L"Component", {{L"Component", L"s72"}, {L"Directory_", L"s72"}});
        standin::AddTable(session_, L"File",
                          {{L"File", L"s72"}, {L"Component_", L"s72"}, {L"FileName", L"l255"}, {L"Sequence", L"i4"}});
        standin::AddTable(session_, L"Media", {{L"DiskId", L"i2"}, {L"LastSequence", L"i4"}, {L"Cabinet", L"S255"}});
    }

    // Reads the database as it stands at the call, so rows have to be added first.
    PackageLayout Read() {
        const MsiHandle database(standin::OpenDatabaseHandle(session_));
        return check::ReadPackageLayout(database.Get());
    }
};

// INSTALLDIR shows the normal path: its parent gives PFiles, the part after the bar gives Acme
// Server, and the two are joined. SPLIT takes the side after the colon first and then its long
// name, Source Conf. SOURCEDOT has "." on that side, so it shares its parent's folder although its
// target name is conf.
TEST_F(PackageLayoutTest, EachDirectoryLiesUnderItsParentByItsLongSourceName) {
    AddDirectories({
        {L"TARGETDIR", {}, L"SourceDir"},
        {L"ProgramFilesFolder", std::wstring(L"TARGETDIR"), L"PFiles"},
        {L"INSTALLDIR", std::wstring(L"ProgramFilesFolder"), L"ACMESE~1|Acme Server"},
        {L"SAME", std::wstring(L"INSTALLDIR"), L"."},
        {L"SPLIT", std::wstring(L"INSTALLDIR"), L"CONF|Target Conf:SRC|Source Conf"},
        {L"SOURCEDOT", std::wstring(L"INSTALLDIR"), L"conf:."},
        {L"SELFROOT", std::wstring(L"SELFROOT"), L"Other"},
        {L"ORPHAN", std::wstring(L"NOSUCH"), L"lost"},
        {L"LOOPA", std::wstring(L"LOOPB"), L"a"},
        {L"LOOPB", std::wstring(L"LOOPA"), L"b"},
    });
    const PackageLayout layout = Read();
    // The maps are compared whole, so this also proves what is absent: ORPHAN, whose parent does
    // not exist, and LOOPA and LOOPB, which name each other and must not make the reader run
    // forever. A row without a parent, or with itself as parent, is a root with an empty path, and
    // its own name is dropped.
    const std::map<std::wstring, std::wstring> expected{
        {L"TARGETDIR", L""},
        {L"ProgramFilesFolder", L"PFiles"},
        {L"INSTALLDIR", L"PFiles\\Acme Server"},
        {L"SAME", L"PFiles\\Acme Server"},
        {L"SPLIT", L"PFiles\\Acme Server\\Source Conf"},
        {L"SOURCEDOT", L"PFiles\\Acme Server"},
        {L"SELFROOT", L""},
    };
    EXPECT_EQ(layout.Folders, expected);
    const std::map<std::wstring, std::wstring> full{
        {L"TARGETDIR", L"C:\\img\\"},
        {L"ProgramFilesFolder", L"C:\\img\\PFiles\\"},
        {L"INSTALLDIR", L"C:\\img\\PFiles\\Acme Server\\"},
        {L"SAME", L"C:\\img\\PFiles\\Acme Server\\"},
        {L"SPLIT", L"C:\\img\\PFiles\\Acme Server\\Source Conf\\"},
        {L"SOURCEDOT", L"C:\\img\\PFiles\\Acme Server\\"},
        {L"SELFROOT", L"C:\\img\\"},
    };
    // The root is put in front and a backslash closes the folder. An empty path gives the root
    // alone, C:\img\, without a second backslash.
    EXPECT_EQ(check::ImageFolders(layout, L"C:\\img\\"), full);
}

TEST_F(PackageLayoutTest, FilesLieInTheirComponentsFolderUnderTheirLongNamesAndFindTheirMedium) {
    AddDirectories({{L"TARGETDIR", {}, L"SourceDir"}, {L"INSTALLDIR", std::wstring(L"TARGETDIR"), L"App"}});
    AddFileTables();
    standin::AddRow(session_, L"Component", {std::wstring(L"Main"), std::wstring(L"INSTALLDIR")});
    standin::AddRow(session_, L"Component", {std::wstring(L"Top"), std::wstring(L"TARGETDIR")});
    // Names a directory that has no row, so its file Lost has no folder to lie in. The file must
    // then be listed by key in Unplaced and not appear in Files.
    standin::AddRow(session_, L"Component", {std::wstring(L"Stray"), std::wstring(L"NOSUCH")});
    // Added first but with the highest sequence number, so that the expected order can come only
    // from sorting and not from the order of the rows.
    standin::AddRow(session_, L"File", {std::wstring(L"Later"), std::wstring(L"Main"), std::wstring(L"later.ini"), 7});
    standin::AddRow(session_, L"File",
                    {std::wstring(L"AppIni"), std::wstring(L"Main"), std::wstring(L"APP~1.INI|app settings.ini"), 1});
    standin::AddRow(session_, L"File", {std::wstring(L"Readme"), std::wstring(L"Top"), std::wstring(L"readme.txt"), 2});
    standin::AddRow(session_, L"File", {std::wstring(L"Lost"), std::wstring(L"Stray"), std::wstring(L"lost.txt"), 3});
    // The media are also added in reverse, the one ending at 9 before the one ending at 2, so a
    // lookup that relied on row order would give sequence 1 the wrong cabinet.
    standin::AddRow(session_, L"Media", {2, 9, std::wstring(L"second.cab")});
    standin::AddRow(session_, L"Media", {1, 2, std::wstring(L"#first.cab")});
    const PackageLayout layout = Read();

    ASSERT_EQ(layout.Files.size(), 3u);  // in sequence order
    EXPECT_EQ(layout.Files[0].Key, L"AppIni");
    EXPECT_EQ(layout.Files[0].Path, L"App\\app settings.ini");
    EXPECT_EQ(layout.Files[1].Path, L"readme.txt");
    EXPECT_EQ(layout.Files[2].Path, L"App\\later.ini");
    EXPECT_EQ(layout.Unplaced, std::vector<std::wstring>{L"Lost"});

    struct Case {
        const char* name;
        std::int32_t sequence;
        const wchar_t* cabinet;  // nullptr: no medium
        bool embedded;
    };
    // A medium reaches up to and including its LastSequence, and the next one starts right after
    // it. Sequence 2 is still in #first.cab, 3 falls to second.cab, and 10 lies past the last
    // medium and has none. The leading # marks a cabinet stored inside the package and stays part
    // of the name.
    const Case cases[] = {
        {"FirstOfFirst", 1, L"#first.cab", true},   {"LastOfFirst", 2, L"#first.cab", true},
        {"FirstOfSecond", 3, L"second.cab", false}, {"LastOfSecond", 9, L"second.cab", false},
        {"BeyondEvery", 10, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const check::PackageMedium* medium = check::MediumOf(layout, c.sequence);
        if (c.cabinet == nullptr) {
            EXPECT_EQ(medium, nullptr);
            continue;
        }
        // Ends the test before the pointer is dereferenced below.
        ASSERT_NE(medium, nullptr);
        EXPECT_EQ(medium->Cabinet, c.cabinet);
        EXPECT_EQ(check::IsEmbedded(*medium), c.embedded);
    }
}

// No table is created at all, so the reader must take a missing table as an empty one and not
// fail.
TEST_F(PackageLayoutTest, PackageWithoutTheTablesHasNoFoldersOrFiles) {
    const PackageLayout layout = Read();
    EXPECT_TRUE(layout.Folders.empty());
    EXPECT_TRUE(layout.Files.empty());
    EXPECT_TRUE(layout.Media.empty());
}

// These two functions work on text alone, so the test needs no session or fixture.
TEST(PackageLayoutNames, LongAndSourceNames) {
    struct Case {
        const char* name;
        const wchar_t* text;
        const wchar_t* longName;
        const wchar_t* sourceFolder;
    };
    // LongName cuts at the bar and leaves a colon alone, so tgt:src comes back whole.
    // SourceFolderName also takes the side after the colon, giving src. Both return "." unchanged:
    // treating it as the parent's folder is left to the reading of the layout.
    const Case cases[] = {
        {"Plain", L"app.ini", L"app.ini", L"app.ini"},
        {"ShortAndLong", L"APP~1.INI|app settings.ini", L"app settings.ini", L"app settings.ini"},
        {"TargetAndSource", L"tgt:src", L"tgt:src", L"src"},
        {"Dot", L".", L".", L"."},
        {"Empty", L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check::LongName(c.text), c.longName);
        EXPECT_EQ(check::SourceFolderName(c.text), c.sourceFolder);
    }
}

}  // namespace
}  // namespace linemender::testing
