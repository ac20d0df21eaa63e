// The Error table's templates, as the library shows them: arbitrary templates, arguments and
// properties go through FormatErrorText and ReportError (immediate: a message box; deferred: an
// error message the installer formats from its Error table), with the installer's own
// MsiFormatRecordW, asked directly with one large buffer, as the oracle.
//
// Properties: FormatErrorText gives the installer's formatting of the number's template with the
// arguments in fields 2 and on (field 1 null), and nothing where the table has no text for the
// number; with a formatting or table call made to fail, it gives nothing or that same text, never
// another. ReportError shows that text in a box when immediate (a ready message as it is, no box
// without a template), and when deferred sends the number and arguments, so that the installer's
// line is the one it logs for an error of field 0 null, the number in field 1 and the arguments
// after it, which is its formatting of the template with the number in field 1 wherever the
// template cannot reach field 0 (a ready message: a warning whose line is the message). A box's text is a string that ends at U+0000.
//
// The input is lines of tab-separated fields (an empty or missing field is null):
//   error NUMBER MESSAGE        an Error row (a number already in the table is left out: it is
//                               the table's key)
//   property NAME VALUE         an installer property
//   report NUMBER ARGUMENT...   an error to format and report; number 0 reports the first
//                               argument as a ready message
//   fault FUNCTION NTH          a call that fails during the next report's FormatErrorText
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/winapi.h"
#include "session/ErrorReport.h"
#include "session/Exception.h"
#include "support/FuzzSupport.h"

namespace {

using namespace linemender;

constexpr std::size_t kMostArguments = 24;
constexpr DWORD kOracleCapacity = 1 << 16;

// What a record field holds: null or a text.
using Field = std::optional<std::wstring>;

struct Report {
    std::int32_t number = 0;
    std::vector<std::wstring> arguments;
    std::vector<standin::Fault> faults;
};

struct Package {
    std::map<std::int32_t, std::wstring> templates;  // by number; empty text for a null Message
    std::vector<std::pair<std::wstring, std::wstring>> properties;
    std::vector<Report> reports;
};

std::wstring Stored(std::wstring text) {
    std::erase(text, L'\0');
    return text;
}

std::int32_t NumberOf(const fuzz::Lines::Line& line) {
    return std::clamp(line.Number(0).value_or(0), 0, 32767);
}

Package Read(const fuzz::Lines& lines) {
    Package package;
    std::vector<standin::Fault> faults;
    for (const fuzz::Lines::Line& line : lines.All()) {
        if (line.kind == "error") {
            package.templates.emplace(NumberOf(line), Stored(line.Text(1)));
        } else if (line.kind == "property" && !Stored(line.Text(0)).empty()) {
            package.properties.emplace_back(Stored(line.Text(0)), Stored(line.Text(1)));
        } else if (line.kind == "fault") {
            faults.push_back({.function = line.Bytes(0), .nth = std::max(1, line.Number(1).value_or(1))});
        } else if (line.kind == "report") {
            Report report{NumberOf(line), {}, std::move(faults)};
            faults.clear();
            for (std::size_t i = 1; i < line.fields.size() && report.arguments.size() < kMostArguments; ++i) {
                report.arguments.push_back(Stored(line.Text(i)));
            }
            package.reports.push_back(std::move(report));
        }
    }
    return package;
}

MSIHANDLE MakeSession(const Package& package) {
    const MSIHANDLE session = standin::CreateSession();
    for (const auto& [name, value] : package.properties) standin::SetProperty(session, name, value);
    standin::AddTable(session, L"Error", {{L"Error", L"i2"}, {L"Message", L"L0"}});
    for (const auto& [number, text] : package.templates) {
        standin::AddRow(session, L"Error", {number, text.empty() ? standin::FieldValue() : standin::FieldValue(text)});
    }
    return session;
}

// The installer's formatting of the template with those fields (1 and on), asked in one call.
std::wstring InstallerFormats(MSIHANDLE session, const std::wstring& text, const std::vector<Field>& fields) {
    const MSIHANDLE record = MsiCreateRecord(static_cast<UINT>(fields.size()));
    MsiRecordSetStringW(record, 0, text.c_str());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i]) MsiRecordSetStringW(record, static_cast<UINT>(i + 1), fields[i]->c_str());
    }
    std::wstring buffer(kOracleCapacity, L'\0');
    DWORD length = kOracleCapacity;
    const UINT result = MsiFormatRecordW(session, record, buffer.data(), &length);
    MsiCloseHandle(record);
    if (result != ERROR_SUCCESS) fuzz::Finding("the oracle's formatting fits its buffer", fuzz::Shown(text));
    buffer.resize(length);
    return buffer;
}

// The arguments in fields 2 and on, after the given field 1.
std::vector<Field> Fields(Field first, const std::vector<std::wstring>& arguments) {
    std::vector<Field> fields{std::move(first)};
    fields.insert(fields.end(), arguments.begin(), arguments.end());
    return fields;
}

std::string Described(const Package& package, const Report& report) {
    const auto found = package.templates.find(report.number);
    std::string shown = "number " + std::to_string(report.number) + " template " +
                        (found == package.templates.end() ? std::string("(none)") : fuzz::Shown(found->second)) +
                        "\narguments";
    for (const std::wstring& argument : report.arguments) shown += " " + fuzz::Shown(argument);
    return shown;
}

