// Hidden properties and the installation log: arbitrary rules, sets, property values and
// MsiHiddenProperties lists go through the immediate action and then, as the installer runs the
// script of a package made as the kit makes it (the three deferred actions carry the hide-target
// bit), through the configuration and the commit or the rollback, with the debug atom off.
//
// Property: no value of a property the list hides appears in any line of the installation log,
// in any message's text or field, or in any message box, whichever rules read it, directly or
// as a set's Directory key; but a property named as a set's Directory key is the folder of the
// files that set edits, and the error or warning that reports a failed file names it, so it may
// show there (in the message and its log line) and nowhere else. To tell a leak from a coincidence at any length, each secret's value
// ends in a core of private-use characters of a range its own (S1: U+E100 to U+E1FF, ...), which
// no other text of the input may hold; an ASCII part before the core (such as a folder) is free.
// A property counts as hidden when the list names it as the installer reads the list: pieces
// between semicolons, compared exactly.
//
// The input is lines of tab-separated fields (an empty or missing field is null):
//   secret N PREFIX CORE   the property SN (N from 1 to 4): PREFIX (ASCII) then CORE's bytes,
//                          each in SN's private range (an empty core is one character)
//   hidden LIST            MsiHiddenProperties
//   property NAME VALUE    another property
//   set Key Component FileName ExcludedFileName Directory Options     a QZ_LinemendSet row
//   rule LinemendSet FindPattern ReplacePattern Options Order FileEncoding   a QZ_Linemend row
//   file NAME BYTES        a file in C:\App (its bytes ASCII)
//   rollback               the installation fails after the configuration: rollback, not commit
// Components Main (being installed) and Gone (being removed); APPDIR is C:\App\, PTR names S1.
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

constexpr int kSecrets = 4;
constexpr wchar_t kFirstPrivate = L'\xE000';
constexpr wchar_t kLastPrivate = L'\xE4FF';
constexpr int kHideTarget = 0x2000;

struct Secret {
    std::wstring name;
    std::wstring value;
    std::wstring core;  // what must never show
};

struct Package {
    std::vector<Secret> secrets;
    std::wstring hiddenList;
    std::vector<std::wstring> folderKeys;  // what sets name as their Directory
    bool rollback = false;
};

wchar_t PrivateUnit(int secret, unsigned char byte) {
    return static_cast<wchar_t>(kFirstPrivate + secret * 0x100 + byte);
}

// Text of the input that is not a secret: no private-use unit of the secrets' ranges, no U+0000.
std::wstring Plain(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return c == L'\0' || (c >= kFirstPrivate && c <= kLastPrivate); });
    return text;
}

FieldValue PlainField(const fuzz::Lines::Line& line, std::size_t index, bool integer) {
    const FieldValue value = line.Field(index, integer);
    if (const std::wstring* text = std::get_if<std::wstring>(&value)) return Plain(*text);
    return value;
}

Secret SecretOf(const fuzz::Lines::Line& line) {
    const int n = std::clamp(line.Number(0).value_or(1), 1, kSecrets);
    Secret secret{L"S" + std::to_wstring(n), {}, {}};
    for (const char c : line.Bytes(1)) {
        if (c > 0) secret.value.push_back(static_cast<wchar_t>(c));
    }
    const std::string core = line.Bytes(2);
    if (core.empty()) secret.core.push_back(PrivateUnit(n, 0));
    for (const char c : core) secret.core.push_back(PrivateUnit(n, static_cast<unsigned char>(c)));
    secret.value += secret.core;
    return secret;
}

void AddPackageTables(MSIHANDLE session) {
    fuzz::AddUpdateTables(session);
    standin::AddTable(session, L"Error", {{L"Error", L"i2"}, {L"Message", L"L0"}});
    standin::AddRow(session, L"Error", {4112, L"Could not read the file [2], so it was not updated."});
    standin::AddRow(session, L"Error", {4116, L"Could not write the updated text to the file [2]."});
    standin::AddRow(session, L"Error", {4158, L"Cannot update the file [2]: its name is not valid."});
    standin::AddRow(session, L"Error", {4159, L"A text update rule could not be applied to the file [2]."});
    standin::AddTable(session, L"CustomAction",
                      {{L"Action", L"s72"}, {L"Type", L"i2"}, {L"Source", L"S72"}, {L"Target", L"S255"}});
    const std::pair<const wchar_t*, int> actions[] = {{L"QZ_LinemenderConfig", 3073},
                                                      {L"QZ_LinemenderRollback", 3329},
                                                      {L"QZ_LinemenderCommit", 3585}};
    for (const auto& [action, type] : actions) {
        const std::wstring entry = std::wstring(L"On") + (action + 3);
        standin::AddRow(session, L"CustomAction", {action, type | kHideTarget, L"LinemenderDll", entry});
    }
}

MSIHANDLE MakeSession() {
    const MSIHANDLE session = standin::CreateSession();
    standin::SetProperty(session, L"ProductCode", L"{0D15EA5E-1234-4321-ABCD-0123456789AB}");
    standin::SetProperty(session, L"APPDIR", L"C:\\App\\");
    standin::SetProperty(session, L"PTR", L"S1");
    standin::SetComponentState(session, L"Main", INSTALLSTATE_ABSENT, INSTALLSTATE_LOCAL);
    standin::SetComponentState(session, L"Gone", INSTALLSTATE_LOCAL, INSTALLSTATE_ABSENT);
    AddPackageTables(session);
    const fuzz::Scratch& scratch = fuzz::Scratch::Instance();
    scratch.Write(L"C:\\App\\a.ini", "password=old\r\nport=80\r\n");
    scratch.Write(L"C:\\App\\b.cfg", "user=me\npass=none\n");
    return session;
}

