// The custom action data from writer to reader: arbitrary rows of both package tables (their
// columns in any order), with separators, the escape character and installer formatting that
// yields U+0000 in their values, go through the immediate actions' writer and come back through
// the deferred actions' reader equal to what the tables and the installer hold.
//
// What each field must read back as: a text column its text, an integer column its signed decimal
// text (null as empty text), Directory the value of the property it names, FindPattern and
// ReplacePattern their installer-formatted text. Rules arrive in ascending Order (null first, equal
// orders in row order); TestLinemendDataReader carries every set, OnLinemenderInstall a selection
// of them in row order, both the same property table and rules.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "actions/Exports.h"
#include "msidata/CustomActionData.h"
#include "support/FuzzSupport.h"

namespace {

using namespace linemender;
using standin::FieldValue;
using Row = std::vector<std::wstring>;
using Table = std::vector<Row>;

constexpr std::size_t kColumns = 6;
const wchar_t* const kSetColumns[kColumns] = {L"Key",       L"Component", L"FileName", L"ExcludedFileName",
                                              L"Directory", L"Options"};
const wchar_t* const kSetTypes[kColumns] = {L"s72", L"s72", L"S255", L"S255", L"S72", L"I4"};
const wchar_t* const kRuleColumns[kColumns] = {L"LinemendSet", L"FindPattern", L"ReplacePattern",
                                               L"Options",     L"Order",       L"FileEncoding"};
const wchar_t* const kRuleTypes[kColumns] = {L"s72", L"L0", L"S0", L"I4", L"I4", L"I2"};
const bool kSetInteger[kColumns] = {false, false, false, false, false, true};
const bool kRuleInteger[kColumns] = {false, false, false, true, true, true};
constexpr std::size_t kDirectoryColumn = 4;
constexpr std::size_t kOrderColumn = 4;

const std::vector<std::wstring> kPropertyNames = {L"APPDIR", L"DATA", L"PORT", L"P", L"~"};
const std::vector<std::wstring> kComponents = {L"Main", L"Other", L"Gone"};

// Values a database or a property can hold: text without U+0000 (the installer's strings end at it).
std::wstring StoredText(linemender::fuzz::Input& input, std::size_t maxBytes) {
    std::wstring text = input.Text(maxBytes);
    std::erase(text, L'\0');
    return text;
}

FieldValue TakeField(linemender::fuzz::Input& input, bool integer) {
    if (input.Number<int>(0, 7) == 0) return std::monostate{};
    if (!integer) return StoredText(input, 40);
    return input.Any<std::int32_t>();
}

std::wstring Decimal(const FieldValue& value) {
    const int* number = std::get_if<int>(&value);
    // The installer's null integer is that one value.
    if (number == nullptr || *number == INT_MIN) return {};
    return std::to_wstring(*number);
}

std::wstring TextOf(const FieldValue& value) {
    const std::wstring* text = std::get_if<std::wstring>(&value);
    return text != nullptr ? *text : std::wstring();
}

// The installer's formatting of one text, asked of the installer directly.
std::wstring Formatted(MSIHANDLE session, const std::wstring& value) {
    if (value.empty()) return {};
    const MSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(record, 0, value.c_str());
    DWORD length = 0;
    wchar_t none[1] = {};
    std::wstring text;
    if (MsiFormatRecordW(session, record, none, &length) == ERROR_MORE_DATA) {
        text.assign(length + 1, L'\0');
        DWORD capacity = length + 1;
        MsiFormatRecordW(session, record, text.data(), &capacity);
        text.resize(length);
    }
    MsiCloseHandle(record);
    return text;
}

// A column order of the input's choosing: the writer looks columns up by name.
std::vector<std::size_t> Permutation(linemender::fuzz::Input& input) {
    std::vector<std::size_t> order(kColumns);
    for (std::size_t i = 0; i < kColumns; ++i) order[i] = i;
    for (std::size_t i = kColumns - 1; i > 0; --i) std::swap(order[i], order[input.Number<std::size_t>(0, i)]);
    return order;
}

void AddTable(MSIHANDLE session, const wchar_t* name, const wchar_t* const* columns, const wchar_t* const* types,
              const std::vector<std::size_t>& order) {
    std::vector<standin::ColumnSpec> declared;
    for (std::size_t position : order) declared.push_back({columns[position], types[position]});
    standin::AddTable(session, name, declared);
}

void AddRow(MSIHANDLE session, const wchar_t* table, const std::vector<FieldValue>& fields,
            const std::vector<std::size_t>& order) {
    std::vector<FieldValue> values;
    for (std::size_t position : order) values.push_back(fields[position]);
    standin::AddRow(session, table, values);
}

struct Package {
    std::vector<std::vector<FieldValue>> sets;
    std::vector<std::vector<FieldValue>> rules;
    Table properties;
};

Package MakePackage(linemender::fuzz::Input& input, MSIHANDLE session) {
    Package package;
    for (const wchar_t* name : {CarriedProperty::ProductCode, CarriedProperty::RollbackDisabled,
                                CarriedProperty::TestFileName, CarriedProperty::TestDirectory}) {
        const std::wstring value = input.Flag() ? StoredText(input, 24) : std::wstring();
        standin::SetProperty(session, name, value);
        package.properties.push_back({name, value});
    }
    for (std::size_t count = input.Number<std::size_t>(0, 4); count > 0; --count) {
        standin::SetProperty(session, input.Word(kPropertyNames, 8), StoredText(input, 24));
    }
    for (const std::wstring& component : kComponents) {
        const auto installed = static_cast<INSTALLSTATE>(input.Number<int>(-1, 3));
        const auto action = static_cast<INSTALLSTATE>(input.Number<int>(-1, 3));
        standin::SetComponentState(session, component, installed, action);
    }

    const std::vector<std::size_t> setOrder = Permutation(input);
    const std::vector<std::size_t> ruleOrder = Permutation(input);
    AddTable(session, L"QZ_LinemendSet", kSetColumns, kSetTypes, setOrder);
    AddTable(session, L"QZ_Linemend", kRuleColumns, kRuleTypes, ruleOrder);
    for (std::size_t count = input.Number<std::size_t>(0, 4); count > 0; --count) {
        std::vector<FieldValue> fields;
        for (std::size_t c = 0; c < kColumns; ++c) fields.push_back(TakeField(input, kSetInteger[c]));
        // Components and directory keys mostly name what the session knows.
        if (input.Flag()) fields[1] = input.Word(kComponents);
        if (input.Flag()) fields[kDirectoryColumn] = input.Word(kPropertyNames);
        if (input.Flag()) fields[5] = input.Number<int>(0, 31);
        AddRow(session, L"QZ_LinemendSet", fields, setOrder);
        package.sets.push_back(fields);
    }
    for (std::size_t count = input.Number<std::size_t>(0, 5); count > 0; --count) {
        std::vector<FieldValue> fields;
        for (std::size_t c = 0; c < kColumns; ++c) fields.push_back(TakeField(input, kRuleInteger[c]));
        if (input.Flag()) fields[kOrderColumn] = input.Number<int>(-2, 3);
        AddRow(session, L"QZ_Linemend", fields, ruleOrder);
        package.rules.push_back(fields);
    }
    return package;
}

Table ExpectedSets(MSIHANDLE session, const Package& package) {
    Table rows;
    for (const std::vector<FieldValue>& fields : package.sets) {
        Row row;
        for (std::size_t c = 0; c < kColumns; ++c) {
            std::wstring value = kSetInteger[c] ? Decimal(fields[c]) : TextOf(fields[c]);
            if (c == kDirectoryColumn && !value.empty()) value = standin::GetProperty(session, value);
            row.push_back(value);
        }
        rows.push_back(row);
    }
    return rows;
}

Table ExpectedRules(MSIHANDLE session, const Package& package) {
    std::vector<std::vector<FieldValue>> sorted = package.rules;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        const int* x = std::get_if<int>(&a[kOrderColumn]);
        const int* y = std::get_if<int>(&b[kOrderColumn]);
        const bool nullX = x == nullptr || *x == INT_MIN;
        const bool nullY = y == nullptr || *y == INT_MIN;
        if (nullX || nullY) return nullX && !nullY;
        return *x < *y;
    });
    Table rows;
    for (const std::vector<FieldValue>& fields : sorted) {
        Row row;
        for (std::size_t c = 0; c < kColumns; ++c) {
            std::wstring value = kRuleInteger[c] ? Decimal(fields[c]) : TextOf(fields[c]);
            if (c == 1 || c == 2) value = Formatted(session, value);
            row.push_back(value);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string ShownTable(const Table& table) {
    std::string shown;
    for (const Row& row : table) {
        shown += "  [";
        for (const std::wstring& field : row) shown += " " + linemender::fuzz::Shown(field);
        shown += " ]\n";
    }
    return shown;
}

void ExpectTable(const CustomActionDataReader& reader, std::size_t index, const Table& expected,
                 const std::string& where, const std::wstring& raw) {
    const Table& got = reader.Table(index);
    if (got == expected) return;
    linemender::fuzz::Finding("the rows come back through the reader as the writer was given them",
                              where + ", table " + std::to_string(index) + ":\n got\n" + ShownTable(got) +
                                  " expected\n" + ShownTable(expected) + " data " + linemender::fuzz::Shown(raw));
}

// The text the format gives values that need no escape.
std::wstring PlainText(const Table& properties, const Table& sets, const Table& rules) {
    std::wstring text;
    const Table* tables[] = {&properties, &sets, &rules};
    for (std::size_t t = 0; t < 3; ++t) {
        if (t != 0) text.push_back(L'\x0003');
        for (std::size_t r = 0; r < tables[t]->size(); ++r) {
            if (r != 0) text.push_back(L'\x0002');
            for (std::size_t f = 0; f < (*tables[t])[r].size(); ++f) {
                if (f != 0) text.push_back(L'\x0001');
                text += (*tables[t])[r][f];
            }
        }
    }
    return text;
}

bool NeedsEscape(const Table& table) {
    for (const Row& row : table) {
        for (const std::wstring& field : row) {
            for (const wchar_t c : field) {
                if (c <= L'\x0004') return true;
            }
        }
    }
    return false;
}

bool IsSubsequence(const Table& part, const Table& whole) {
    std::size_t next = 0;
    for (const Row& row : part) {
        while (next < whole.size() && whole[next] != row) ++next;
        if (next == whole.size()) return false;
        ++next;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    linemender::fuzz::Scratch::Instance().Reset();
    linemender::fuzz::Input input(data, size);
    const MSIHANDLE session = standin::CreateSession();
    const Package package = MakePackage(input, session);
    const Table sets = ExpectedSets(session, package);
    const Table rules = ExpectedRules(session, package);

    // Every row, into this session's CustomActionData.
    TestLinemendDataReader(session);
    CustomActionDataReader all(session);
    all.Parse();
    ExpectTable(all, 0, package.properties, "TestLinemendDataReader", all.Raw());
    ExpectTable(all, 1, sets, "TestLinemendDataReader", all.Raw());
    ExpectTable(all, 2, rules, "TestLinemendDataReader", all.Raw());
    ExpectTable(all, 3, {}, "TestLinemendDataReader", all.Raw());
    if (!NeedsEscape(package.properties) && !NeedsEscape(sets) && !NeedsEscape(rules) &&
        all.Raw() != PlainText(package.properties, sets, rules)) {
        linemender::fuzz::Finding("values without U+0000 to U+0004 are written as they are",
                                  linemender::fuzz::Shown(all.Raw()));
    }

    // The selected sets, scheduled with the three deferred actions.
    linemender::fuzz::Expect(OnLinemenderInstall(session) == ERROR_SUCCESS, "the immediate action succeeds");
    const std::wstring config = linemender::fuzz::ScheduledData(session, L"QZ_LinemenderConfig");
    linemender::fuzz::Expect(config == linemender::fuzz::ScheduledData(session, L"QZ_LinemenderRollback") &&
                                 config == linemender::fuzz::ScheduledData(session, L"QZ_LinemenderCommit"),
                             "the three deferred actions get the same data");
    const MSIHANDLE deferred = linemender::fuzz::DeferredSession(config);
    CustomActionDataReader selected(deferred);
    selected.Parse();
    ExpectTable(selected, 0, package.properties, "OnLinemenderInstall", config);
    ExpectTable(selected, 2, rules, "OnLinemenderInstall", config);
    if (!IsSubsequence(selected.Table(1), sets)) {
        linemender::fuzz::Finding("the immediate action carries a selection of the sets, in row order",
                                  "got\n" + ShownTable(selected.Table(1)) + "of\n" + ShownTable(sets));
    }
    return 0;
}
