// Examine alone decides what the configuration does with a file. Each case of one table, a sample
// folder and a package built as the kit builds them, runs once through `linemend check`'s preview,
// which examines and writes nothing, and once through the configuration action, which examines
// and applies; for every file they agree on the outcome, the error number and the bytes the file
// ends with, and both tell of the same errors with the same texts. The installation then fails
// and is rolled back: every file holds its bytes from before it, and no backup remains.
#include "driver/Examine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Package.h"
#include "PreviewRun.h"
#include "actions/Exports.h"
#include "backup/BackupJournal.h"
#include "driver/TxtManager.h"
#include "linemend/KitPackage.h"
#include "msidata/CustomActionData.h"
#include "platform/UniqueHandle.h"
#include "standin/control.h"
#include "support/InstallerFixture.h"
#include "support/LogLines.h"

namespace linemender::testing {
namespace {

// Preview, Configure and RollBack each open the package from this path, and Files leaves out
// exactly this path, so saving the package never shows up as a changed file.
constexpr wchar_t kPackage[] = L"C:\\pkg\\app.msi";
// The closing backslash matters: the refusal cases compare this very text with the folder named in
// the error.
constexpr wchar_t kSample[] = L"C:\\sample\\";
constexpr wchar_t kProduct[] = L"{6B1E2D8C-0F4A-4E7B-9C31-5A2D7E8F9B10}";  // the kit package's

// These three go into the attributes of a set row, the ones after them into the attributes of a
// rule row. The two groups are separate bit fields, so ApplyOnInstall and UseRegex may both be
// 0x01; passing one where the other belongs compiles and silently means something else.
constexpr int ApplyOnInstall = 0x01;
constexpr int IncludeSubfolders = 0x04;
constexpr int StopOnFailure = 0x10;
constexpr int UseRegex = 0x01;
constexpr int WholeWord = 0x08;
constexpr int CreateIfMissing = 0x20;
constexpr int RegexExpanded = 0x01 | 0x02 | 0x100;  // UseRegex, MatchCase, ExpandReplacement

using Tree = std::map<std::wstring, std::string>;  // Windows path -> bytes

// What became of a file, or would become of it.
struct FileFate {
    // PreviewedFates also reads Unchanged as "no set has done anything to this file yet", so
    // another default would break how it merges several sets.
    FileOutcome Outcome = FileOutcome::Unchanged;
    // ConfiguredFates leaves this at 0 for a file without an error, so the preview has to report 0
    // there too or the two fates differ.
    std::int32_t ErrorNumber = 0;
    // An empty file and a missing file stay distinct: the first holds an empty string, the second
    // holds no value.
    std::optional<std::string> Bytes;  // what it holds afterwards; nothing when it does not exist
    // Compares all three members, so two routes that agree on the outcome but leave different
    // bytes still count as a disagreement.
    bool operator==(const FileFate&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when an expectation on Fates fails, so it has
// to stay in the namespace of FileFate. Without it the message would show the raw memory of the
// struct instead of the outcome and the text.
void PrintTo(const FileFate& fate, std::ostream* out) {
    *out << "{outcome " << static_cast<int>(fate.Outcome) << ", error " << fate.ErrorNumber << ", "
         << (fate.Bytes ? ::testing::PrintToString(*fate.Bytes) : std::string("missing")) << "}";
}

using Fates = std::map<std::wstring, FileFate>;
// An error as the user is told it: its number, the path or folder it names, the installer's text.
using ToldError = std::tuple<std::int32_t, std::wstring, std::wstring>;

// Takes a path relative to the root of the test's drive: sample/app.ini becomes C:\sample\app.ini.
// The separators are replaced because the package, the errors and the journal are all compared in
// the backslash form.
std::wstring WindowsPath(const std::filesystem::path& below) {
    std::wstring path = L"C:\\" + below.wstring();
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// UTF-16 LE with its mark.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes("\xFF\xFE");
    // The low byte goes first, so U+4E2D is written as 2D 4E and the letter p as 70 00. A pair of
    // surrogates needs no extra care, since each unit is written on its own.
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// A path in the form the system takes exactly: a name that ends in a dot or a space stays itself.
std::wstring ExactForm(const std::wstring& path) {
    // The prefix switches off the usual clean-up of Win32 paths, which drops a dot or space at the
    // end of a name. Without it C:\sample\web.ini. would open C:\sample\web.ini. The clean-up also
    // turns slashes round and completes relative paths, so the path given here must already be
    // absolute and use backslashes.
    return L"\\\\?\\" + path;
}

// A value of another kind gives an empty text, where a bare std::get would throw and end the test
// without a useful message.
std::wstring TextOf(const standin::FieldValue& value) {
    return std::holds_alternative<std::wstring>(value) ? std::get<std::wstring>(value) : std::wstring();
}

class ExamineAgreementTest : public InstallerTest {
protected:
    // Every file on C:\ but the package, links to files followed, each by its exact name.
    Tree Files() {
        Tree tree;
        // The iterator does not descend into symbolic links to folders by default, so what lies
        // behind such a link is listed under its real folder and not a second time.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            // The check looks through a link at its target. A link to a file is therefore kept,
            // while folders and links that lead nowhere are dropped.
            if (!entry.is_regular_file()) continue;
            // The relative path is worked out from the text alone, without resolving links, so a
            // linked file is listed under the link's own name beside the entry of its target.
            const std::wstring path = WindowsPath(entry.path().lexically_relative(root_));
            // Binary mode and unformatted reading keep line ends and blanks as they are; the cases
            // tell outcomes apart by exactly these bytes.
            std::ifstream in(entry.path(), std::ios::binary);
            if (path != kPackage) tree[path] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return tree;
    }

    // Another process's open of the file that shares nothing, held until the case ends.
    void HoldWithoutSharing(const std::wstring& path) {
        // A share mode of 0 makes other opens of the file through the Windows API fail while the
        // handle lives. The owner is kept in held_ because a local one would be gone when this
        // helper returns.
        held_.emplace_back(
            CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // In a helper, ASSERT returns from the helper only; the case that called it goes on with
        // the failure recorded.
        ASSERT_TRUE(held_.back());
    }

    // `linemend check`'s preview of the package on the sample folder, with the model it collects:
    // every directory key of a set maps to a sample folder, and INSTALLDIR is the sample folder.
    check::Report Preview(const KitPackage& package) {
        check::Package opened;
        UINT error = 0;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns a report.
        EXPECT_TRUE(opened.Open(kPackage, error)) << error;
        const MSIHANDLE session = opened.Session();
        // Set before BuildDataText reads the session, so the folder is in place when the data is
        // built. Configure sets the same property to the same value, which keeps the two routes
        // comparable.
        MsiSetPropertyW(session, L"INSTALLDIR", kSample);
        TxtManager manager(session);
        // The text is built from the session and then parsed and collected for the configuration
        // phase, so the preview works on the same kind of data that the deferred action receives.
        CustomActionDataReader data = CustomActionDataReader::FromText(BuildDataText(session));
        data.Parse();
        manager.CollectData(data, Phase::Configuration);
        check::PreviewOptions options;
        // Column 0 of a set row holds the name of the set and column 4 its directory key. Sets
        // that share a key, as most do with INSTALLDIR, simply write the same folder entry again.
        for (const Values& row : package.sets) {
            options.SetDirectories[TextOf(row[0])] = TextOf(row[4]);
            options.Folders[TextOf(row[4])] = kSample;
        }
        check::Report report;
        check::RunPreview(manager, session, options, report);
        return report;
    }

    // The installation: the immediate action schedules the configuration with the package's own
    // data, which then runs on a deferred session of its own. Answers what that session was told.
    std::vector<standin::CapturedMessage> Configure(UINT expected) {
        MsiHandle session;
        EXPECT_EQ(MsiOpenPackageExW(kPackage, MSIOPENPACKAGEFLAGS_IGNOREMACHINESTATE, session.Receive()),
                  static_cast<UINT>(ERROR_SUCCESS));
        // Defined before the immediate action runs, because that action schedules them and the
        // loops below look two of them up by name.
        for (const wchar_t* action : {L"QZ_LinemenderRollback", L"QZ_LinemenderCommit", L"QZ_LinemenderConfig"}) {
            standin::DefineAction(session.Get(), action);
        }
        standin::SetProperty(session.Get(), L"INSTALLDIR", kSample);
        // From absent to local means that the component is being newly installed, which suits the
        // ApplyOnInstall flag carried by the sets of the table.
        standin::SetComponentState(session.Get(), L"MainComp", INSTALLSTATE_ABSENT, INSTALLSTATE_LOCAL);
        EXPECT_EQ(OnLinemenderInstall(session.Get()), static_cast<UINT>(ERROR_SUCCESS));
        std::wstring data;
        // If nothing was scheduled under this name the data stays empty, and the configuration
        // below then runs without any sets.
        for (const standin::ScheduledAction& action : standin::ScheduledActions(session.Get())) {
            if (action.name == L"QZ_LinemenderConfig") data = action.data;
        }
        // Cleared first, so a case that schedules no rollback cannot run the one left over from
        // the case before it.
        rollback_ = {};
        for (const standin::ScheduledAction& action : standin::ScheduledActions(session.Get())) {
            if (action.name == L"QZ_LinemenderRollback") rollback_ = action;
        }
        // A deferred action cannot read the properties of the installation and has only the data
        // handed to it. Running it on a session of its own keeps the test from passing by way of
        // values that only the immediate session has.
        const MSIHANDLE deferred = standin::StartDeferredAction(session.Get(), {L"QZ_LinemenderConfig", data});
        EXPECT_EQ(OnLinemenderConfig(deferred), expected);
        // Read after the action has run, since the messages are collected on its session.
        return ReportedMessages(deferred);
    }

    // A later action of the installation fails: the installer runs the rollback it scheduled.
    void RollBack() {
        // A fresh session, as the one in Configure was closed when that returned. Only rollback_
        // links the two, so Configure has to run first in the same case.
        MsiHandle session;
        ASSERT_EQ(MsiOpenPackageExW(kPackage, MSIOPENPACKAGEFLAGS_IGNOREMACHINESTATE, session.Receive()),
                  static_cast<UINT>(ERROR_SUCCESS));
        EXPECT_EQ(OnLinemenderRollback(standin::StartDeferredAction(session.Get(), rollback_)),
                  static_cast<UINT>(ERROR_SUCCESS));
    }

    // Per file, what the preview says: the first failure of it, or else what the sets made of it.
    static Fates PreviewedFates(const check::Report& report, const Tree& before) {
        // Runs are merged in their order, because several sets may touch one file. The rules are:
        // the first failure stays, a later change replaces the bytes of an earlier one, and a file
        // that was created stays created.
        Fates fates;
        for (const check::SetRun& run : report.Runs) {
            for (const check::FileResult& file : run.Files) {
                const auto was = before.find(file.Path);
                // try_emplace hands back the existing entry when an earlier set already met this
                // file, so the fate builds up over the sets instead of starting again.
                FileFate& fate = fates.try_emplace(file.Path).first->second;
                // Starts from the bytes on disk before the run, but only while no set has done
                // anything; otherwise a later set would reset the result of an earlier one. A file
                // that did not exist before keeps no bytes.
                if (was != before.end() && fate.Outcome == FileOutcome::Unchanged) fate.Bytes = was->second;
                // After a failure later sets are ignored, and a set that leaves the file alone
                // must not wipe out a change made by an earlier set.
                if (fate.Outcome == FileOutcome::Failed || file.Outcome == FileOutcome::Unchanged) continue;
                fate.ErrorNumber = file.ErrorNumber;
                // A failing set writes nothing, so the file keeps what it had: the bytes from
                // before the run, or those an earlier set gave it.
                if (file.Outcome != FileOutcome::Failed) fate.Bytes = file.Bytes;
                // A file that one set creates and the next one edits is still new compared with
                // the state before the run, so it stays Created. That is also how ConfiguredFates
                // judges it from the disk. A failure overrides even that.
                if (fate.Outcome != FileOutcome::Created || file.Outcome == FileOutcome::Failed) {
                    fate.Outcome = file.Outcome;
                }
            }
        }
        return fates;
    }

    // Sorted, so that the comparison with ConfiguredErrors does not depend on the order in which
    // either side reports. Repeated errors are kept, so telling one twice on a single side counts
    // as a difference.
    static std::vector<ToldError> PreviewedErrors(const check::Report& report) {
        std::vector<ToldError> errors;
        for (const check::SetRun& run : report.Runs) {
            // A refused set gives one error that names its folder, where a failed file gives one
            // that names the file.
            if (run.Refused) errors.emplace_back(run.ErrorNumber, run.Folder, run.ErrorText);
            for (const check::FileResult& file : run.Files) {
                if (file.Outcome != FileOutcome::Failed) continue;
                errors.emplace_back(file.ErrorNumber, file.Path, file.ErrorText);
            }
        }
        std::sort(errors.begin(), errors.end());
        return errors;
    }

    // Each captured message becomes an entry, even one without a number or a subject, which then
    // gets 0 or an empty text. A message the preview does not foresee thus breaks the comparison
    // instead of being dropped.
    static std::vector<ToldError> ConfiguredErrors(const std::vector<standin::CapturedMessage>& reported) {
        std::vector<ToldError> errors;
        for (const standin::CapturedMessage& message : reported) {
            const std::vector<standin::FieldValue>& fields = message.fields;
            // The size is tested before the index, since a message may carry fewer fields. Field 1
            // holds the number and field 2 the path or folder.
            const bool numbered = fields.size() > 1 && std::holds_alternative<int>(fields[1]);
            const std::int32_t number = numbered ? std::get<int>(fields[1]) : 0;
            errors.emplace_back(number, fields.size() > 2 ? TextOf(fields[2]) : std::wstring(), message.text);
        }
        std::sort(errors.begin(), errors.end());
        return errors;
    }

    // Per file the preview knows, what the installation made of it.
    Fates ConfiguredFates(const Fates& previewed, const std::vector<ToldError>& errors, const Tree& before) {
        // Judges by the disk and the errors told, not by anything the configuration says of its
        // own success. It has to be called before RollBack, which puts the old bytes back.
        Fates fates;
        for (const auto& [path, unused] : previewed) {
            FileFate& fate = fates[path];
            // Read by the exact form, or web.ini with a dot after it would be answered with the
            // bytes of web.ini.
            if (Exists(ExactForm(path))) fate.Bytes = ReadBytes(ExactForm(path));
            const auto was = before.find(path);
            if (was == before.end()) {
                // With no file before and none now the outcome stays Unchanged for the moment; if
                // the creation failed, the loop over the errors below turns it into Failed.
                fate.Outcome = fate.Bytes ? FileOutcome::Created : FileOutcome::Unchanged;
            } else if (fate.Bytes != was->second) {
                // An optional without a value is unequal to any text, so a file that has
                // disappeared also counts as Changed.
                fate.Outcome = FileOutcome::Changed;
            }
            // Comes after the comparison of bytes, because an error decides the outcome even if an
            // earlier set changed the file. The bytes found on disk are kept, so they are compared
            // as well. An error that names a folder matches no file here.
            for (const auto& [number, subject, text] : errors) {
                if (subject != path) continue;
                fate.Outcome = FileOutcome::Failed;
                fate.ErrorNumber = number;
            }
        }
        return fates;
    }

    // Emptied at the end of a case, after the rollback, so a held file stays held through the
    // preview, the configuration and the rollback alike.
    std::vector<FileOwner> held_;
    // Written by Configure and run by RollBack; it carries the data of this case's installation.
    standin::ScheduledAction rollback_;
};

// The steps of a case depend on their order: files, package, snapshot, preview, configuration,
// checks, rollback. The preview must come before the configuration, as both have to start from the
// same bytes, and the checks before the rollback, as they read backups and journal entries that it
// removes.
TEST_F(ExamineAgreementTest, PreviewAndConfigurationAgreeOnEveryFile) {
    // An aggregate whose last two members have defaults, so an entry that expects success and
    // needs no checks of its own gives only a name, a package change and the files.
    struct Case {
        const char* name;
        std::function<void(KitPackage&)> package;  // the kit's package: set Cfg *.ini, rule port=80 -> port=8080
        std::function<void()> files;
        // What the configuration answers: only a set with StopOnFailure ends it with 1603.
        UINT result = ERROR_SUCCESS;
        // Checks of the installation's journal, backups and errors, where a case needs them.
        std::function<void(const std::vector<ToldError>&)> afterwards = [](const std::vector<ToldError>&) {};
    };
    // Asks the journal anew at each call, so the same function serves the checks after the
    // configuration, where entries are expected, and after the rollback, where none may be left.
    const auto journalNames = [] {
        std::vector<std::wstring> names;
        for (const TargetFile& entry : ListBackupEntries(kProduct)) names.push_back(entry.Path);
        return names;
    };
    // The set's folder is refused, named as it was given, and nothing is journaled.
    const auto refusedFolder = [&](std::wstring folder) {
        // The folder is captured by value because it is a parameter that ends when refusedFolder
        // returns, while the check runs much later. journalNames may be held by reference, as it
        // lives as long as the table.
        return [&journalNames, folder](const std::vector<ToldError>& errors) {
            // Must be an ASSERT: it leaves this check before errors[0] is read from an empty list.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(std::get<0>(errors[0]), 4112);
            EXPECT_EQ(std::get<1>(errors[0]), folder);
            EXPECT_THAT(journalNames(), ::testing::IsEmpty());
        };
    };
    const Case cases[] = {
        {"files in each encoding, one no rule changes", [](KitPackage&) {},
         [this] {
             // The lone byte E9 is not valid UTF-8, so this file can only be read by a code page,
             // and the byte has to survive the edit of the line above it.
             WriteBytes(L"C:\\sample\\ansi.ini", "port=80\r\ncaf\xE9\r\n");
             // Marked as UTF-8 by its first three bytes; the euro sign after the match is three
             // bytes long and must come through whole.
             WriteBytes(L"C:\\sample\\utf8.ini", "\xEF\xBB\xBFport=80 \xE2\x82\xAC\n");
             WriteBytes(L"C:\\sample\\utf16.ini", Utf16Le(u"port=80\r\n\u4E2D"));
             // Matches the pattern *.ini but holds nothing for the rule, which gives the table its
             // Unchanged outcome.
             WriteBytes(L"C:\\sample\\plain.ini", "nothing=here\r\n");
         }},
        {"a read-only file", [](KitPackage&) {},
         [this] {
             WriteBytes(L"C:\\sample\\locked.ini", "port=80\r\n");
             WriteBytes(L"C:\\sample\\open.ini", "port=80\r\n");
             // Set after the writing, which the attribute would otherwise prevent. The plain
             // open.ini beside it shows what the set does with its other file.
             ASSERT_TRUE(SetFileAttributesW(L"C:\\sample\\locked.ini", FILE_ATTRIBUTE_READONLY));
         }},
        {"a file held open without sharing", [](KitPackage&) {},
         [this] {
             WriteBytes(L"C:\\sample\\held.ini", "port=80\r\n");
             // A file that nobody holds, so the case also covers how the set goes on after one it
             // cannot open.
             WriteBytes(L"C:\\sample\\free.ini", "port=80\r\n");
             HoldWithoutSharing(L"C:\\sample\\held.ini");
         }},
        {"a link of an ordinary user as a target", [](KitPackage&) {},
         [this] {
             WriteBytes(L"C:\\elsewhere\\victim.ini", "port=80\r\n");
             // The link needs a folder to stand in, and here no file written before has made one.
             MakeFolder(L"C:\\sample");
             standin::MakeLink(L"C:\\sample\\app.ini", L"C:\\elsewhere\\victim.ini",
                               standin::LinkKind::FileSymbolicLink, standin::Owner::User);
         }},
        {"a link of LocalSystem as a target: nothing below the folder is followed", [](KitPackage&) {},
         [this] {
             WriteBytes(L"C:\\elsewhere\\shared.ini", "port=80\r\n");
             // An ordinary file beside the link, to show that the set still does its work in the
             // folder.
             WriteBytes(L"C:\\sample\\own.ini", "port=80\r\n");
             standin::MakeLink(L"C:\\sample\\app.ini", L"C:\\elsewhere\\shared.ini",
                               standin::LinkKind::FileSymbolicLink, standin::Owner::System);
         }},
        {"a folder link below the set's folder, whoever made it",
         [](KitPackage& p) { p.sets[0] = KitSetRow(L"Cfg", L"INSTALLDIR", ApplyOnInstall | IncludeSubfolders); },
         [this] {
             WriteBytes(L"C:\\elsewhere\\victim.ini", "port=80\r\n");
             // A real subfolder, which the set reaches through IncludeSubfolders. Both links lead
             // to C:\elsewhere, so an edit of victim.ini would mean that one of them was followed.
             WriteBytes(L"C:\\sample\\sub\\own.ini", "port=80\r\n");
             standin::MakeLink(L"C:\\sample\\admin", L"C:\\elsewhere", standin::LinkKind::Junction,
                               standin::Owner::Administrators);
             standin::MakeLink(L"C:\\sample\\user", L"C:\\elsewhere", standin::LinkKind::DirectorySymbolicLink,
                               standin::Owner::User);
         }},
        {"the set's folder reached through a link of an ordinary user", [](KitPackage&) {},
         [this] {
             WriteBytes(L"C:\\elsewhere\\app.ini", "port=80\r\n");
             standin::MakeLink(L"C:\\sample", L"C:\\elsewhere", standin::LinkKind::Junction, standin::Owner::User);
         },
         ERROR_SUCCESS, refusedFolder(kSample)},
        {"the same with StopOnFailure",
         [](KitPackage& p) { p.sets[0] = KitSetRow(L"Cfg", L"INSTALLDIR", ApplyOnInstall | StopOnFailure); },
         [this] {
             WriteBytes(L"C:\\elsewhere\\app.ini", "port=80\r\n");
             standin::MakeLink(L"C:\\sample", L"C:\\elsewhere", standin::LinkKind::Junction, standin::Owner::User);
         },
         ERROR_INSTALL_FAILURE},
        {"a mount point ordinary users may write, as the set's folder", [](KitPackage&) {},
         [this] {
             WriteBytes(L"C:\\elsewhere\\app.ini", "port=80\r\n");
             MakeFolder(L"C:\\sample");
             // Users get the right to write attributes and nothing more, and that alone is
             // expected to have the folder refused.
             standin::GrantAccess(L"C:\\sample", standin::Account::Users, FILE_WRITE_ATTRIBUTES);
             ASSERT_TRUE(standin::MakeMountPoint(L"C:\\sample", L"C:\\elsewhere"));
         },
         ERROR_SUCCESS, refusedFolder(kSample)},
        {"a mount point ordinary users may write, on the way to the set's folder",
         [](KitPackage& p) {
             p.SetProperty(L"WAYDIR", L"C:\\data\\sample\\");
             p.sets[0] = KitSetRow(L"Cfg", L"WAYDIR", ApplyOnInstall);
         },
         [this] {
             // The mount point is C:\data, one level above the set's folder, so this file is what
             // C:\data\sample\app.ini leads to.
             WriteBytes(L"C:\\elsewhere\\sample\\app.ini", "port=80\r\n");
             MakeFolder(L"C:\\data");
             // A data folder whose write access for Users its contents inherit.
             standin::GrantAccess(L"C:\\data", standin::Account::Users, FILE_GENERIC_WRITE,
                                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERITED_ACE);
             ASSERT_TRUE(standin::MakeMountPoint(L"C:\\data", L"C:\\elsewhere"));
         },
         ERROR_SUCCESS, refusedFolder(L"C:\\data\\sample\\")},
        {"a mount point only the system's accounts may write, as the set's folder and on the way to it",
         [](KitPackage& p) {
             p.SetProperty(L"WAYDIR", L"C:\\data\\sample\\");
             // The kit's own set covers a mount point that is the set's folder itself, this one a
             // folder below a mount point. The new port differs, 90 against 8080, so the bytes
             // tell which set made an edit.
             p.sets.push_back(KitSetRow(L"Way", L"WAYDIR", ApplyOnInstall));
             p.rules.push_back(KitRuleRow(L"Way", L"port=80", L"port=90", 0, 1));
         },
         [this] {
             WriteBytes(L"C:\\elsewhere\\app.ini", "port=80\r\n");
             WriteBytes(L"C:\\other\\sample\\app.ini", "port=80\r\n");
             for (const auto& [folder, target] :
                  {std::pair{L"C:\\sample", L"C:\\elsewhere"}, std::pair{L"C:\\data", L"C:\\other"}}) {
                 MakeFolder(folder);
                 standin::GrantAccess(folder, standin::Account::TrustedInstaller, FILE_ALL_ACCESS);
                 ASSERT_TRUE(standin::MakeMountPoint(folder, target));
             }
         },
         ERROR_SUCCESS,
         [&](const std::vector<ToldError>& errors) {
             EXPECT_THAT(errors, ::testing::IsEmpty());
             EXPECT_EQ(ReadBytes(L"C:\\elsewhere\\app.ini"), "port=8080\r\n");
             EXPECT_EQ(ReadBytes(L"C:\\other\\sample\\app.ini"), "port=90\r\n");
             // The journal names the real places behind the mount points, not the paths by which
             // the sets reached them.
             EXPECT_THAT(journalNames(),
                         ::testing::UnorderedElementsAre(L"C:\\elsewhere\\app.ini", L"C:\\other\\sample\\app.ini"));
         }},
        {"folder parts with . and .. that stay inside the set's folder",
         [](KitPackage& p) {
             // The part sub\..\a.ini comes to a.ini and .\b.ini to b.ini, and the journal is
             // expected to hold the paths in that short form.
             p.sets[0] = KitSetRow(L"Cfg", L"INSTALLDIR", ApplyOnInstall, L"sub\\..\\a.ini");
             p.sets.push_back(KitSetRow(L"Dot", L"INSTALLDIR", ApplyOnInstall, L".\\b.ini"));
             p.rules.push_back(KitRuleRow(L"Dot", L"port=80", L"port=90", 0, 1));
         },
         [this] {
             WriteBytes(L"C:\\sample\\a.ini", "port=80\r\n");
             WriteBytes(L"C:\\sample\\b.ini", "port=80\r\n");
             MakeFolder(L"C:\\sample\\sub");
         },
         ERROR_SUCCESS,
         [&](const std::vector<ToldError>&) {
             EXPECT_THAT(journalNames(), ::testing::ElementsAre(L"C:\\sample\\a.ini", L"C:\\sample\\b.ini"));
         }},
        {"a folder part that leads out of the set's folder",
         [](KitPackage& p) { p.sets[0] = KitSetRow(L"Cfg", L"INSTALLDIR", ApplyOnInstall, L"..\\x.ini"); },
         [this] {
             // Lies just where the part ..\x.ini points, so an edit outside the set's folder would
             // show in its bytes.
             WriteBytes(L"C:\\x.ini", "port=80\r\n");
             MakeFolder(L"C:\\sample");
         }},
        {"two sets over one folder, the second through a trusted link to it",
         [](KitPackage& p) {
             p.SetProperty(L"ALIAS", L"C:\\alias\\");
             // The pattern * also matches the backup that the first set has just made in this
             // folder, yet the journal may name app.ini only.
             p.sets.push_back(KitSetRow(L"Alias", L"ALIAS", ApplyOnInstall, L"*"));
             p.rules.push_back(KitRuleRow(L"Alias", L"port=", L"Port=", 0, 1));
         },
         [this] {
             WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n");
             standin::MakeLink(L"C:\\alias", L"C:\\sample", standin::LinkKind::Junction,
                               standin::Owner::Administrators);
         },
         ERROR_SUCCESS,
         [&](const std::vector<ToldError>&) {
             // One record, one backup, holding the bytes from before the run: the second set left it alone.
             EXPECT_THAT(journalNames(), ::testing::ElementsAre(L"C:\\sample\\app.ini"));
             EXPECT_EQ(ReadBytes(L"C:\\sample\\app.ini.back"), "port=80\r\n");
         }},
        {"two sets over one folder, the second by its short name",
         [](KitPackage& p) {
             p.SetProperty(L"LONGDIR", L"C:\\sample\\LongFolderName\\");
             p.SetProperty(L"SHORTDIR", L"C:\\sample\\" + standin::ShortName(L"C:\\sample\\LongFolderName") + L"\\");
             p.sets[0] = KitSetRow(L"Cfg", L"LONGDIR", ApplyOnInstall);
             // Wider than the *.ini of the first set, so notes.txt is reached by the short name
             // alone and app.ini by both names.
             p.sets.push_back(KitSetRow(L"Short", L"SHORTDIR", ApplyOnInstall, L"*"));
             p.rules.push_back(KitRuleRow(L"Short", L"port=", L"Port=", 0, 1));
         },
         [this] {
             WriteBytes(L"C:\\sample\\LongFolderName\\app.ini", "port=80\r\n");
             WriteBytes(L"C:\\sample\\LongFolderName\\notes.txt", "port=1\r\n");
         },
         ERROR_SUCCESS,
         [&](const std::vector<ToldError>&) {
             // One record and one backup per file, the first set's untouched by the second.
             EXPECT_THAT(journalNames(), ::testing::UnorderedElementsAre(L"C:\\sample\\LongFolderName\\app.ini",
                                                                         L"C:\\sample\\LongFolderName\\notes.txt"));
             // Both sets worked on one file: port=80 became port=8080 through the long name, then
             // Port=8080 through the short one. The backup still has port=80, so the second set
             // did not overwrite it with the result of the first.
             EXPECT_EQ(ReadBytes(L"C:\\sample\\LongFolderName\\app.ini"), "Port=8080\r\n");
             EXPECT_EQ(ReadBytes(L"C:\\sample\\LongFolderName\\app.ini.back"), "port=80\r\n");
         }},
        {"a folder part by its short name",
         [](KitPackage& p) {
             const std::wstring shortName = standin::ShortName(L"C:\\sample\\LongFolderName");
             // Here the short name stands in the file part and not in the folder property; the
             // second set names the same folder in full.
             p.sets[0] = KitSetRow(L"Cfg", L"INSTALLDIR", ApplyOnInstall, shortName + L"\\*.ini");
             p.sets.push_back(KitSetRow(L"Long", L"INSTALLDIR", ApplyOnInstall, L"LongFolderName\\*"));
             p.rules.push_back(KitRuleRow(L"Long", L"port=", L"Port=", 0, 1));
         },
         [this] { WriteBytes(L"C:\\sample\\LongFolderName\\app.ini", "port=80\r\n"); }, ERROR_SUCCESS,
         [&](const std::vector<ToldError>& errors) {
             EXPECT_THAT(errors, ::testing::IsEmpty());
             EXPECT_THAT(journalNames(), ::testing::ElementsAre(L"C:\\sample\\LongFolderName\\app.ini"));
             EXPECT_EQ(ReadBytes(L"C:\\sample\\LongFolderName\\app.ini"), "Port=8080\r\n");
             EXPECT_EQ(ReadBytes(L"C:\\sample\\LongFolderName\\app.ini.back"), "port=80\r\n");
         }},
        {"names ending in a dot or a space beside the excluded name they would shorten to",
         [](KitPackage& p) {
             p.sets[0] = KitSetRow(L"Cfg", L"INSTALLDIR", ApplyOnInstall, L"*");
             // Column 3 of a set row is the excluded name. It must hit web.ini alone and not the
             // two names that end in a dot or a space.
             p.sets[0][3] = std::wstring(L"web.ini");
         },
         [this] {
             WriteBytes(L"C:\\sample\\web.ini", "port=80\r\n");
             // Can only be made through the exact form; a plain path would write over web.ini.
             WriteBytes(ExactForm(L"C:\\sample\\web.ini."), "port=80\r\ndot\r\n");
             WriteBytes(ExactForm(L"C:\\sample\\web.ini "), "port=80\r\nspace\r\n");
         },
         ERROR_SUCCESS,
         [&](const std::vector<ToldError>& errors) {
             EXPECT_EQ(ReadBytes(L"C:\\sample\\web.ini"), "port=80\r\n");
             // Each edited as itself, under its own name.
             EXPECT_THAT(errors, ::testing::IsEmpty());
             EXPECT_EQ(ReadBytes(ExactForm(L"C:\\sample\\web.ini.")), "port=8080\r\ndot\r\n");
             EXPECT_EQ(ReadBytes(ExactForm(L"C:\\sample\\web.ini ")), "port=8080\r\nspace\r\n");
             EXPECT_THAT(journalNames(),
                         ::testing::UnorderedElementsAre(L"C:\\sample\\web.ini.", L"C:\\sample\\web.ini "));
         }},
        {"a user's file named like the run's backup with a dot after it",
         [](KitPackage& p) {
             // Runs after the kit's set, when app.ini.back exists. It must take up the user's
             // file, whose name differs from that backup only by the dot at its end, and leave the
             // backup itself alone.
             p.sets.push_back(KitSetRow(L"All", L"INSTALLDIR", ApplyOnInstall, L"*"));
             p.rules.push_back(KitRuleRow(L"All", L"port=", L"Port=", 0, 1));
         },
         [this] {
             WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n");
             WriteBytes(ExactForm(L"C:\\sample\\app.ini.back."), "port=1\r\nmine\r\n");
         },
         ERROR_SUCCESS,
         [&](const std::vector<ToldError>&) {
             EXPECT_EQ(ReadBytes(L"C:\\sample\\app.ini"), "Port=8080\r\n");
             // Still the bytes from before the run; Port=80 here would mean that the second set
             // had edited the backup.
             EXPECT_EQ(ReadBytes(L"C:\\sample\\app.ini.back"), "port=80\r\n");
             EXPECT_EQ(ReadBytes(ExactForm(L"C:\\sample\\app.ini.back.")), "Port=1\r\nmine\r\n");
             EXPECT_THAT(journalNames(),
                         ::testing::UnorderedElementsAre(L"C:\\sample\\app.ini", L"C:\\sample\\app.ini.back."));
         }},
        {"folders given with a trailing dot or space reach what the system reads them as",
         [](KitPackage& p) {
             p.SetProperty(L"DOTDIR", L"C:\\sample.");
             p.SetProperty(L"SPACEDIR", L"C:\\sample ");
             p.sets[0] = KitSetRow(L"Cfg", L"DOTDIR", ApplyOnInstall);
             p.sets.push_back(KitSetRow(L"Space", L"SPACEDIR", ApplyOnInstall));
             // A rule on another line than the kit's, so that the edits of both sets can be seen
             // side by side in one file.
             p.rules.push_back(KitRuleRow(L"Space", L"host=x", L"host=y", 0, 1));
             p.sets.push_back(KitSetRow(L"Part", L"INSTALLDIR", ApplyOnInstall, L"sub.\\a.ini"));
             p.rules.push_back(KitRuleRow(L"Part", L"port=80", L"port=90", 0, 1));
         },
         [this] {
             // Beside each, a folder that only the exact form names: never what these reach.
             for (const wchar_t* folder : {L"C:\\sample", L"C:\\sample.", L"C:\\sample "}) {
                 WriteBytes(ExactForm(folder + std::wstring(L"\\app.ini")), "port=80\r\nhost=x\r\n");
             }
             WriteBytes(L"C:\\sample\\sub\\a.ini", "port=80\r\n");
             WriteBytes(ExactForm(L"C:\\sample\\sub.\\a.ini"), "port=80\r\n");
         },
         ERROR_SUCCESS,
         [&](const std::vector<ToldError>& errors) {
             EXPECT_THAT(errors, ::testing::IsEmpty());
             // Both sets ended up in the plain C:\sample: port=8080 came through the folder given
             // with a dot, host=y through the one given with a space.
             EXPECT_EQ(ReadBytes(L"C:\\sample\\app.ini"), "port=8080\r\nhost=y\r\n");
             EXPECT_EQ(ReadBytes(L"C:\\sample\\sub\\a.ini"), "port=90\r\n");
             EXPECT_THAT(journalNames(),
                         ::testing::UnorderedElementsAre(L"C:\\sample\\app.ini", L"C:\\sample\\sub\\a.ini"));
         }},
        {"a second hard link", [](KitPackage&) {},
         [this] {
             WriteBytes(L"C:\\elsewhere\\x.ini", "port=80\r\n");
             // Both names lead to the same bytes, so Files lists them twice. No set covers x.ini,
             // so an edit written in place through app.ini would show there and fail the check for
             // untouched files.
             standin::MakeHardLink(L"C:\\elsewhere\\x.ini", L"C:\\sample\\app.ini");
         }},
        {"a backup the run made, in the folder a later set searches",
         [](KitPackage& p) {
             p.sets.push_back(KitSetRow(L"Later", L"INSTALLDIR", ApplyOnInstall, L"*"));
             // The text looked for also stands in the backup of app.ini that the first set makes.
             // If this set took that backup for a target, the bytes needed for the rollback would
             // be altered.
             p.rules.push_back(KitRuleRow(L"Later", L"old", L"OLD", 0, 1));
         },
         [this] {
             WriteBytes(L"C:\\sample\\app.ini", "host=old\r\nport=80\r\n");
             WriteBytes(L"C:\\sample\\kept.back", "old\r\n");  // an earlier installation's
         }},
        {"text the ANSI code page cannot hold",
         [](KitPackage& p) { p.rules.push_back(KitRuleRow(L"Cfg", L"name=old", L"name=\x4E2D", 0, 2)); },
         [this] {
             WriteBytes(L"C:\\sample\\app.ini", "name=old\r\nport=80\r\n");
             // The same rule on a file marked as UTF-8, which can hold U+4E2D, beside app.ini,
             // which has no mark.
             WriteBytes(L"C:\\sample\\utf8.ini", "\xEF\xBB\xBFname=old\r\n");
         }},
        {"a malformed expression",
         [](KitPackage& p) { p.rules.push_back(KitRuleRow(L"Cfg", L"(", L"x", UseRegex, 2)); },
         [this] { WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n"); }},
        {"an expression too complex to match",
         [](KitPackage& p) { p.rules.push_back(KitRuleRow(L"Cfg", L"(a*)*b", L"x", UseRegex, 2)); },
         [this] { WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n" + std::string(40, 'a') + "\r\n"); }},
        {"half a surrogate pair left in UTF-8",
         [](KitPackage& p) { p.rules[0] = KitRuleRow(L"Cfg", L"name=(.)", L"name=$1 ", RegexExpanded, 1); },
         [this] {
             // One character of four bytes, but two units in UTF-16. Where the dot takes one unit,
             // the replacement puts a space between the two halves, and a half alone cannot be
             // written as UTF-8.
             WriteBytes(L"C:\\sample\\emoji.ini", "name=\xF0\x9F\x98\x80\r\n");
             // The control for the same rule: x is a single unit, so name=x simply gains a space.
             WriteBytes(L"C:\\sample\\ascii.ini", "name=x\r\n");
         }},
        {"a hidden list with blanks and tabs",
         [](KitPackage& p) {
             // The names are separated by a semicolon, and the blanks and the tab around APIKEY
             // are no part of the name.
             p.SetProperty(L"MsiHiddenProperties", L"OTHER; \tAPIKEY ");
             p.SetProperty(L"APIKEY", L"s3cret");
             p.rules.push_back(KitRuleRow(L"Cfg", L"key=", L"key=[APIKEY]", 0, 2));
         },
         [this] { WriteBytes(L"C:\\sample\\app.ini", "key=\r\nport=80\r\n"); }},
        {"two sets over one file",
         [](KitPackage& p) {
             // Works on the result of the first set: port=80 becomes port=8080 and then port=9090.
             // The third set fails on its expression after that, so the case covers a failure on a
             // file that already has changes.
             p.sets.push_back(KitSetRow(L"Again", L"INSTALLDIR", ApplyOnInstall, L"app.ini"));
             p.rules.push_back(KitRuleRow(L"Again", L"port=8080", L"port=9090", WholeWord, 1));
             p.sets.push_back(KitSetRow(L"Failing", L"INSTALLDIR", ApplyOnInstall, L"app.ini"));
             p.rules.push_back(KitRuleRow(L"Failing", L"(", L"x", UseRegex, 1));
         },
         [this] { WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n"); }},
        {"rules sharing an Order",
         [](KitPackage& p) {
             // The result tells the order in which the rules ran. From a=1 the file ends at a=3 if
             // the rule with Order 0 goes first and the equal ones keep their row order, at a=2 if
             // the equal ones are swapped, and at a=1 if the rule with Order 0 goes last.
             p.rules.push_back(KitRuleRow(L"Cfg", L"a=1", L"a=2", 0, 1));
             p.rules.push_back(KitRuleRow(L"Cfg", L"a=2", L"a=3", 0, 1));
             p.rules.push_back(KitRuleRow(L"Cfg", L"a=3", L"a=1", 0, 0));
         },
         [this] { WriteBytes(L"C:\\sample\\app.ini", "a=1\r\nport=80\r\n"); }},
        {"a file the set creates",
         [](KitPackage& p) {
             // No file of this name is written below, so the set has to make it, and the rollback
             // has to remove it again to match the snapshot.
             p.sets.push_back(KitSetRow(L"New", L"INSTALLDIR", ApplyOnInstall, L"new.cfg"));
             p.rules.push_back(KitRuleRow(L"New", L"created=yes\r\n", L"", CreateIfMissing, 1, 2));
         },
         [this] { WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n"); }},
        {"a name no file may have",
         [](KitPackage& p) {
             // Windows allows no vertical bar in a file name, so this file can neither exist
             // beforehand nor be made.
             p.sets.push_back(KitSetRow(L"Odd", L"INSTALLDIR", ApplyOnInstall, L"a|b.cfg"));
             p.rules.push_back(KitRuleRow(L"Odd", L"k=1", L"", CreateIfMissing, 1, 1));
         },
         [this] { WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n"); }},
        {"a folder that is empty or relative once formatted",
         [](KitPackage& p) {
             p.SetProperty(L"RELDIR", L"sample");
             p.sets.push_back(KitSetRow(L"Empty", L"", ApplyOnInstall));
             // The new values 1 and 2 differ from each other and from 8080, so a wrong edit would
             // show which set made it.
             p.rules.push_back(KitRuleRow(L"Empty", L"port=80", L"port=1", 0, 1));
             p.sets.push_back(KitSetRow(L"Relative", L"RELDIR", ApplyOnInstall));
             p.rules.push_back(KitRuleRow(L"Relative", L"port=80", L"port=2", 0, 1));
         },
         [this] {
             WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n");
             // What the current folder would complete either folder to.
             WriteBytes(L"C:\\work\\app.ini", "port=80\r\n");
             WriteBytes(L"C:\\work\\sample\\app.ini", "port=80\r\n");
             standin::SetCurrentFolder(L"C:\\work");
         }},
    };
    // Gathered over the whole table and checked once at the end. Agreement alone would also hold
    // if a case stopped reaching its failure on both routes; this notices when no case reaches a
    // listed outcome any more.
    std::set<std::pair<FileOutcome, std::int32_t>> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture object, so files, links and journal entries of the last case
        // have to be gone before the next one sets up its own.
        StartAfresh();
        KitPackage package;
        // Files first: a package may name a folder by the short name the file system gave it.
        c.files();
        c.package(package);
        MakeFolder(L"C:\\pkg");
        package.Save(session_, kPackage);
        // Taken once the files are in place and before either route runs. The preview, the check
        // for untouched files and the rollback are all measured against this one snapshot.
        const Tree before = Files();

        const check::Report report = Preview(package);
        EXPECT_EQ(Files(), before) << "the preview writes nothing";
        const std::vector<standin::CapturedMessage> reported = Configure(c.result);

        const Fates previewed = PreviewedFates(report, before);
        const std::vector<ToldError> errors = ConfiguredErrors(reported);
        // Before the rollback, because these checks read the journal, the backups and the edited
        // files.
        c.afterwards(errors);
        // The previewed paths decide which files are looked at here; a file that only the
        // installation touched is caught by the loop over all files below.
        EXPECT_EQ(previewed, ConfiguredFates(previewed, errors, before));
        for (const auto& [path, fate] : previewed) seen.emplace(fate.Outcome, fate.ErrorNumber);
        // Both lists are sorted, so this compares number, subject and text of each error whatever
        // the order of telling.
        EXPECT_EQ(PreviewedErrors(report), errors);
        // Nothing else changed: every other file is as it was, or a backup the journal names.
        for (const auto& [path, bytes] : Files()) {
            if (previewed.contains(path)) continue;
            const auto was = before.find(path);
            if (was != before.end()) {
                EXPECT_EQ(bytes, was->second) << "untouched: " << ::testing::PrintToString(path);
                continue;
            }
            // A file that is new and unknown to the preview may only be a backup, and the journal
            // has to name it as one; otherwise the rollback would not know to remove it.
            const std::vector<TargetFile> entries = ListBackupEntries(kProduct);
            EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                    [&](const TargetFile& entry) { return entry.Backup.Path == path; }))
                << "made by the run: " << ::testing::PrintToString(path);
        }

        RollBack();
        // Whole trees are compared, so a backup left behind or a created file that stayed fails
        // here just as wrong bytes do.
        EXPECT_EQ(Files(), before) << "rolled back";
        EXPECT_THAT(journalNames(), ::testing::IsEmpty());
        // Released only now, so that the rollback also meets the file while it is held, and before
        // the next case clears the folder.
        held_.clear();
    }
    // The table reaches every outcome and every error of a file.
    EXPECT_THAT(seen,
                ::testing::IsSupersetOf({std::pair{FileOutcome::Unchanged, 0}, std::pair{FileOutcome::Changed, 0},
                                         std::pair{FileOutcome::Created, 0}, std::pair{FileOutcome::Failed, 4112},
                                         std::pair{FileOutcome::Failed, 4116}, std::pair{FileOutcome::Failed, 4158},
                                         std::pair{FileOutcome::Failed, 4159}}));
}

}  // namespace
}  // namespace linemender::testing
