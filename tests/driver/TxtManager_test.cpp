#include "driver/TxtManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backup/BackupJournal.h"
#include "backup/RollbackCommit.h"
#include "files/Discovery.h"
#include "platform/PathOps.h"
#include "platform/RegistryKey.h"
#include "session/Exception.h"
#include "standin/control.h"
#include "support/AllocationFault.h"
#include "support/InstallerFixture.h"
#include "support/LogLines.h"
#include "support/MakeRules.h"
#include "text/TextFileCodec.h"

namespace linemender {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using Fields = std::vector<standin::FieldValue>;

constexpr wchar_t Product[] = L"{6F1D2C3B-0000-4000-8000-00000000C0DE}";
constexpr wchar_t JournalKey[] =
    L"Software\\Norvane\\Setwright\\Linemender Config\\{6F1D2C3B-0000-4000-8000-00000000C0DE}";
constexpr wchar_t LinePrefix[] = L"QZ_LinemenderConfig: ";
constexpr auto ErrorWithIcon = static_cast<INSTALLMESSAGE>(0x01000010);
constexpr auto WarningWithIcon = static_cast<INSTALLMESSAGE>(0x02000030);
const std::wstring OutOfMemoryText = L" COM Error [0x8007000e]: (Not enough memory resources are available.)";
const std::wstring InvalidArgumentText = L" COM Error [0x80070057]: (The parameter is incorrect.)";

// The error line of the debug log for an error raised or caught at that line.
std::wstring ErrorLine(int line, const std::wstring& text) {
    return L"..\\src\\TxtManager:" + std::to_wstring(line) + L" -> ERROR: " + text;
}

// The record of a warning: the template "[1]" and the message in field 1 of two.
Fields Warning(const std::wstring& message) {
    return {L"[1]", message, std::monostate{}};
}

class TxtManagerTest : public testing::InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        StartDeferredManager();
    }
    void TearDown() override {
        testing::ClearAllocationFault();
        InstallerTest::TearDown();
    }

    // Every journal entry rolled back as the rollback action does, in the sets' folders; whether
    // every one was restored.
    bool RollBackEveryEntry() {
        FolderPlaces places(manager_->ResolveSetFolders());
        bool restored = true;
        for (const TargetFile& entry : ListBackupEntries(Product))
            restored = RollbackTxtFile(entry, places) && restored;
        return restored;
    }

    // A clean platform, drive, deferred session and manager for the next case of a table.
    void StartAfresh() {
        InstallerTest::StartAfresh();
        StartDeferredManager();
    }

    // The configuration action's session, with the debug log on, and a manager of the product.
    void StartDeferredManager() {
        standin::SetDeferred(session_, true);
        AttachWithDebugLog(L"QZ_LinemenderConfig");
        manager_ = std::make_unique<TxtManager>(session_);
        manager_->ProductCode = Product;
    }

    UpdateSet& AddSet(const std::wstring& key, const std::wstring& directory, const std::wstring& fileName,
                      std::int32_t options = 0) {
        UpdateSet set;
        set.Key = key;
        set.Directory = directory;
        set.FileName = fileName;
        set.Options = options;
        manager_->AddSet(std::move(set));
        return *manager_->FindSet(key);
    }

    void Attach(const std::wstring& key, UpdateRule rule) {
        rule.Set = key;
        manager_->Rules.push_back(std::make_unique<UpdateRule>(std::move(rule)));
        manager_->FindSet(key)->Rules.push_back(manager_->Rules.back().get());
    }

    void AddReplace(const std::wstring& key, const std::wstring& find, const std::wstring& replace,
                    std::int32_t order = 0, std::int32_t options = RuleOption::MatchCase) {
        Attach(key, testing::MakeReplaceRule(find, replace, options, order));
    }

    void AddContent(const std::wstring& key, const std::wstring& text, std::int32_t options,
                    TextEncoding encoding = TextEncoding::Ansi, std::int32_t order = 0) {
        Attach(key, testing::MakeContentRule(text, options, encoding, order));
    }

    static std::wstring Journal(const std::wstring& path) {
        return standin::RegistryString(JournalKey, path).value_or(L"");
    }

    std::vector<standin::CapturedMessage> Reported() const { return testing::ReportedMessages(session_); }

    std::vector<std::wstring> DebugLines() const { return testing::LogLinesWithout(session_, LinePrefix); }

    // Every file under C:\, by its path below the drive.
    std::vector<std::string> FilesOnDrive() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), root_).string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    std::filesystem::file_time_type WriteTime(const std::wstring& path) const {
        return std::filesystem::last_write_time(standin::HostPath(path));
    }

    std::unique_ptr<TxtManager> manager_;
};

// ---------------------------------------------------------------------------------------------
// The pipeline of one file.

TEST_F(TxtManagerTest, EditedFileIsBackedUpAndRecordedThenWritten) {
    WriteBytes(L"C:\\app\\a.ini", "name=x\r\nport=80\r\n");
    AddSet(L"Ini", L"C:\\app", L"*.ini");
    AddReplace(L"Ini", L"port=80", L"port=81");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "name=x\r\nport=81\r\n");
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini.back"), "name=x\r\nport=80\r\n");
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
    EXPECT_EQ(manager_->FindSet(L"Ini")->Files.at(0).Backup.Format(), L"C:\\app\\a.ini.back");
    EXPECT_THAT(Reported(), IsEmpty());
}

// A file of several pieces keeps no bytes beside its text: its backup reads it again through the
// one open, and holds every byte it had, in whatever encoding, attributes and write time included.
TEST_F(TxtManagerTest, FileOfSeveralPiecesIsBackedUpFromItsOpenWithEveryByte) {
    std::string big = "\xEF\xBB\xBF"
                      "caf\xC3\xA9 \xFF\r\n";
    while (big.size() < 3 * kFilePieceBytes) big += "port=80\r\nname=\xE2\x82\xAC\r\n";
    WriteBytes(L"C:\\app\\big.ini", big);
    ASSERT_TRUE(SetFileAttributesW(L"C:\\app\\big.ini", FILE_ATTRIBUTE_HIDDEN));
    // Whole seconds: the copy's time passes through a FILETIME, which counts hundreds of nanoseconds.
    const auto longAgo = std::chrono::floor<std::chrono::seconds>(std::filesystem::file_time_type::clock::now() -
                                                                  std::chrono::hours(24 * 400));
    std::filesystem::last_write_time(standin::HostPath(L"C:\\app\\big.ini"), longAgo);
    AddSet(L"Ini", L"C:\\app", L"*.ini");
    AddReplace(L"Ini", L"port=80", L"port=8080");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    std::string expected = big;
    for (std::size_t at = expected.find("port=80\r"); at != std::string::npos; at = expected.find("port=80\r", at)) {
        expected.replace(at, 7, "port=8080");
    }
    EXPECT_TRUE(ReadBytes(L"C:\\app\\big.ini") == expected);
    EXPECT_TRUE(ReadBytes(L"C:\\app\\big.ini.back") == big);
    EXPECT_EQ(GetFileAttributesW(L"C:\\app\\big.ini.back"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(WriteTime(L"C:\\app\\big.ini.back"), longAgo);
    EXPECT_THAT(Reported(), IsEmpty());
}

TEST_F(TxtManagerTest, KeptBackupIsRecordedWithTheKeepMark) {
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    AddSet(L"Ini", L"C:\\app", L"a.ini", SetOption::KeepBackup);
    AddReplace(L"Ini", L"80", L"81");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back|1");
    EXPECT_EQ(manager_->FindSet(L"Ini")->Files.at(0).Backup.Format(), L"C:\\app\\a.ini.back|1");
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini.back"), "port=80");
}

TEST_F(TxtManagerTest, EditedFileKeepsItsEncodingAndEveryByteNoRuleTouched) {
    using namespace std::string_literals;
    const std::string pastSample(300, 'a');
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"ansi", "caf\xE9 \x81 port=80\r\n", "caf\xE9 \x81 port=81\r\n"},
        {"utf-8 with mark", "\xEF\xBB\xBF\xE4\xB8\xAD port=80\n", "\xEF\xBB\xBF\xE4\xB8\xAD port=81\n"},
        {"utf-8 with a four-byte character", "\xF0\x9F\x98\x80 port=80", "\xF0\x9F\x98\x80 port=81"},
        {"utf-16 le with mark",
         "\xFF\xFEp\0=\0"
         "8\0"
         "0\0"s,
         "\xFF\xFEp\0=\0"
         "8\0"
         "1\0"s},
        {"utf-16 le",
         "p\0o\0r\0t\0=\0"
         "8\0"
         "0\0\r\0\n\0"s,
         "p\0o\0r\0t\0=\0"
         "8\0"
         "1\0\r\0\n\0"s},
        {"utf-16 be with mark",
         "\xFE\xFF\0p\0=\0"
         "8\0"
         "0"s,
         "\xFE\xFF\0p\0=\0"
         "8\0"
         "1"s},
        {"utf-16 be",
         "\0p\0o\0r\0t\0=\0"
         "8\0"
         "0\0\r\0\n"s,
         "\0p\0o\0r\0t\0=\0"
         "8\0"
         "1\0\r\0\n"s},
        // Invalid UTF-8 past the sample: the stray bytes come back as they were.
        {"utf-8 read as ansi", "\xC3\xA9" + pastSample + "\xFF\xC0\xAF port=80",
         "\xC3\xA9" + pastSample + "\xFF\xC0\xAF port=81"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring key = L"Set" + std::to_wstring(index);
        const std::wstring folder = L"C:\\enc" + std::to_wstring(index++);
        WriteBytes(folder + L"\\a.cfg", c.before);
        AddSet(key, folder, L"a.cfg");
        AddReplace(key, L"80", L"81");

        EXPECT_EQ(manager_->ProcessUpdateSet(*manager_->FindSet(key)), SetOutcome::Done);

        EXPECT_EQ(ReadBytes(folder + L"\\a.cfg"), c.after);
        EXPECT_EQ(ReadBytes(folder + L"\\a.cfg.back"), c.before);
    }
    EXPECT_THAT(Reported(), IsEmpty());
}

// Text a rule puts in is written in the file's own encoding, and the bytes around it stay.
TEST_F(TxtManagerTest, InsertedTextIsWrittenInTheFilesEncoding) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string before;
        std::wstring find;  // empty: a content rule replaces the whole content
        std::wstring replace;
        std::string after;
    };
    const Case cases[] = {
        {"utf-8 whose first non-ascii byte is past the sample", std::string(300, '#') + "\ncaf\xC3\xA9\nname=old\n",
         L"name=old", L"name=M\xFCller", std::string(300, '#') + "\ncaf\xC3\xA9\nname=M\xC3\xBCller\n"},
        {"ascii stays ansi", "name=old\n", L"name=old", L"name=M\xFCller", "name=M\xFCller\n"},
        {"utf-8 with mark and a stray byte, content replaced",
         "\xEF\xBB\xBF"
         "a=1\n\xFF\n",
         L"", L"caf\xE9=1\n",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9=1\n"},
        {"utf-8 with mark and a stray byte, rule beside it",
         "\xEF\xBB\xBF"
         "a=1\n\xFF\n",
         L"a=1", L"a=\xE9",
         "\xEF\xBB\xBF"
         "a=\xC3\xA9\n\xFF\n"},
        {"caret after a mark with a stray byte",
         "\xEF\xBB\xBF"
         "a=1\n\xFF",
         L"^a", L"b",
         "\xEF\xBB\xBF"
         "b=1\n\xFF"},
        {"utf-16 le with mark and an odd last byte",
         "\xFF\xFEk\0=\0"
         "1\0!"s,
         L"k=1", L"k=\xE9", "\xFF\xFEk\0=\0\xE9\0!"s},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring key = L"Set" + std::to_wstring(index);
        const std::wstring folder = L"C:\\ins" + std::to_wstring(index++);
        WriteBytes(folder + L"\\a.cfg", c.before);
        AddSet(key, folder, L"a.cfg");
        if (c.find.empty()) {
            AddContent(key, c.replace, RuleOption::ReplaceIfExists);
        } else if (c.find.front() == L'^') {
            AddReplace(key, c.find, c.replace, 0, RuleOption::MatchCase | RuleOption::UseRegex);
        } else {
            AddReplace(key, c.find, c.replace);
        }

        EXPECT_EQ(manager_->ProcessUpdateSet(*manager_->FindSet(key)), SetOutcome::Done);

        EXPECT_EQ(ReadBytes(folder + L"\\a.cfg"), c.after);
        EXPECT_EQ(ReadBytes(folder + L"\\a.cfg.back"), c.before);
    }
    EXPECT_THAT(Reported(), IsEmpty());
}