Package Prepare(const fuzz::Lines& lines, MSIHANDLE session) {
    Package package;
    for (const fuzz::Lines::Line& line : lines.All()) {
        if (line.kind == "secret") {
            const Secret secret = SecretOf(line);
            std::erase_if(package.secrets, [&](const Secret& s) { return s.name == secret.name; });
            package.secrets.push_back(secret);
            standin::SetProperty(session, secret.name, secret.value);
        } else if (line.kind == "hidden") {
            package.hiddenList = Plain(line.Text(0));
            standin::SetProperty(session, L"MsiHiddenProperties", package.hiddenList);
        } else if (line.kind == "property" && !Plain(line.Text(0)).empty()) {
            standin::SetProperty(session, Plain(line.Text(0)), Plain(line.Text(1)));
        } else if (line.kind == "set" || line.kind == "rule") {
            const bool set = line.kind == "set";
            std::vector<FieldValue> row;
            for (std::size_t c = 0; c < 6; ++c) row.push_back(PlainField(line, c, set ? c == 5 : c >= 3));
            standin::AddRow(session, set ? L"QZ_LinemendSet" : L"QZ_Linemend", row);
            if (const std::wstring* directory = std::get_if<std::wstring>(&row[4]); set && directory != nullptr) {
                package.folderKeys.push_back(*directory);
            }
        } else if (line.kind == "file") {
            std::string bytes = line.Bytes(1);
            std::erase_if(bytes, [](char c) { return c <= 0; });
            fuzz::Scratch::Instance().TryWrite(L"C:\\App\\" + Plain(line.Text(0)), bytes);
        } else if (line.kind == "rollback") {
            package.rollback = true;
        }
    }
    return package;
}

// The installer's reading of the list: pieces between semicolons, compared exactly.
bool Hidden(const Package& package, const std::wstring& name) {
    std::size_t start = 0;
    while (start <= package.hiddenList.size()) {
        std::size_t end = package.hiddenList.find(L';', start);
        if (end == std::wstring::npos) end = package.hiddenList.size();
        if (package.hiddenList.compare(start, end - start, name) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A text the installer wrote or showed, and whether it reports a failure (an error or a warning).
struct ShownText {
    std::wstring text;
    bool failure = false;
};

bool IsFailure(INSTALLMESSAGE type) {
    const int kind = static_cast<int>(type) & static_cast<int>(0xFF000000u);
    return kind == INSTALLMESSAGE_ERROR || kind == INSTALLMESSAGE_WARNING;
}

// Every text the installer wrote or showed for the sessions: log lines (those of failure
// messages marked so), messages' texts and text fields, message boxes.
std::vector<ShownText> Shown(const std::vector<MSIHANDLE>& sessions) {
    std::vector<ShownText> texts;
    for (const MSIHANDLE session : sessions) {
        std::vector<std::wstring> failures;
        for (const standin::CapturedMessage& message : standin::Messages(session)) {
            const bool failure = IsFailure(message.type);
            if (failure) failures.push_back(message.text);
            texts.push_back({message.text, failure});
            for (const FieldValue& field : message.fields) {
                if (const std::wstring* text = std::get_if<std::wstring>(&field)) texts.push_back({*text, failure});
            }
        }
        for (const std::wstring& line : standin::InstallerLog(session)) {
            texts.push_back({line, std::find(failures.begin(), failures.end(), line) != failures.end()});
        }
    }
    for (const standin::CapturedBox& box : standin::MessageBoxes()) texts.push_back({box.text, true});
    return texts;
}

void ExpectNoHiddenValue(const Package& package, const std::vector<ShownText>& texts) {
    for (const Secret& secret : package.secrets) {
        if (!Hidden(package, secret.name)) continue;
        const bool folder =
            std::find(package.folderKeys.begin(), package.folderKeys.end(), secret.name) != package.folderKeys.end();
        for (const ShownText& shown : texts) {
            // A failure names its file, whose path holds its set's folder.
            if (shown.text.find(secret.core) == std::wstring::npos || (folder && shown.failure)) continue;
            fuzz::Finding("no hidden property's value shows in the log or a message",
                          fuzz::Shown(secret.name) + " (listed in " + fuzz::Shown(package.hiddenList) + ") shows in " +
                              fuzz::Shown(shown.text));
        }
    }
}

// The deferred actions as the installer's script runs them: the configuration, then the commit
// or, when the installation fails later, the rollback.
std::vector<MSIHANDLE> RunScript(MSIHANDLE immediate, bool rollback) {
    std::vector<MSIHANDLE> sessions;
    const std::vector<standin::ScheduledAction> scheduled = standin::ScheduledActions(immediate);
    for (const wchar_t* name : {L"QZ_LinemenderConfig", rollback ? L"QZ_LinemenderRollback" : L"QZ_LinemenderCommit"}) {
        for (const standin::ScheduledAction& action : scheduled) {
            if (action.name != name) continue;
            const MSIHANDLE deferred = standin::StartDeferredAction(immediate, action);
            sessions.push_back(deferred);
            if (action.name == L"QZ_LinemenderConfig") OnLinemenderConfig(deferred);
            if (action.name == L"QZ_LinemenderCommit") OnLinemenderCommit(deferred);
            if (action.name == L"QZ_LinemenderRollback") OnLinemenderRollback(deferred);
        }
    }
    return sessions;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch::Instance().Reset();
    const MSIHANDLE immediate = MakeSession();
    const Package package = Prepare(fuzz::Lines(data, size), immediate);

    OnLinemenderInstall(immediate);
    std::vector<MSIHANDLE> sessions = RunScript(immediate, package.rollback);
    sessions.push_back(immediate);
    ExpectNoHiddenValue(package, Shown(sessions));
    return 0;
}