std::optional<std::wstring> Expected(MSIHANDLE session, const Package& package, const Report& report) {
    const auto found = package.templates.find(report.number);
    if (found == package.templates.end() || found->second.empty()) return std::nullopt;
    return InstallerFormats(session, found->second, Fields(std::nullopt, report.arguments));
}

void ExpectFormatted(MSIHANDLE session, const Package& package, const Report& report) {
    const std::optional<std::wstring> expected = Expected(session, package, report);
    for (const standin::Fault& fault : report.faults) standin::InjectFault(fault);
    const std::optional<std::wstring> got = FormatErrorText(session, report.number, report.arguments);
    standin::ClearFaults();
    const bool holds = got == expected || (!report.faults.empty() && !got);
    if (!holds) {
        fuzz::Finding("the error text is the installer's formatting of the template",
                      "got " + (got ? fuzz::Shown(*got) : std::string("nothing")) + ", installer " +
                          (expected ? fuzz::Shown(*expected) : std::string("nothing")) + "\n" +
                          Described(package, report));
    }
}

Exception Raised(const Report& report) {
    if (report.number == 0) {
        return Exception(L"fuzz", 1, report.arguments.empty() ? std::wstring() : report.arguments.front());
    }
    Exception error(L"fuzz", 1, report.number);
    error.Arguments = report.arguments;
    return error;
}

void ExpectBox(MSIHANDLE session, const Package& package, const Report& report) {
    const std::size_t before = standin::MessageBoxes().size();
    ReportError(Raised(report), session);
    const std::vector<standin::CapturedBox> boxes = standin::MessageBoxes();
    std::optional<std::wstring> expected = Expected(session, package, report);
    if (report.number == 0) expected = Raised(report).Message;
    // A box takes its text as a string that ends at U+0000, which [~] formats to.
    if (expected) expected = expected->substr(0, expected->find(L'\0'));
    const bool shown = boxes.size() == before + 1;
    if (shown != expected.has_value() || boxes.size() > before + 1 || (shown && boxes.back().text != *expected)) {
        fuzz::Finding("an immediate error shows the installer's text in one box, or no box without a template",
                      "box " + (shown ? fuzz::Shown(boxes.back().text) : std::string("none")) + ", installer " +
                          (expected ? fuzz::Shown(*expected) : std::string("nothing")) + "\n" +
                          Described(package, report));
    }
}

// The line the installer logs for an error sent as the library should send it: field 0 null, the
// number in field 1, the arguments after it.
std::wstring InstallerLogs(MSIHANDLE package, const Report& report) {
    const MSIHANDLE deferred = standin::StartDeferredAction(package, {L"QZ_LinemenderConfig", L""});
    const MSIHANDLE record = MsiCreateRecord(static_cast<UINT>(report.arguments.size() + 1));
    MsiRecordSetInteger(record, 1, report.number);
    for (std::size_t i = 0; i < report.arguments.size(); ++i) {
        MsiRecordSetStringW(record, static_cast<UINT>(i + 2), report.arguments[i].c_str());
    }
    MsiProcessMessage(deferred, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_ICONERROR), record);
    MsiCloseHandle(record);
    const std::vector<standin::CapturedMessage> messages = standin::Messages(deferred);
    return messages.empty() ? std::wstring() : messages.back().text;
}

// Whether formatting may reach field 0, which the installer's message leaves null but which holds
// the template when MsiFormatRecordW formats it.
bool MayReachFieldZero(const std::wstring& text) {
    return text.find(L"[0") != std::wstring::npos || text.find(L"[[") != std::wstring::npos;
}

void ExpectMessage(MSIHANDLE package, const Package& tables, const Report& report) {
    const MSIHANDLE deferred = standin::StartDeferredAction(package, {L"QZ_LinemenderConfig", L""});
    ReportError(Raised(report), deferred);
    const std::vector<standin::CapturedMessage> messages = standin::Messages(deferred);
    std::wstring expected;
    if (report.number == 0) {
        expected = InstallerFormats(deferred, L"[1]", {Raised(report).Message, std::nullopt});
    } else {
        const auto found = tables.templates.find(report.number);
        const std::wstring text = found == tables.templates.end() ? std::wstring() : found->second;
        expected = InstallerLogs(package, report);
        const std::wstring formatted =
            InstallerFormats(deferred, text, Fields(std::to_wstring(report.number), report.arguments));
        if (!MayReachFieldZero(text) && formatted != expected) {
            fuzz::Finding("the installer logs an error as MsiFormatRecordW formats its template",
                          "logged " + fuzz::Shown(expected) + ", formatted " + fuzz::Shown(formatted) + "\n" +
                              Described(tables, report));
        }
    }
    if (messages.size() != 1 || messages[0].text != expected) {
        fuzz::Finding("a deferred error's line is the installer's formatting of its template with the number",
                      "line " + (messages.empty() ? std::string("none") : fuzz::Shown(messages[0].text)) +
                          ", installer " + fuzz::Shown(expected) + "\n" + Described(tables, report));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch::Instance().Reset();
    const Package package = Read(fuzz::Lines(data, size));
    const MSIHANDLE session = MakeSession(package);
    for (const Report& report : package.reports) {
        if (report.number != 0) ExpectFormatted(session, package, report);
        ExpectBox(session, package, report);
        ExpectMessage(session, package, report);
    }
    return 0;
}