// A default character would stand in for it: the file fails before it is backed up.
TEST_F(TxtManagerTest, TextTheAnsiCodePageCannotHoldFailsTheFileAndLeavesItAsItWas) {
    struct Case {
        const char* name;
        bool exists;
        int line;
    };
    const Case cases[] = {{"existing file", true, 291}, {"created file", false, 282}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearMessages(session_);
        const std::wstring key = c.exists ? L"Existing" : L"Created";
        const std::wstring path = L"C:\\" + key + L"\\a.ini";
        if (c.exists) {
            WriteBytes(path, "name=old\r\nport=80\r\n");
        } else {
            MakeFolder(L"C:\\" + key);
        }
        AddSet(key, L"C:\\" + key, L"a.ini", SetOption::StopOnFailure);
        AddContent(key, L"name=old\r\nport=80\r\n", RuleOption::CreateIfMissing, TextEncoding::Ansi, 1);
        AddReplace(key, L"name=old", L"name=\x4E2D", 2);
        AddReplace(key, L"port=80", L"port=81", 3);

        EXPECT_EQ(manager_->ProcessUpdateSet(*manager_->FindSet(key)), SetOutcome::Failed);

        if (c.exists) {
            EXPECT_EQ(ReadBytes(path), "name=old\r\nport=80\r\n");
        }
        EXPECT_EQ(Exists(path), c.exists);
        EXPECT_FALSE(Exists(path + L".back"));
        EXPECT_EQ(Journal(path), L"");
        const auto reported = Reported();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4116, path}));
        EXPECT_THAT(DebugLines(), Contains(ErrorLine(c.line, L"4116")));
    }
}

// A regular expression's . takes one UTF-16 unit, so a rule can split a pair. UTF-8 cannot hold
// the halves it leaves: the file fails rather than have U+FFFD stand in for them.
TEST_F(TxtManagerTest, RuleThatSplitsASurrogatePairInAUtf8FileFailsTheFileAndLeavesItAsItWas) {
    struct Case {
        const char* name;
        std::wstring key;
        std::string bytes;
    };
    const Case cases[] = {
        {"with mark", L"Marked", "\xEF\xBB\xBFname=\xF0\x9F\x98\x80\r\n"},
        {"without mark", L"Unmarked", "name=\xF0\x9F\x98\x80\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearMessages(session_);
        const std::wstring path = L"C:\\" + c.key + L"\\a.ini";
        WriteBytes(path, c.bytes);
        AddSet(c.key, L"C:\\" + c.key, L"a.ini", SetOption::StopOnFailure);
        AddReplace(c.key, L"name=(.)", L"name=$1 ", 1,
                   RuleOption::UseRegex | RuleOption::MatchCase | RuleOption::ExpandReplacement);

        EXPECT_EQ(manager_->ProcessUpdateSet(*manager_->FindSet(c.key)), SetOutcome::Failed);

        EXPECT_EQ(ReadBytes(path), c.bytes);
        EXPECT_FALSE(Exists(path + L".back"));
        EXPECT_EQ(Journal(path), L"");
        const auto reported = Reported();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4116, path}));
        EXPECT_THAT(DebugLines(), Contains(ErrorLine(291, L"4116")));
    }
}

// Each rule tells whether it changed the text; where several did, they may have undone each other.
// Every case is a set of its own, on a file of its own.
TEST_F(TxtManagerTest, UnchangedFileKeepsItsBytesAndTimeStampsAndGetsNoBackup) {
    using Rules = std::function<void(const std::wstring&)>;
    struct Case {
        const char* name;
        Rules rules;
    };
    const Case cases[] = {
        {"no rule matches", [this](const std::wstring& k) { AddReplace(k, L"absent", L"present"); }},
        {"a match replaced by itself",
         [this](const std::wstring& k) {
             AddReplace(k, L"absent", L"present");
             AddReplace(k, L"port=80", L"port=80");
         }},
        {"a match replaced by itself, ignoring case",
         [this](const std::wstring& k) { AddReplace(k, L"PORT=80", L"port=80", 0, 0); }},
        {"a regular expression giving the match back",
         [this](const std::wstring& k) {
             AddReplace(k, L"(p\\w+)=", L"$1=", 0, RuleOption::UseRegex | RuleOption::ExpandReplacement);
         }},
        {"rules that undo each other",
         [this](const std::wstring& k) {
             AddReplace(k, L"port=80", L"port=81", 1);
             AddReplace(k, L"port=81", L"port=80", 2);
         }},
        {"growth undone",
         [this](const std::wstring& k) {
             AddReplace(k, L"80", L"8080", 1);
             AddReplace(k, L"8080", L"80", 2);
         }},
        {"content replaced by itself",
         [this](const std::wstring& k) { AddContent(k, L"port=80\r\n", RuleOption::ReplaceIfExists); }},
        {"nothing appended", [this](const std::wstring& k) { AddContent(k, L"", RuleOption::AppendIfExists); }},
    };
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    std::vector<std::string> files;
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const std::wstring folder = L"C:\\app" + std::to_wstring(n);
        WriteBytes(folder + L"\\a.ini", "port=80\r\n");
        std::filesystem::last_write_time(standin::HostPath(folder + L"\\a.ini"), longAgo);
        AddSet(L"Set" + std::to_wstring(n), folder, L"*.ini");
        cases[n].rules(L"Set" + std::to_wstring(n));
        files.push_back("app" + std::to_string(n) + "/a.ini");
    }

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].name);
        const std::wstring path = L"C:\\app" + std::to_wstring(n) + L"\\a.ini";
        EXPECT_EQ(ReadBytes(path), "port=80\r\n");
        EXPECT_EQ(WriteTime(path), longAgo);
    }
    EXPECT_THAT(FilesOnDrive(), ElementsAreArray(files));
    EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
    EXPECT_EQ(standin::CallCount("WriteFile"), 0);
}

TEST_F(TxtManagerTest, TextThatRulesChangedIsWrittenWhateverTheyShareWithTheOriginal) {
    using Rules = std::function<void(const std::wstring&)>;
    struct Case {
        const char* name;
        Rules rules;
        std::string written;
    };
    const Case cases[] = {
        {"case alone", [this](const std::wstring& k) { AddReplace(k, L"PORT", L"Port", 0, 0); }, "Port=80\r\n"},
        {"two rules, the same length",
         [this](const std::wstring& k) {
             AddReplace(k, L"port=80", L"port=81", 1);
             AddReplace(k, L"port=81", L"port=82", 2);
         },
         "port=82\r\n"},
        {"undone, then changed again",
         [this](const std::wstring& k) {
             AddReplace(k, L"80", L"81", 1);
             AddReplace(k, L"81", L"80", 2);
             AddReplace(k, L"port", L"host", 3);
         },
         "host=80\r\n"},
        {"content appended", [this](const std::wstring& k) { AddContent(k, L"x", RuleOption::AppendIfExists); },
         "port=80\r\nx"},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const std::wstring folder = L"C:\\app" + std::to_wstring(n);
        WriteBytes(folder + L"\\a.ini", "port=80\r\n");
        AddSet(L"Set" + std::to_wstring(n), folder, L"*.ini");
        cases[n].rules(L"Set" + std::to_wstring(n));
    }

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    for (std::size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].name);
        const std::wstring folder = L"C:\\app" + std::to_wstring(n);
        EXPECT_EQ(ReadBytes(folder + L"\\a.ini"), cases[n].written);
        EXPECT_EQ(ReadBytes(folder + L"\\a.ini.back"), "port=80\r\n");
    }
}

TEST_F(TxtManagerTest, RulesApplyInAscendingSignedOrder) {
    WriteBytes(L"C:\\app\\a.ini", "a");
    AddSet(L"Ini", L"C:\\app", L"a.ini");
    // Collected as 10, -5, 3; only the order -5, 3, 10 turns a into d.
    AddReplace(L"Ini", L"c", L"d", 10);
    AddReplace(L"Ini", L"a", L"b", -5);
    AddReplace(L"Ini", L"b", L"c", 3);

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "d");
}

