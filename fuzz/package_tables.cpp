// Whole installations that roll back: arbitrary rows of both package tables go through
// OnLinemenderInstall, OnLinemenderConfig and OnLinemenderRollback, each on a session of its own,
// over a small folder of files in several encodings.
//
// Properties: the immediate action and the rollback answer 0, the configuration 0 or 1603; after
// the rollback every file holds its original bytes, no file the run made is left (backups, created
// files) and the product's journal is gone. With file or registry calls made to fail during the
// configuration, the rollback (which runs without faults) still gives every file its bytes back.
//
// The input is lines of tab-separated fields (an empty or missing field is null):
//   set   Key Component FileName ExcludedFileName Directory Options     a QZ_LinemendSet row
//   rule  LinemendSet FindPattern ReplacePattern Options Order FileEncoding   a QZ_Linemend row
//   property NAME VALUE      an installer property (RollbackDisabled is left alone: with it no
//                            rollback is possible)
//   file PATH BYTES          one more file; readonly PATH sets the read-only attribute
//   fault FUNCTION NTH EVERY a stand-in call that fails during the configuration
//   log                      the debug atom
// Components Main (being installed), Other (present, no action) and Gone (being removed); the
// properties APPDIR C:\App\, SUBDIR C:\App\sub\, OTHER C:\Other\, REL App\, ROOT C:\ and
// PORT 8080.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "actions/Exports.h"
#include "platform/winapi.h"
#include "support/FuzzSupport.h"

namespace {

using namespace linemender;
using standin::FieldValue;

constexpr wchar_t kProduct[] = L"{0D15EA5E-1234-4321-ABCD-0123456789AB}";
constexpr wchar_t kJournal[] =
    L"Software\\Norvane\\Setwright\\Linemender Config\\{0D15EA5E-1234-4321-ABCD-0123456789AB}";

std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

void MakeFolder() {
    const fuzz::Scratch& scratch = fuzz::Scratch::Instance();
    scratch.Write(L"C:\\App\\a.ini", "name=x\r\nhost=old\r\nport=80\r\ncaf\xE9\r\n");
    scratch.Write(L"C:\\App\\b.ini", "\xEF\xBB\xBFhost=old\nport=80\n\xC3\xA9\xE2\x82\xAC\n");
    scratch.Write(L"C:\\App\\sub\\c.ini", Utf16Le(u"port=80\r\nhost=old\r\n\u4E2D"));
    scratch.Write(L"C:\\App\\sub\\d.cfg", "mode=test\n\xE2\x9C\x93\n");
    scratch.Write(L"C:\\App\\ro.ini", "port=80\r\n");
    scratch.Write(L"C:\\Other\\o.ini", "port=80");
    SetFileAttributesW(L"C:\\App\\ro.ini", FILE_ATTRIBUTE_READONLY);
}

MSIHANDLE MakeSession() {
    const MSIHANDLE session = standin::CreateSession();
    standin::SetProperty(session, L"ProductCode", kProduct);
    standin::SetProperty(session, L"APPDIR", L"C:\\App\\");
    standin::SetProperty(session, L"SUBDIR", L"C:\\App\\sub\\");
    standin::SetProperty(session, L"OTHER", L"C:\\Other\\");
    standin::SetProperty(session, L"REL", L"App\\");
    standin::SetProperty(session, L"ROOT", L"C:\\");
    standin::SetProperty(session, L"PORT", L"8080");
    standin::SetComponentState(session, L"Main", INSTALLSTATE_ABSENT, INSTALLSTATE_LOCAL);
    standin::SetComponentState(session, L"Other", INSTALLSTATE_LOCAL, INSTALLSTATE_UNKNOWN);
    standin::SetComponentState(session, L"Gone", INSTALLSTATE_LOCAL, INSTALLSTATE_ABSENT);
    fuzz::AddUpdateTables(session);
    return session;
}

struct Run {
    MSIHANDLE immediate = 0;
    std::vector<standin::Fault> faults;
};

// Everything the lines ask for but the faults, which wait for the configuration.
Run Prepare(const fuzz::Lines& lines) {
    const fuzz::Scratch& scratch = fuzz::Scratch::Instance();
    MakeFolder();
    Run run;
    run.immediate = MakeSession();
    for (const fuzz::Lines::Line& line : lines.All()) {
        if (line.kind == "set" || line.kind == "rule") {
            const bool set = line.kind == "set";
            std::vector<FieldValue> row;
            for (std::size_t c = 0; c < 6; ++c) row.push_back(line.Field(c, set ? c == 5 : c >= 3));
            standin::AddRow(run.immediate, set ? L"QZ_LinemendSet" : L"QZ_Linemend", row);
        } else if (line.kind == "property") {
            const std::wstring name = line.Text(0);
            if (!name.empty() && name != L"RollbackDisabled" && name != L"ProductCode" &&
                name.find(L'\0') == std::wstring::npos) {
                std::wstring value = line.Text(1);
                std::erase(value, L'\0');
                standin::SetProperty(run.immediate, name, value);
            }
        } else if (line.kind == "file") {
            scratch.TryWrite(line.Text(0), line.Bytes(1));
        } else if (line.kind == "readonly") {
            SetFileAttributesW(line.Text(0).c_str(), FILE_ATTRIBUTE_READONLY);
        } else if (line.kind == "fault") {
            standin::Fault fault;
            fault.function = line.Bytes(0);
            fault.nth = std::max(1, line.Number(1).value_or(1));
            fault.every = line.Bytes(2) == "1";
            run.faults.push_back(fault);
        } else if (line.kind == "log") {
            fuzz::EnableDebugLog();
        }
    }
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch& scratch = fuzz::Scratch::Instance();
    scratch.Reset();
    const Run run = Prepare(fuzz::Lines(data, size));
    const fuzz::Scratch::Tree original = scratch.Files();

    fuzz::Expect(OnLinemenderInstall(run.immediate) == ERROR_SUCCESS, "the immediate action answers 0");
    const std::wstring config = fuzz::ScheduledData(run.immediate, L"QZ_LinemenderConfig");
    const std::wstring rollback = fuzz::ScheduledData(run.immediate, L"QZ_LinemenderRollback");

    for (const standin::Fault& fault : run.faults) standin::InjectFault(fault);
    const UINT configured = OnLinemenderConfig(fuzz::DeferredSession(config));
    standin::ClearFaults();
    fuzz::Expect(configured == ERROR_SUCCESS || configured == ERROR_INSTALL_FAILURE,
                 "the configuration answers 0 or 1603");
    fuzz::Expect(OnLinemenderRollback(fuzz::DeferredSession(rollback)) == ERROR_SUCCESS, "the rollback answers 0");

    const fuzz::Scratch::Tree after = scratch.Files();
    for (const auto& [name, bytes] : original) {
        const auto now = after.find(name);
        if (now == after.end() || now->second != bytes) {
            fuzz::Finding("after rollback every file holds its original bytes",
                          name + (now == after.end() ? " is gone" : " holds " + fuzz::Shown(now->second)) + ", was " +
                              fuzz::Shown(bytes) + "\ndata " + fuzz::Shown(config));
        }
    }
    if (run.faults.empty()) {
        for (const auto& [name, bytes] : after) {
            if (original.count(name) == 0) {
                fuzz::Finding("after rollback no file the run made is left", name + "\ndata " + fuzz::Shown(config));
            }
        }
    }
    fuzz::Expect(!standin::RegistryKeyExists(kJournal), "after rollback the product's journal is gone");
    return 0;
}