TEST_F(TxtManagerTest, RulesOfEqualOrderKeepTheirCollectedOrderInALargeSet) {
    WriteBytes(L"C:\\app\\a.ini", "<0>");
    AddSet(L"Ini", L"C:\\app", L"a.ini");
    AddReplace(L"Ini", L"<40>", L"done", 8);
    // A chain <0> -> <1> -> ... -> <40> of equal Orders: any reordering among them breaks it.
    for (int i = 0; i < 40; ++i) {
        AddReplace(L"Ini", L"<" + std::to_wstring(i) + L">", L"<" + std::to_wstring(i + 1) + L">", 7);
    }

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "done");
}

TEST_F(TxtManagerTest, MissingFileOfCreatingSetIsRecordedAsBuiltFromScratchThenCreated) {
    MakeFolder(L"C:\\app");
    AddSet(L"New", L"C:\\app\\", L"new.cfg");
    AddContent(L"New", L"k=1", RuleOption::CreateIfMissing, TextEncoding::Utf16LeBom);

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_EQ(ReadBytes(L"C:\\app\\new.cfg"), std::string("\xFF\xFEk\0=\0001\0", 8));
    EXPECT_EQ(Journal(L"C:\\app\\new.cfg"), L"*");
    EXPECT_EQ(manager_->FindSet(L"New")->Files.at(0).Backup.Format(), L"*");
}

// The file's one open tells whether it exists; a search that misses it changes nothing.
TEST_F(TxtManagerTest, CreatingSetSeesAnExistingFileItsSearchMissed) {
    WriteBytes(L"C:\\app\\seen.cfg", "precious");
    standin::FailCallsOn("FindFirstFileW", L"C:\\app\\seen.cfg");
    UpdateSet& set = AddSet(L"New", L"C:\\app", L"seen.cfg");
    AddContent(set.Key, L"k=1", RuleOption::CreateIfMissing);

    EXPECT_EQ(manager_->ProcessUpdateSet(set), SetOutcome::Done);

    EXPECT_EQ(ReadBytes(L"C:\\app\\seen.cfg"), "precious");
    EXPECT_EQ(Journal(L"C:\\app\\seen.cfg"), L"");
    EXPECT_THAT(Reported(), IsEmpty());
}

// A file that appears between the open that found it missing and the create is never emptied,
// nor recorded as built from scratch for rollback to delete.
TEST_F(TxtManagerTest, CreatingSetNeverCreatesOverAFileThatAppearedMeanwhile) {
    MakeFolder(L"C:\\app");
    UpdateSet& set = AddSet(L"New", L"C:\\app", L"new.cfg");
    AddContent(set.Key, L"k=1", RuleOption::CreateIfMissing);
    set.Files.emplace_back(L"C:\\app\\new.cfg", false);
    ASSERT_TRUE(ResolveSetFolder(set));
    standin::AfterNthCall("CreateFileW", 1, [this] { WriteBytes(L"C:\\app\\new.cfg", "precious"); });

    EXPECT_FALSE(manager_->UpdateTargetFile(set, set.Files[0]));

    EXPECT_EQ(ReadBytes(L"C:\\app\\new.cfg"), "precious");
    EXPECT_EQ(Journal(L"C:\\app\\new.cfg"), L"");
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4116, L"C:\\app\\new.cfg"}));
    EXPECT_THAT(DebugLines(), Contains(ErrorLine(282, L"4116")));
}

TEST_F(TxtManagerTest, CreatingSetWhoseRulesEndWithEmptyTextCreatesNothing) {
    MakeFolder(L"C:\\app");
    AddSet(L"New", L"C:\\app", L"new.cfg");
    AddContent(L"New", L"abc", RuleOption::CreateIfMissing, TextEncoding::Utf8Bom, 1);
    AddReplace(L"New", L"abc", L"", 2);

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_FALSE(Exists(L"C:\\app\\new.cfg"));
    EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
}

TEST_F(TxtManagerTest, ExistingFileOfCreatingSetIsRewrittenInItsOwnEncoding) {
    WriteBytes(L"C:\\app\\new.cfg", "\xEF\xBB\xBFold\n");
    AddSet(L"New", L"C:\\app", L"new.cfg");
    AddContent(L"New", L"added\n", RuleOption::CreateIfMissing | RuleOption::AppendIfExists, TextEncoding::Utf16LeBom);

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_EQ(ReadBytes(L"C:\\app\\new.cfg"), "\xEF\xBB\xBFold\nadded\n");
    EXPECT_EQ(ReadBytes(L"C:\\app\\new.cfg.back"), "\xEF\xBB\xBFold\n");
    EXPECT_EQ(Journal(L"C:\\app\\new.cfg"), L"C:\\app\\new.cfg.back");
}

// A second backup held the first set's edit, and rollback of a journal whose spellings differed
// could leave that intermediate text.
TEST_F(TxtManagerTest, TwoSetsEditingOneFileRunInRowOrderWithOneBackupAndOneRecord) {
    WriteBytes(L"C:\\app\\a.ini", "a");
    // Rows in the order Zeta, Alpha: only Zeta first turns a into c.
    AddSet(L"Zeta", L"C:\\app", L"a.ini");
    AddSet(L"Alpha", L"C:\\app", L"*.ini", SetOption::KeepBackup);
    AddReplace(L"Zeta", L"a", L"b");
    AddReplace(L"Alpha", L"b", L"c");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "c");
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini.back"), "a");
    EXPECT_THAT(FilesOnDrive(), ElementsAre("app/a.ini", "app/a.ini.back"));
    // The first record decides about keeping: the second set's backup was a redundant one, which
    // commit deletes whatever its set said.
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
}

TEST_F(TxtManagerTest, OneFileThroughTwoSpellingsOfItsFolderHasOneBackupAndRestoresToItsFirstBytes) {
    WriteBytes(L"C:\\app\\a.ini", "a");
    MakeFolder(L"C:\\app\\sub");
    standin::MakeLink(L"C:\\alias", L"C:\\app", standin::LinkKind::Junction, standin::Owner::Administrators);
    AddSet(L"Direct", L"C:\\app\\", L"a.ini");
    AddSet(L"Dotted", L"C:\\app\\sub\\..\\", L"a.ini");
    AddSet(L"Linked", L"C:\\alias", L"a.ini");
    AddReplace(L"Direct", L"a", L"b");
    AddReplace(L"Dotted", L"b", L"c");
    AddReplace(L"Linked", L"c", L"d");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "d");
    EXPECT_THAT(FilesOnDrive(), ElementsAre("app/a.ini", "app/a.ini.back"));
    EXPECT_THAT(standin::RegistryValueNames(JournalKey), ElementsAre(L"C:\\app\\a.ini"));
    EXPECT_TRUE(RollBackEveryEntry());
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "a");
    EXPECT_THAT(FilesOnDrive(), ElementsAre("app/a.ini"));
}

// A later set's search finds the backups earlier sets made beside their targets. Edited, a backup
// would no longer hold what rollback must put back; backed up, it would leave a copy behind.
TEST_F(TxtManagerTest, BackupMadeByThisRunIsNeverATargetOfALaterSet) {
    struct Case {
        const char* name;
        std::wstring laterFolder;  // the later set's folder: the same one, spelled its own way
        std::wstring laterName;
        bool creates;  // the later set creates its file (and appends to it when it exists)
    };
    const Case cases[] = {
        {"every file of the folder", L"C:\\app", L"*", false},
        {"the folder spelled otherwise", L"c:\\app\\", L"*.BACK", false},
        {"the folder in its long form", L"\\\\?\\C:\\app", L"*", false},
        {"a creating set naming the backup", L"C:\\app", L"app.ini.back", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        WriteBytes(L"C:\\app\\app.ini", "host=old\r\n");
        WriteBytes(L"C:\\app\\kept.back", "old\r\n");  // an earlier installation's: an ordinary file
        AddSet(L"A", L"C:\\app", L"*.ini");
        AddReplace(L"A", L"host=old", L"host=a");
        AddSet(L"B", c.laterFolder, c.laterName);
        if (c.creates) {
            AddContent(L"B", L"old\r\n", RuleOption::CreateIfMissing | RuleOption::AppendIfExists);
        } else {
            AddReplace(L"B", L"old", L"OLD");
        }

        EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

        EXPECT_EQ(ReadBytes(L"C:\\app\\app.ini"), "host=a\r\n");
        EXPECT_EQ(ReadBytes(L"C:\\app\\app.ini.back"), "host=old\r\n");
        EXPECT_EQ(Journal(L"C:\\app\\app.ini"), L"C:\\app\\app.ini.back");
        EXPECT_THAT(standin::RegistryValueNames(JournalKey), Not(Contains(::testing::HasSubstr(L"app.ini.back"))));
        if (!c.creates) {
            EXPECT_EQ(ReadBytes(L"C:\\app\\kept.back"), "OLD\r\n");
            EXPECT_EQ(ReadBytes(L"C:\\app\\kept.back.back"), "old\r\n");
        }

        RollBackEveryEntry();
        EXPECT_EQ(ReadBytes(L"C:\\app\\app.ini"), "host=old\r\n");
        EXPECT_EQ(ReadBytes(L"C:\\app\\kept.back"), "old\r\n");
        EXPECT_THAT(FilesOnDrive(), ElementsAre("app/app.ini", "app/kept.back"));
    }
}

// A relative folder (an unset directory property) was resolved against the process's current
// folder, under the installer usually the system folder.
TEST_F(TxtManagerTest, SetFolderThatIsEmptyOrNotFullTouchesNothingAndIsReportedByName) {
    struct Case {
        const char* name;
        std::wstring directory;
    };
    const Case cases[] = {
        {"empty", L""},
        {"relative", L"app"},
        {"relative with backslash", L"app\\"},
        {"current folder", L"."},
        {"climbing", L"..\\work\\app"},
        {"rooted without drive", L"\\work\\app"},
        {"drive without root", L"C:app"},
    };
    for (const Case& c : cases) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stop ? " with StopOnFailure" : ""));
            StartAfresh();
            WriteBytes(L"C:\\work\\app\\a.ini", "port=80");  // what the current folder would give
            standin::SetCurrentFolder(L"C:\\work");
            const int options = stop ? SetOption::StopOnFailure : 0;
            AddSet(L"Edit", c.directory, L"a.ini", options);
            AddReplace(L"Edit", L"80", L"81");
            AddSet(L"New", c.directory, L"new.ini", options);
            AddContent(L"New", L"k=1", RuleOption::CreateIfMissing);

            EXPECT_EQ(manager_->ProcessUpdateSets(), stop ? ERROR_INSTALL_FAILURE : ERROR_SUCCESS);

            EXPECT_EQ(standin::CallCount("CreateFileW"), 0);
            EXPECT_EQ(standin::CallCount("FindFirstFileW"), 0);
            EXPECT_THAT(FilesOnDrive(), ElementsAre("work/app/a.ini"));
            EXPECT_EQ(ReadBytes(L"C:\\work\\app\\a.ini"), "port=80");
            EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
            const auto reported = Reported();
            ASSERT_EQ(reported.size(), stop ? 1u : 2u);
            // An empty folder has no name to give: the message's [2] stays empty.
            const Fields fields =
                c.directory.empty() ? Fields{std::monostate{}, 4112} : Fields{std::monostate{}, 4112, c.directory};
            for (const auto& message : reported) {
                EXPECT_EQ(message.type, ErrorWithIcon);
                EXPECT_EQ(message.fields, fields);
            }
            EXPECT_THAT(DebugLines(), Contains(ErrorLine(218, L"4112")));
        }
    }
}

TEST_F(TxtManagerTest, SetFolderIsMadeFullBeforeItsSearchAndItsRecords) {
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    MakeFolder(L"C:\\app\\sub");
    AddSet(L"Ini", L"C:/app/sub/../", L"a.ini");
    AddReplace(L"Ini", L"80", L"81");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_EQ(manager_->FindSet(L"Ini")->Directory, L"C:\\app\\");
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "port=81");
    EXPECT_THAT(standin::RegistryValueNames(JournalKey), ElementsAre(L"C:\\app\\a.ini"));
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
}

// ---------------------------------------------------------------------------------------------
// Failing files.

TEST_F(TxtManagerTest, NameWithCharacterFileNamesMayNotHoldFailsBeforeAnyOpen) {
    for (const wchar_t* name :
         {L"a:b.ini", L"a<b.ini", L"a>b.ini", L"a\"b.ini", L"a/b.ini", L"a|b.ini", L"a?b.ini", L"a*b.ini"}) {
        const std::wstring path = std::wstring(L"C:\\app\\") + name;
        SCOPED_TRACE(path);
        standin::ClearMessages(session_);
        UpdateSet& set = AddSet(path, L"C:\\app", name, SetOption::StopOnFailure);
        set.Files.emplace_back(path, false);
        AddReplace(path, L"a", L"b");
        const int opens = standin::CallCount("CreateFileW");
        const int searches = standin::CallCount("FindFirstFileW");

        EXPECT_FALSE(manager_->UpdateTargetFile(*manager_->FindSet(path), manager_->FindSet(path)->Files[0]));

        EXPECT_EQ(standin::CallCount("CreateFileW"), opens);
        EXPECT_EQ(standin::CallCount("FindFirstFileW"), searches);
        const auto reported = Reported();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].type, ErrorWithIcon);
        EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4158, path}));
        EXPECT_THAT(DebugLines(), Contains(L"..\\src\\TxtManager:235 -> ERROR: 4158"));
    }
}

TEST_F(TxtManagerTest, EachFailureIsReportedWithItsNumberAndLineAndLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int32_t number;
        const wchar_t* line;
        const wchar_t* path;   // the failing file
        std::wstring journal;  // its journal text afterwards
        bool backupLeft;       // C:\app\a.ini.back exists afterwards
    };
    const Case cases[] = {
        {"ReadFails", [] { standin::FailCallsOn("ReadFile", L"C:\\app\\a.ini"); }, 4112,
         L"..\\src\\TxtManager:241 -> ERROR: 4112", L"C:\\app\\a.ini", L"", false},
        {"RuleFails", [this] { AddReplace(L"Ini", L"(", L"x", 0, RuleOption::UseRegex); }, 4159,
         L"..\\src\\TxtManager:264 -> ERROR: 4159", L"C:\\app\\a.ini", L"", false},
        {"BackupCopyFails", [] { standin::FailCallsOn("NtCreateFile", L"C:\\app\\a.ini.back", ERROR_ACCESS_DENIED); },
         4116, L"..\\src\\TxtManager:270 -> ERROR: 4116", L"C:\\app\\a.ini", L"", false},
        {"JournalWriteFails", [] { standin::FailCallsOn("RegSetValueExW", L"C:\\app\\a.ini"); }, 4116,
         L"..\\src\\TxtManager:270 -> ERROR: 4116", L"C:\\app\\a.ini", L"", false},
        {"ExistingFileWriteFails",
         [] { standin::InjectFault({.function = "WriteFile", .subject = L"C:\\app\\a.ini", .nth = 1}); }, 4116,
         L"..\\src\\TxtManager:291 -> ERROR: 4116", L"C:\\app\\a.ini", L"C:\\app\\a.ini.back", true},
        {"NewFileWriteFails", [] { standin::FailCallsOn("WriteFile", L"C:\\app\\new.cfg"); }, 4116,
         L"..\\src\\TxtManager:282 -> ERROR: 4116", L"C:\\app\\new.cfg", L"*", false},
        {"NewFileRecordFails", [] { standin::FailCallsOn("RegSetValueExW", L"C:\\app\\new.cfg"); }, 4116,
         L"..\\src\\TxtManager:282 -> ERROR: 4116", L"C:\\app\\new.cfg", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        WriteBytes(L"C:\\app\\a.ini", "port=80");
        // With StopOnFailure the failed file is left as the failure left it, for the installer's
        // rollback; the set that fails first ends the run.
        AddSet(L"New", L"C:\\app", L"new.cfg", SetOption::StopOnFailure);
        AddContent(L"New", L"k=1", RuleOption::CreateIfMissing);
        AddSet(L"Ini", L"C:\\app", L"a.ini", SetOption::StopOnFailure);
        AddReplace(L"Ini", L"80", L"81");
        c.arrange();

        EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_INSTALL_FAILURE);

        const auto reported = Reported();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].type, ErrorWithIcon);
        EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, c.number, std::wstring(c.path)}));
        EXPECT_THAT(DebugLines(), Contains(c.line));
        EXPECT_EQ(Journal(c.path), c.journal);
        EXPECT_EQ(Exists(L"C:\\app\\a.ini.back"), c.backupLeft);
        if (std::wstring(c.path) == L"C:\\app\\a.ini" && !c.backupLeft) {
            EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "port=80");
        }
        // The installer's rollback, from the journal alone, puts back every byte and removes
        // every file the run made: nothing was written that the journal does not undo.
        RollBackEveryEntry();
        EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "port=80");
        EXPECT_THAT(FilesOnDrive(), ElementsAre("app/a.ini"));
    }
}

// The one record of a file two sets edit holds its bytes from before the run: a failed second
// write leaves it and its backup, with StopOnFailure for the installer's rollback and without it
// after the file got back what the second set found. Both sets name the file by its final path,
// whatever spelling of its folder each used.
TEST_F(TxtManagerTest, FailedSecondWriteOfAFileKeepsItsOneRecordForRollback) {
    struct Case {
        const char* name;
        std::wstring secondFolder;
        bool stop;             // the second set has StopOnFailure
        std::wstring failing;  // the path whose write fails
        int nth;               // which of its writes
    };
    const Case cases[] = {
        {"with StopOnFailure", L"C:\\app", true, L"C:\\app\\a.ini", 2},
        {"without StopOnFailure", L"C:\\app", false, L"C:\\app\\a.ini", 2},
        {"through another spelling, without StopOnFailure", L"C:\\alias", false, L"C:\\app\\a.ini", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        WriteBytes(L"C:\\app\\a.ini", "a");
        standin::MakeLink(L"C:\\alias", L"C:\\app", standin::LinkKind::Junction, standin::Owner::Administrators);
        AddSet(L"First", L"C:\\app", L"a.ini");
        AddReplace(L"First", L"a", L"b");
        AddSet(L"Second", c.secondFolder, L"a.ini", c.stop ? SetOption::StopOnFailure : 0);
        AddReplace(L"Second", L"b", L"c");
        standin::InjectFault({.function = "WriteFile", .subject = c.failing, .nth = c.nth});

        EXPECT_EQ(manager_->ProcessUpdateSets(), c.stop ? ERROR_INSTALL_FAILURE : ERROR_SUCCESS);

        EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "b");
        EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini.back"), "a");
        EXPECT_THAT(standin::RegistryValueNames(JournalKey), ElementsAre(L"C:\\app\\a.ini"));
        EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
        const auto reported = Reported();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4116, L"C:\\app\\a.ini"}));
        EXPECT_TRUE(RollBackEveryEntry());
        EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "a");
        EXPECT_THAT(FilesOnDrive(), ElementsAre("app/a.ini"));
    }
}

// Undoing a failed file without StopOnFailure puts back what its set found: an earlier set's edit
// or creation survives, and the installation's rollback still restores the bytes from before it.
// Each failing write has written its shorter text over the file's first bytes when the cut of the
// file's end fails.
TEST_F(TxtManagerTest, UndoneFileGetsBackWhatItsSetFoundAndRollbackWhatTheRunFound) {
    const std::string before = "port=80\r\nx=1";
    const std::string edited = "port=81\r\nx=1";
    std::string big;
    while (big.size() < 3 * kFilePieceBytes) big += "port=80\r\nx=1\r\n";
    std::string bigEdited = big;
    for (std::size_t at = bigEdited.find("=80"); at != std::string::npos; at = bigEdited.find("=80", at)) {
        bigEdited[at + 2] = '1';
    }
    enum class First { None, Edits, Creates };
    struct Case {
        const char* name;
        std::optional<std::string> before;  // the file before the run; nothing: missing
        First first;                        // what the earlier set does to it
        bool examineFails;                  // the second set fails before its write
        std::int32_t number;                // the failure reported
        std::string configured;             // the file after the configuration
        std::wstring journal;               // its record
        bool backupLeft;                    // its backup after the configuration
        std::optional<std::string> committed, rolledBack;
    };
    const Case cases[] = {
        {"an earlier set edits it, then the write fails", before, First::Edits, false, 4116, edited,
         L"C:\\app\\a.ini.back", true, edited, before},
        {"an earlier set edits a file of several pieces, then the write fails", big, First::Edits, false, 4116,
         bigEdited, L"C:\\app\\a.ini.back", true, bigEdited, big},
        {"an earlier set creates it, then the write fails", std::nullopt, First::Creates, false, 4116, edited, L"*",
         false, edited, std::nullopt},
        {"only the failing set edits it", edited, First::None, false, 4116, edited, L"C:\\app\\a.ini.back", false,
         edited, edited},
        {"an earlier set edits it, then examine fails", before, First::Edits, true, 4159, edited,
         L"C:\\app\\a.ini.back", true, edited, before},
    };
    for (const Case& c : cases) {
        for (const bool rollback : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rollback ? ", then rollback" : ", then commit"));
            StartAfresh();
            MakeFolder(L"C:\\app");
            if (c.before) WriteBytes(L"C:\\app\\a.ini", *c.before);
            if (c.first != First::None) AddSet(L"First", L"C:\\app", L"a.ini");
            if (c.first == First::Edits) AddReplace(L"First", L"=80", L"=81");
            if (c.first == First::Creates) AddContent(L"First", L"port=81\r\nx=1", RuleOption::CreateIfMissing);
            AddSet(L"Second", L"C:\\app", L"a.ini");
            AddReplace(L"Second", L"port", L"p");
            if (c.examineFails) AddReplace(L"Second", L"(", L"x", 0, RuleOption::UseRegex);
            standin::InjectFault({.function = "SetEndOfFile", .subject = L"C:\\app\\a.ini"});

            EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

            EXPECT_TRUE(ReadBytes(L"C:\\app\\a.ini") == c.configured);
            EXPECT_THAT(standin::RegistryValueNames(JournalKey), ElementsAre(L"C:\\app\\a.ini"));
            EXPECT_EQ(Journal(L"C:\\app\\a.ini"), c.journal);
            EXPECT_EQ(Exists(L"C:\\app\\a.ini.back"), c.backupLeft);
            if (c.backupLeft) {
                EXPECT_TRUE(ReadBytes(L"C:\\app\\a.ini.back") == *c.before);
            }
            const auto reported = Reported();
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, c.number, std::wstring(L"C:\\app\\a.ini")}));

            if (rollback) {
                manager_->RollbackJournal();
            } else {
                manager_->CommitCleanup();
            }
            const std::optional<std::string>& after = rollback ? c.rolledBack : c.committed;
            ASSERT_EQ(Exists(L"C:\\app\\a.ini"), after.has_value());
            if (after) {
                EXPECT_TRUE(ReadBytes(L"C:\\app\\a.ini") == *after);
            }
            EXPECT_EQ(FilesOnDrive(), after ? std::vector<std::string>{"app/a.ini"} : std::vector<std::string>{});
        }
    }
}

// The bytes the second set found are kept before it writes; a file whose bytes cannot be had
// fails then, with nothing written, and keeps the earlier set's edit.
TEST_F(TxtManagerTest, FoundBytesThatCannotBeKeptFailTheFileBeforeItsWrite) {
    std::string big;
    while (big.size() < 3 * kFilePieceBytes) big += "port=80\r\n";
    WriteBytes(L"C:\\app\\a.ini", big);
    AddSet(L"First", L"C:\\app", L"a.ini");
    AddReplace(L"First", L"=80", L"=81");
    AddSet(L"Second", L"C:\\app", L"a.ini");
    AddReplace(L"Second", L"=81", L"=82");
    ASSERT_EQ(manager_->ProcessUpdateSet(*manager_->FindSet(L"First")), SetOutcome::Done);
    const std::string edited = ReadBytes(L"C:\\app\\a.ini");
    // The second read of a file of several pieces is the first that asks its size.
    standin::RaiseOnNthCall("GetFileSize", 1, [] { throw std::bad_alloc(); });

    EXPECT_EQ(manager_->ProcessUpdateSet(*manager_->FindSet(L"Second")), SetOutcome::Done);

    EXPECT_TRUE(ReadBytes(L"C:\\app\\a.ini") == edited);
    EXPECT_TRUE(ReadBytes(L"C:\\app\\a.ini.back") == big);
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4116, std::wstring(L"C:\\app\\a.ini")}));
    EXPECT_THAT(DebugLines(), Contains(L"..\\src\\TxtManager:270 -> ERROR: 4116"));
}

// A file that could not get back what its set found and holds something else now fails the action,
// leaving it and its one backup to the installer's rollback; one whose write changed nothing
// lost nothing, and the run goes on.
TEST_F(TxtManagerTest, FailedPutBackFailsTheActionOnlyWhenTheFileLostWhatItsSetFound) {
    struct Case {
        const char* name;
        std::function<void()> arrange;  // the writes of a.ini: the first set's, the second's, the undo's
        UINT result;
        std::string configured;
    };
    const Case cases[] = {
        {"the write changed bytes, the undo writes none",
         [] {
             standin::InjectFault({.function = "SetEndOfFile", .subject = L"C:\\app\\a.ini"});
             standin::InjectFault({.function = "WriteFile", .subject = L"C:\\app\\a.ini", .nth = 3, .every = true});
         },
         ERROR_INSTALL_FAILURE, "p=81\r\nx=1x=1"},
        {"the write changed nothing, the undo writes none",
         [] { standin::InjectFault({.function = "WriteFile", .subject = L"C:\\app\\a.ini", .nth = 2, .every = true}); },
         ERROR_SUCCESS, "port=81\r\nx=1"},
        {"the undo cannot open the file",
         [] {
             standin::InjectFault({.function = "SetEndOfFile", .subject = L"C:\\app\\a.ini"});
             standin::InjectFault({.function = "CreateFileW", .subject = L"C:\\app\\a.ini", .nth = 3, .every = true});
         },
         ERROR_INSTALL_FAILURE, "p=81\r\nx=1x=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        WriteBytes(L"C:\\app\\a.ini", "port=80\r\nx=1");
        AddSet(L"First", L"C:\\app", L"a.ini");
        AddReplace(L"First", L"=80", L"=81");
        AddSet(L"Second", L"C:\\app", L"a.ini");
        AddReplace(L"Second", L"port", L"p");
        WriteBytes(L"C:\\app\\b.ini", "b");
        AddSet(L"Later", L"C:\\app", L"b.ini");
        AddReplace(L"Later", L"b", L"c");
        c.arrange();

        EXPECT_EQ(manager_->ProcessUpdateSets(), c.result);

        EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), c.configured);
        EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini.back"), "port=80\r\nx=1");
        EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
        EXPECT_EQ(ReadBytes(L"C:\\app\\b.ini"), c.result == ERROR_SUCCESS ? "c" : "b");
        standin::ClearFaults();
        manager_->RollbackJournal();
        EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "port=80\r\nx=1");
        EXPECT_EQ(ReadBytes(L"C:\\app\\b.ini"), "b");
        EXPECT_THAT(FilesOnDrive(), ElementsAre("app/a.ini", "app/b.ini"));
    }
}

// Every file the run builds has the same record, "built from scratch": undoing one that failed
// deletes that one, told apart by its path, and leaves the others the run built.
TEST_F(TxtManagerTest, FailedCreatedFileIsUndoneAloneAndTheOthersTheRunBuiltStay) {
    MakeFolder(L"C:\\app");
    for (const wchar_t* key : {L"A", L"B", L"C"}) {
        AddSet(key, L"C:\\app", std::wstring(key) + L".cfg");
        AddContent(key, L"k=1", RuleOption::CreateIfMissing);
    }
    standin::FailCallsOn("WriteFile", L"C:\\app\\B.cfg");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_THAT(FilesOnDrive(), ElementsAre("app/A.cfg", "app/C.cfg"));
    EXPECT_EQ(ReadBytes(L"C:\\app\\A.cfg"), "k=1");
    EXPECT_EQ(ReadBytes(L"C:\\app\\C.cfg"), "k=1");
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4116, L"C:\\app\\B.cfg"}));
}

// Its one open finds it cannot be written, so it fails before a backup is made.
TEST_F(TxtManagerTest, ReadOnlyFileFailsToWriteBeforeAnyBackupWithItsAttributesUntouched) {
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\app\\a.ini", FILE_ATTRIBUTE_READONLY));
    AddSet(L"Ini", L"C:\\app", L"a.ini", SetOption::StopOnFailure);
    AddReplace(L"Ini", L"80", L"81");
    const int attributeChanges = standin::CallCount("SetFileAttributesW");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_INSTALL_FAILURE);

    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "port=80");
    EXPECT_THAT(FilesOnDrive(), ElementsAre("app/a.ini"));
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"");
    EXPECT_EQ(GetFileAttributesW(L"C:\\app\\a.ini") & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(standin::CallCount("SetFileAttributesW"), attributeChanges);
    EXPECT_EQ(standin::CallCount("SetFileInformationByHandle"), 0);
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4116, L"C:\\app\\a.ini"}));
    EXPECT_THAT(DebugLines(), Contains(L"..\\src\\TxtManager:291 -> ERROR: 4116"));
}

TEST_F(TxtManagerTest, FailedFileWithoutStopOnFailureIsRolledBackAndTheRunGoesOn) {
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    WriteBytes(L"C:\\app\\b.ini", "port=80");
    WriteBytes(L"C:\\other\\c.ini", "port=80");
    AddSet(L"Ini", L"C:\\app", L"*.ini");
    AddReplace(L"Ini", L"80", L"81");
    AddSet(L"Other", L"C:\\other", L"*.ini");
    AddReplace(L"Other", L"80", L"82");
    // The edit's write fails; the restore's does not.
    standin::InjectFault({.function = "WriteFile", .subject = L"C:\\app\\a.ini", .nth = 1});

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "port=80");
    EXPECT_FALSE(Exists(L"C:\\app\\a.ini.back"));
    EXPECT_EQ(ReadBytes(L"C:\\app\\b.ini"), "port=81");
    EXPECT_EQ(ReadBytes(L"C:\\other\\c.ini"), "port=82");
    // The failed file's record stays; its backup is gone, so a later rollback leaves it alone.
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4116, L"C:\\app\\a.ini"}));
}

// Commit would delete the backup of a file that could not be put back, so the action fails and
// leaves the file to the installer's rollback.
TEST_F(TxtManagerTest, FailedFileThatCannotBeRestoredFailsTheActionAndKeepsItsBackup) {
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    WriteBytes(L"C:\\app\\b.ini", "port=80");
    AddSet(L"Ini", L"C:\\app", L"*.ini");
    AddReplace(L"Ini", L"80", L"81");
    standin::FailCallsOn("WriteFile", L"C:\\app\\a.ini");
    // The backup is made, then the restore cannot open it.
    standin::InjectFault({.function = "CreateFileW", .subject = L"C:\\app\\a.ini.back", .nth = 2, .every = true});

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_INSTALL_FAILURE);
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini.back"), "port=80");
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
    EXPECT_EQ(ReadBytes(L"C:\\app\\b.ini"), "port=80");  // the run stopped at the file

    standin::ClearFaults();
    EXPECT_TRUE(RollBackEveryEntry());
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "port=80");
    EXPECT_FALSE(Exists(L"C:\\app\\a.ini.back"));
}

// The write failed before it changed a byte, so the file needs no restore even though the restore
// cannot be made: nothing is lost and the run goes on.
TEST_F(TxtManagerTest, FileLeftUnchangedByAFailedWriteNeedsNoRestoreAndTheRunGoesOn) {
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    WriteBytes(L"C:\\app\\b.ini", "port=80");
    AddSet(L"Ini", L"C:\\app", L"*.ini");
    AddReplace(L"Ini", L"80", L"81");
    // Every write of a.ini fails: the edit's, before it changed a byte, and the restore's.
    standin::FailCallsOn("WriteFile", L"C:\\app\\a.ini");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "port=80");
    EXPECT_EQ(ReadBytes(L"C:\\app\\b.ini"), "port=81");
}

TEST_F(TxtManagerTest, StopOnFailureEndsTheActionAtOnce) {
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    WriteBytes(L"C:\\app\\b.ini", "port=80");
    WriteBytes(L"C:\\other\\c.ini", "port=80");
    AddSet(L"Ini", L"C:\\app", L"*.ini", SetOption::StopOnFailure);
    AddReplace(L"Ini", L"80", L"81");
    AddSet(L"Other", L"C:\\other", L"*.ini");
    AddReplace(L"Other", L"80", L"82");
    manager_->RollbackDisabled = true;
    standin::FailCallsOn("WriteFile", L"C:\\app\\a.ini");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_INSTALL_FAILURE);

    // Left for the installer's rollback: the record and the backup stay, the rest is untouched.
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini.back"), "port=80");
    EXPECT_EQ(ReadBytes(L"C:\\app\\b.ini"), "port=80");
    EXPECT_EQ(ReadBytes(L"C:\\other\\c.ini"), "port=80");
    EXPECT_TRUE(manager_->FindSet(L"Other")->Files.empty());
    EXPECT_THAT(DebugLines(), Not(Contains(L"Rollback disabled -> delete backup files.")));
}

// ---------------------------------------------------------------------------------------------
// Links, hard links and races: the run writes, creates and backs up only inside the set's folder
// and the trusted links its search followed.

TEST_F(TxtManagerTest, TargetThatIsALinkOrHasASecondNameIsRefusedWith4116AndNothingChanges) {
    struct Case {
        const char* name;
        std::function<void()> arrange;  // makes C:\app\a.ini
    };
    const Case cases[] = {
        {"file link of an ordinary user",
         [] {
             standin::MakeLink(L"C:\\app\\a.ini", L"C:\\Secret\\victim.ini", standin::LinkKind::FileSymbolicLink,
                               standin::Owner::User);
         }},
        {"second hard link of a file elsewhere",
         [] { standin::MakeHardLink(L"C:\\Secret\\victim.ini", L"C:\\app\\a.ini"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        WriteBytes(L"C:\\Secret\\victim.ini", "port=80");
        MakeFolder(L"C:\\app");
        c.arrange();
        AddSet(L"Ini", L"C:\\app", L"*.ini", SetOption::StopOnFailure);
        AddReplace(L"Ini", L"80", L"81");

        EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_INSTALL_FAILURE);

        EXPECT_EQ(ReadBytes(L"C:\\Secret\\victim.ini"), "port=80");
        EXPECT_FALSE(Exists(L"C:\\app\\a.ini.back"));
        EXPECT_FALSE(Exists(L"C:\\Secret\\victim.ini.back"));
        EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
        const auto reported = Reported();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4116, L"C:\\app\\a.ini"}));
        EXPECT_THAT(DebugLines(), Contains(ErrorLine(238, L"4116")));
    }
}

// Below the set's folder nothing is followed, whoever made the link.
TEST_F(TxtManagerTest, FileLinkOfATrustedAccountIsRefusedToo) {
    WriteBytes(L"C:\\shared\\real.ini", "port=80");
    MakeFolder(L"C:\\app");
    standin::MakeLink(L"C:\\app\\a.ini", L"C:\\shared\\real.ini", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::TrustedInstaller);
    AddSet(L"Ini", L"C:\\app", L"a.ini");
    AddReplace(L"Ini", L"80", L"81");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_EQ(ReadBytes(L"C:\\shared\\real.ini"), "port=80");
    EXPECT_FALSE(Exists(L"C:\\app\\a.ini.back"));
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"");
    ASSERT_EQ(Reported().size(), 1u);
    EXPECT_EQ(Reported()[0].fields, (Fields{std::monostate{}, 4116, L"C:\\app\\a.ini"}));
    EXPECT_THAT(DebugLines(), Contains(L"File refused, it is a link: C:\\app\\a.ini"));
}

// The set's folder swapped for a link between the backup and the write: by path, the write went
// through the link.
TEST_F(TxtManagerTest, FolderSwappedForALinkAfterTheBackupLeavesTheLinksTargetAlone) {
    WriteBytes(L"C:\\App\\app.ini", "port=80");
    WriteBytes(L"C:\\Secret\\app.ini", "secret");
    AddSet(L"Ini", L"C:\\App", L"app.ini", SetOption::StopOnFailure);
    AddReplace(L"Ini", L"80", L"81");
    standin::AfterNthCall("RegSetValueExW", 1, [] {
        std::filesystem::rename(standin::HostPath(L"C:\\App"), standin::HostPath(L"C:\\Moved"));
        standin::MakeLink(L"C:\\App", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);
    });

    manager_->ProcessUpdateSets();

    EXPECT_EQ(ReadBytes(L"C:\\Secret\\app.ini"), "secret");
    EXPECT_FALSE(Exists(L"C:\\Secret\\app.ini.back"));
    // The write went through the one open, to the file that was read and backed up.
    EXPECT_EQ(ReadBytes(L"C:\\Moved\\app.ini"), "port=81");
    EXPECT_EQ(ReadBytes(L"C:\\Moved\\app.ini.back"), "port=80");
}

// The target swapped for another file between the read and the write: the write still reaches the
// file that was read, and the newcomer keeps its bytes.
TEST_F(TxtManagerTest, TargetSwappedAfterTheReadIsWrittenThroughItsOneOpen) {
    WriteBytes(L"C:\\App\\app.ini", "port=80");
    AddSet(L"Ini", L"C:\\App", L"app.ini");
    AddReplace(L"Ini", L"80", L"81");
    standin::AfterNthCall("ReadFile", 1, [this] {
        std::filesystem::rename(standin::HostPath(L"C:\\App\\app.ini"), standin::HostPath(L"C:\\App\\old.ini"));
        WriteBytes(L"C:\\App\\app.ini", "newcomer");
    });

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_EQ(ReadBytes(L"C:\\App\\app.ini"), "newcomer");
    EXPECT_EQ(ReadBytes(L"C:\\App\\old.ini"), "port=81");
}

// A file found in a folder the search allowed, reached at its open through a folder swapped for a
// link meanwhile, lies outside the set's folders.
TEST_F(TxtManagerTest, TargetReachedThroughAFolderSwappedAfterTheSearchIsRefused) {
    WriteBytes(L"C:\\App\\sub\\app.ini", "port=80");
    WriteBytes(L"C:\\Secret\\app.ini", "port=80");
    AddSet(L"Ini", L"C:\\App", L"*.ini", SetOption::IncludeSubfolders);
    AddReplace(L"Ini", L"80", L"81");
    CollectTargetFiles(*manager_->FindSet(L"Ini"));
    std::filesystem::remove_all(standin::HostPath(L"C:\\App\\sub"));
    standin::MakeLink(L"C:\\App\\sub", L"C:\\Secret", standin::LinkKind::Junction, standin::Owner::User);

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_EQ(ReadBytes(L"C:\\Secret\\app.ini"), "port=80");
    EXPECT_FALSE(Exists(L"C:\\Secret\\app.ini.back"));
    EXPECT_THAT(DebugLines(),
                Contains(L"File refused, its final path is not the path it was opened by: C:\\App\\sub\\app.ini"));
}

TEST_F(TxtManagerTest, CreatedFileNeverGoesThroughALinkAtItsName) {
    MakeFolder(L"C:\\app");
    MakeFolder(L"C:\\Secret");
    standin::MakeLink(L"C:\\app\\new.cfg", L"C:\\Secret\\planted.cfg", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::User);
    AddSet(L"New", L"C:\\app", L"new.cfg");
    AddContent(L"New", L"k=1", RuleOption::CreateIfMissing);

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_FALSE(Exists(L"C:\\Secret\\planted.cfg"));
    EXPECT_EQ(Journal(L"C:\\app\\new.cfg"), L"");
    ASSERT_EQ(Reported().size(), 1u);
    EXPECT_EQ(Reported()[0].fields, (Fields{std::monostate{}, 4116, L"C:\\app\\new.cfg"}));
}

TEST_F(TxtManagerTest, BackupNameTakenByALinkGetsTheNextNumber) {
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    MakeFolder(L"C:\\Secret");
    standin::MakeLink(L"C:\\app\\a.ini.back", L"C:\\Secret\\planted.ini", standin::LinkKind::FileSymbolicLink,
                      standin::Owner::User);
    AddSet(L"Ini", L"C:\\app", L"a.ini");
    AddReplace(L"Ini", L"80", L"81");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_FALSE(Exists(L"C:\\Secret\\planted.ini"));
    EXPECT_EQ(ReadBytes(L"C:\\app\\a_1.ini.back"), "port=80");
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a_1.ini.back");
}

// ---------------------------------------------------------------------------------------------
// What the catching operations do with each kind of failure.

TEST_F(TxtManagerTest, FailuresCaughtForAFileAreHandledByTheirKind) {
    standin::SetSystemMessage(0x80070057u, L"The parameter is incorrect.\r\n");
    standin::SetSystemMessage(0x8007000Eu, L"Not enough memory resources are available.\r\n");
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::vector<standin::CapturedMessage> reported;  // type and fields only
        std::wstring line;
    };
    const std::wstring path = L"C:\\app\\a.ini";
    const Case cases[] = {
        {"LibraryError",
         [&] { throw Exception(kTxtManagerModule, 777, 4999, path); },
         {{ErrorWithIcon, {std::monostate{}, 4999, path}, L""}},
         L"..\\src\\TxtManager:777 -> ERROR: 4999"},
        {"FailureCode",
         [] { throw FailureCode{E_INVALIDARG}; },
         {{WarningWithIcon, Warning(InvalidArgumentText), L""}},
         ErrorLine(294, InvalidArgumentText)},
        {"ComErrorWithDescription",
         [] {
             throw ComError{E_FAIL, L"Widget gone"};
         },
         {{WarningWithIcon, Warning(L" COM Error [0x80004005]: {Widget gone}"), L""}},
         ErrorLine(294, L" COM Error [0x80004005]: {Widget gone}")},
        {"ComErrorWithoutDescription",
         [] {
             throw ComError{E_INVALIDARG, std::nullopt};
         },
         {{WarningWithIcon, Warning(InvalidArgumentText), L""}},
         ErrorLine(294, InvalidArgumentText)},
        // Outside a rule, the failure code reported (RunningOutOfMemoryInARuleFailsTheRuleNamingTheFile
        // shows one inside).
        {"OutOfMemory",
         [] { throw std::bad_alloc(); },
         {{WarningWithIcon, Warning(OutOfMemoryText), L""}},
         ErrorLine(294, OutOfMemoryText)},
        {"StandardException", [] { throw std::runtime_error("disk exploded"); }, {}, L"disk exploded"},
        {"AnythingElse", [] { throw 42; }, {}, L"Unknown exception !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ClearMessages(session_);
        WriteBytes(path, "port=80");
        const std::wstring key(c.name, c.name + std::strlen(c.name));
        UpdateSet& set = AddSet(key, L"C:\\app", L"a.ini", SetOption::StopOnFailure);
        set.Files.emplace_back(path, false);
        // The file's read raises it, inside the file's own step.
        standin::RaiseOnNthCall("ReadFile", 1, c.raise);

        EXPECT_FALSE(manager_->UpdateTargetFile(*manager_->FindSet(key), manager_->FindSet(key)->Files[0]));

        const auto reported = Reported();
        ASSERT_EQ(reported.size(), c.reported.size());
        for (std::size_t i = 0; i < reported.size(); ++i) {
            EXPECT_EQ(reported[i].type, c.reported[i].type);
            EXPECT_EQ(reported[i].fields, c.reported[i].fields);
        }
        EXPECT_THAT(DebugLines(), ElementsAre(c.line));
        EXPECT_THAT(standin::MessageBoxes(), IsEmpty());
        EXPECT_EQ(ReadBytes(path), "port=80");
    }
}

TEST_F(TxtManagerTest, FailuresWhileFindingASetsFilesAreHandledAtTheSetLine) {
    standin::SetSystemMessage(0x8007000Eu, L"Not enough memory resources are available.\r\n");
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    WriteBytes(L"C:\\later\\b.ini", "port=80");
    // The first set's search raises it, before any file is touched.
    AddSet(L"Ini", L"C:\\app", L"*.ini");
    AddReplace(L"Ini", L"80", L"81");
    standin::RaiseOnNthCall("FindFirstFileW", 1, [] { throw std::bad_alloc(); });
    AddSet(L"Later", L"C:\\later", L"*.ini");
    AddReplace(L"Later", L"80", L"81");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_INSTALL_FAILURE);

    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].type, WarningWithIcon);
    EXPECT_EQ(reported[0].fields, Warning(OutOfMemoryText));
    EXPECT_THAT(DebugLines(), Contains(ErrorLine(221, OutOfMemoryText)));
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "port=80");
    EXPECT_EQ(ReadBytes(L"C:\\later\\b.ini"), "port=80");
}

TEST_F(TxtManagerTest, RunningOutOfMemoryReadingAFileIsReportedNotOnlyLogged) {
    standin::SetSystemMessage(0x8007000Eu, L"Not enough memory resources are available.\r\n");
    const std::string big(4u << 20, 'x');
    WriteBytes(L"C:\\app\\big.ini", big);
    AddSet(L"Ini", L"C:\\app", L"*.ini");
    AddReplace(L"Ini", L"y", L"z");
    testing::FailNextAllocationOfAtLeast(2u << 20);

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);  // the file failed alone

    EXPECT_TRUE(testing::AllocationFaultHappened());
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].type, WarningWithIcon);
    EXPECT_EQ(reported[0].fields, Warning(OutOfMemoryText));
    EXPECT_THAT(DebugLines(), Contains(ErrorLine(294, OutOfMemoryText)));
    EXPECT_EQ(ReadBytes(L"C:\\app\\big.ini"), big);
}

TEST_F(TxtManagerTest, RunningOutOfMemoryInARuleFailsTheRuleNamingTheFile) {
    // The rule's result, twice the text, is the one allocation of more than twice the file's text:
    // the read, with its room to grow, stays within memory.
    const std::string big(4u << 20, 'x');
    WriteBytes(L"C:\\app\\big.ini", big);
    WriteBytes(L"C:\\app\\small.ini", "x");
    AddSet(L"Ini", L"C:\\app", L"*.ini");
    AddReplace(L"Ini", L"x", L"yy");
    testing::FailNextAllocationOfAtLeast(2 * big.size() * sizeof(wchar_t));

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);  // the file failed alone

    EXPECT_TRUE(testing::AllocationFaultHappened());
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].type, ErrorWithIcon);
    EXPECT_EQ(reported[0].fields, (Fields{std::monostate{}, 4159, L"C:\\app\\big.ini"}));
    EXPECT_THAT(DebugLines(), Contains(ErrorLine(264, L"4159")));
    EXPECT_EQ(ReadBytes(L"C:\\app\\big.ini"), big);
    EXPECT_FALSE(Exists(L"C:\\app\\big.ini.back"));
    EXPECT_EQ(ReadBytes(L"C:\\app\\small.ini"), "yy");
}

// A regular-expression edit makes no second text of the file: with the read's allocation the only
// one of the text's size that succeeds, the file is edited all the same.
TEST_F(TxtManagerTest, RegexEditOfABigFileMakesNoSecondText) {
    std::string line = "port=80;" + std::string(600, '.') + "\r\n";
    std::string big;
    while (big.size() < (4u << 20)) big += line;
    WriteBytes(L"C:\\app\\big.ini", big);
    AddSet(L"Ini", L"C:\\app", L"*.ini");
    AddReplace(L"Ini", L"port=(\\d+);", L"port=$1$1;", 0,
               RuleOption::UseRegex | RuleOption::MatchCase | RuleOption::ExpandReplacement);
    testing::FailNextAllocationOfAtLeast(big.size() * sizeof(wchar_t), 1);

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_FALSE(testing::AllocationFaultHappened());
    EXPECT_THAT(Reported(), IsEmpty());
    std::string edited;
    for (std::size_t at = 0; at < big.size(); at += line.size()) edited += "port=8080;" + line.substr(8);
    EXPECT_EQ(ReadBytes(L"C:\\app\\big.ini"), edited);
}

// A rule that failed on one file for time or complexity fails at once on the set's later files,
// each reported as any failed file is, even where it would apply; another rule with the same
// pattern is not affected. With StopOnFailure the set stops at the first, as always.
TEST_F(TxtManagerTest, RuleThatGaveUpOnAFileFailsAtOnceOnTheRestOfTheRun) {
    struct Case {
        const char* name;
        std::int32_t setOptions;
        std::vector<std::wstring> failed;
        std::string other;  // the other set's file after the run
    };
    const Case cases[] = {
        {"GoingOn", 0, {L"C:\\app\\a.ini", L"C:\\app\\b.ini", L"C:\\app\\c.ini"}, "x"},
        // The run stops, and the other set never starts.
        {"StopOnFailure", SetOption::StopOnFailure, {L"C:\\app\\a.ini"}, "aac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        // a.ini makes the matcher give up; b.ini and c.ini hold a match found at once.
        const std::string costly = "b" + std::string(300, 'a') + "bc";
        WriteBytes(L"C:\\app\\a.ini", costly);
        WriteBytes(L"C:\\app\\b.ini", "aac");
        WriteBytes(L"C:\\app\\c.ini", "aac");
        WriteBytes(L"C:\\other\\d.ini", "aac");
        AddSet(L"App", L"C:\\app", L"*.ini", c.setOptions);
        AddReplace(L"App", L"(a|aa)*c", L"x", 0, RuleOption::UseRegex | RuleOption::MatchCase);
        AddSet(L"Other", L"C:\\other", L"*.ini");
        AddReplace(L"Other", L"(a|aa)*c", L"x", 0, RuleOption::UseRegex | RuleOption::MatchCase);

        manager_->ProcessUpdateSets();

        std::vector<std::wstring> failed;
        for (const standin::CapturedMessage& message : Reported()) {
            ASSERT_EQ(message.fields.size(), 3u);
            EXPECT_EQ(message.fields[1], (Fields::value_type{4159}));
            failed.push_back(std::get<std::wstring>(message.fields[2]));
        }
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), costly);
        EXPECT_EQ(ReadBytes(L"C:\\app\\b.ini"), "aac");
        EXPECT_EQ(ReadBytes(L"C:\\app\\c.ini"), "aac");
        EXPECT_EQ(ReadBytes(L"C:\\other\\d.ini"), c.other);
    }
}

TEST_F(TxtManagerTest, RunningOutOfMemoryWhileCleaningUpIsReportedAtTheRunLine) {
    standin::SetSystemMessage(0x8007000Eu, L"Not enough memory resources are available.\r\n");
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    AddSet(L"Ini", L"C:\\app", L"a.ini");
    // Nothing to edit: the run opens no journal before its cleanup reads it.
    AddReplace(L"Ini", L"90", L"91");
    manager_->RollbackDisabled = true;
    // A stale record too long to read back once memory runs short.
    standin::SetRegistryString(JournalKey, L"C:\\stale.txt", std::wstring(1u << 20, L'a'));
    testing::FailNextAllocationOfAtLeast(2u << 20);

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_INSTALL_FAILURE);

    EXPECT_TRUE(testing::AllocationFaultHappened());
    const auto reported = Reported();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].type, WarningWithIcon);
    EXPECT_THAT(DebugLines(), Contains(ErrorLine(150, OutOfMemoryText)));
}

// ---------------------------------------------------------------------------------------------
// Rollback disabled.

TEST_F(TxtManagerTest, RollbackDisabledDeletesTheRunsBackupsExceptKeptOnes) {
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    WriteBytes(L"C:\\keep\\k.ini", "port=80");
    AddSet(L"Ini", L"C:\\app", L"a.ini");
    AddReplace(L"Ini", L"80", L"81");
    AddSet(L"Again", L"C:\\app", L"a.ini", SetOption::KeepBackup);
    AddReplace(L"Again", L"81", L"82");
    AddSet(L"Keep", L"C:\\keep", L"k.ini", SetOption::KeepBackup);
    AddReplace(L"Keep", L"80", L"83");
    manager_->RollbackDisabled = true;

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_THAT(FilesOnDrive(), ElementsAre("app/a.ini", "keep/k.ini", "keep/k.ini.back"));
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "port=82");
    EXPECT_EQ(ReadBytes(L"C:\\keep\\k.ini.back"), "port=80");
    EXPECT_FALSE(standin::RegistryKeyExists(JournalKey));
    EXPECT_FALSE(standin::RegistryKeyExists(L"Software\\Norvane"));
    EXPECT_THAT(DebugLines(), Contains(L"Rollback disabled -> delete backup files."));
}

TEST_F(TxtManagerTest, RollbackDisabledWithoutSetsDeletesNothing) {
    WriteBytes(L"C:\\app\\a.ini.back", "old");
    standin::SetRegistryString(JournalKey, L"C:\\app\\a.ini", L"C:\\app\\a.ini.back");
    manager_->RollbackDisabled = true;

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_TRUE(Exists(L"C:\\app\\a.ini.back"));
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
    EXPECT_THAT(DebugLines(), IsEmpty());
}

TEST_F(TxtManagerTest, RollbackEnabledKeepsBackupsAndJournalForTheLaterAction) {
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    AddSet(L"Ini", L"C:\\app", L"a.ini");
    AddReplace(L"Ini", L"80", L"81");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    EXPECT_TRUE(Exists(L"C:\\app\\a.ini.back"));
    EXPECT_EQ(Journal(L"C:\\app\\a.ini"), L"C:\\app\\a.ini.back");
}

// ---------------------------------------------------------------------------------------------
// Progress: files named before they are examined (one in each hundredth of a large set), the bar
// moved by each set's share of what the immediate action added, and the user's cancel.

// A progress report record: kind 2 and its ticks.
Fields Report(std::int32_t ticks) {
    return {std::monostate{}, 2, ticks, 0};
}

TEST_F(TxtManagerTest, EachFileIsNamedThenTheBarMovesByItsShareOfItsSet) {
    for (const wchar_t* name : {L"a.ini", L"b.ini", L"c.ini"}) WriteBytes(std::wstring(L"C:\\app\\") + name, "port=80");
    WriteBytes(L"C:\\two\\x.cfg", "port=80");
    AddSet(L"Ini", L"C:\\app", L"*.ini");
    AddReplace(L"Ini", L"port=80", L"port=81");
    AddSet(L"None", L"C:\\app", L"*.none");
    AddReplace(L"None", L"port=80", L"port=81");
    AddSet(L"Cfg", L"C:\\two", L"x.cfg");
    AddReplace(L"Cfg", L"port=80", L"port=81");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    const std::vector<TargetFile>& ini = manager_->FindSet(L"Ini")->Files;
    ASSERT_EQ(ini.size(), 3u);
    const std::vector<std::pair<INSTALLMESSAGE, Fields>> expected = {
        // Three files share 100000 ticks: each name moves the bar by 33333, the set's end by the rest.
        {INSTALLMESSAGE_PROGRESS, {std::monostate{}, 1, 33333, 1}},
        {INSTALLMESSAGE_ACTIONDATA, {std::monostate{}, ini[0].Path}},
        {INSTALLMESSAGE_ACTIONDATA, {std::monostate{}, ini[1].Path}},
        {INSTALLMESSAGE_ACTIONDATA, {std::monostate{}, ini[2].Path}},
        {INSTALLMESSAGE_PROGRESS, Report(1)},
        {INSTALLMESSAGE_PROGRESS, Report(100000)},  // the set that found nothing, all at once
        {INSTALLMESSAGE_PROGRESS, {std::monostate{}, 1, 100000, 1}},
        {INSTALLMESSAGE_ACTIONDATA, {std::monostate{}, std::wstring(L"C:\\two\\x.cfg")}},
    };
    const std::vector<standin::CapturedMessage> messages = testing::ProgressMessages(session_);
    std::vector<std::pair<INSTALLMESSAGE, Fields>> sent;
    for (const standin::CapturedMessage& message : messages) sent.emplace_back(message.type, message.fields);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(testing::BarMovementOf(messages).moved, ConfigurationTicks(3))
        << "what the immediate action adds for three sets";
    // The debug lines are those of the backups alone: progress writes none.
    std::vector<std::wstring> backupLines;
    for (const std::wstring& path : {ini[0].Path, ini[1].Path, ini[2].Path, std::wstring(L"C:\\two\\x.cfg")}) {
        backupLines.push_back(L"BackupTargetFile start : " + path);
        backupLines.push_back(L"BackupTargetFile end: " + path);
    }
    EXPECT_EQ(DebugLines(), backupLines);
    EXPECT_THAT(Reported(), IsEmpty());
}

TEST_F(TxtManagerTest, ALargeSetNamesOneFileInEachHundredthAndStillMovesTheBarByItsShare) {
    constexpr std::size_t kCount = 2 * kNamesPerSet + 50;
    for (std::size_t i = 0; i < kCount; ++i) WriteBytes(L"C:\\many\\f" + std::to_wstring(i) + L".ini", "port=80");
    AddSet(L"Many", L"C:\\many", L"*.ini");
    AddReplace(L"Many", L"port=80", L"port=81");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    const std::vector<TargetFile>& files = manager_->FindSet(L"Many")->Files;
    ASSERT_EQ(files.size(), kCount);
    const testing::BarMovement bar = testing::BarMovementOf(testing::ProgressMessages(session_));
    EXPECT_EQ(bar.moved, ConfigurationTicks(1));
    std::vector<std::wstring> expected;
    for (std::size_t i = 0; i < kCount; ++i) {
        if (NamesFile(i, kCount)) expected.push_back(files[i].Path);
    }
    EXPECT_EQ(bar.named, expected) << "the names in the order the files are examined";
    EXPECT_EQ(bar.named.size(), kNamesPerSet);
    for (const TargetFile& file : files) EXPECT_EQ(ReadBytes(file.Path), "port=81") << "every file is edited";
}

TEST_F(TxtManagerTest, ASetWhoseFolderIsRefusedStillMovesTheBarByItsShare) {
    WriteBytes(L"C:\\app\\a.ini", "port=80");
    AddSet(L"Relative", L"app", L"*.ini");
    AddReplace(L"Relative", L"port=80", L"port=81");
    AddSet(L"Ini", L"C:\\app", L"a.ini");
    AddReplace(L"Ini", L"port=80", L"port=81");

    EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_SUCCESS);

    std::vector<Fields> reports;
    for (const standin::CapturedMessage& message : testing::ProgressMessages(session_)) {
        if (message.type == INSTALLMESSAGE_PROGRESS) reports.push_back(message.fields);
    }
    EXPECT_EQ(reports, (std::vector<Fields>{Report(100000), {std::monostate{}, 1, 100000, 1}}));
    EXPECT_EQ(ReadBytes(L"C:\\app\\a.ini"), "port=81");
    EXPECT_EQ(Reported().size(), 1u) << "the refused folder is reported";
}

TEST_F(TxtManagerTest, TheUsersCancelStopsTheRunBeforeTheNextFileWith1602) {
    struct Case {
        const char* name;
        int cancelAt;        // the progress or action data message answered with IDCANCEL
        std::size_t edited;  // files done before the run stopped
        std::size_t named;   // action data messages sent
    };
    // The messages: the set's action info, each file's action data, the rest of the set's ticks.
    const Case cases[] = {
        {"at the action info", 1, 0, 0},
        {"at the first file's name", 2, 0, 1},
        {"at the second file's name", 3, 1, 2},
        {"at the report after the set's last file", 5, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        const std::wstring folder = L"C:\\run";
        for (const wchar_t* name : {L"a.ini", L"b.ini", L"c.ini"}) WriteBytes(folder + L"\\" + name, "port=80");
        AddSet(L"Ini", folder, L"*.ini", SetOption::StopOnFailure);
        AddReplace(L"Ini", L"port=80", L"port=81");
        AddSet(L"Later", folder, L"a.ini");
        AddReplace(L"Later", L"port=81", L"port=82");
        standin::CancelAtProgressMessage(session_, c.cancelAt);

        EXPECT_EQ(manager_->ProcessUpdateSets(), ERROR_INSTALL_USEREXIT);

        std::size_t named = 0;
        for (const standin::CapturedMessage& message : testing::ProgressMessages(session_)) {
            if (message.type == INSTALLMESSAGE_ACTIONDATA) ++named;
        }
        EXPECT_EQ(named, c.named) << "nothing is sent after the cancel";
        const std::vector<TargetFile>& files = manager_->FindSet(L"Ini")->Files;
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].Path);
            const bool done = i < c.edited;
            EXPECT_EQ(ReadBytes(files[i].Path), done ? "port=81" : "port=80");
            EXPECT_EQ(Journal(files[i].Path), done ? files[i].Path + L".back" : L"") << "rollback has what it needs";
        }
        EXPECT_TRUE(manager_->FindSet(L"Later")->Files.empty()) << "the next set never started";
        EXPECT_THAT(Reported(), IsEmpty()) << "a cancel is no error";
    }
}

}  // namespace
}  // namespace linemender
