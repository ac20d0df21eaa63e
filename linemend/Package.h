// The package under check, opened read-only through the installer's database functions, and a
// session on it that installs nothing (it ignores the machine's state), so that patterns are
// formatted by the installer itself. Also what the check needs to know of the package's tables.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/UniqueHandle.h"
#include "platform/winapi.h"
#include "session/MsiTableReader.h"

namespace linemender::check {

// A table as the package holds it: whether it is there, its columns, its rows.
struct TableContent {
    bool Present = false;
    std::vector<std::wstring> Columns;
    std::vector<wchar_t> Kinds;  // the reader's type letters: 's', 'l', 'g', 'i', 'v', ...
    std::vector<TableRow> Rows;
};

struct CustomActionRow {
    std::optional<std::int32_t> Type;
    std::wstring Source;
    std::wstring Target;
};

struct PackageFacts {
    TableContent Sets;   // QZ_LinemendSet, in row order
    TableContent Rules;  // QZ_Linemend, ordered by Order as the immediate action reads it
    bool HasCustomActionTable = false;
    bool HasSequenceTable = false;
    bool HasErrorTable = false;
    std::set<std::wstring> Components;
    std::set<std::wstring> Directories;
    std::set<std::wstring> Binaries;
    std::map<std::wstring, std::wstring> Properties;  // the Property table
    std::set<std::wstring> SetDuringInstallation;     // by custom actions, searches and dialogs
    std::map<std::wstring, CustomActionRow> CustomActions;
    std::map<std::wstring, std::optional<std::int32_t>> ExecuteSequence;
    std::set<std::int32_t> ErrorNumbers;
    std::vector<std::wstring> HiddenProperties;  // MsiHiddenProperties, as the library's list reader reads it
};

class Package {
public:
    Package() = default;
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Opens the database read-only and a session on that same database; false with the
    // installer's result in error when either fails.
    bool Open(const std::wstring& path, UINT& error);

    MSIHANDLE Database() const { return database_.Get(); }
    MSIHANDLE Session() const { return session_.Get(); }

    PackageFacts ReadFacts() const;

private:
    MsiHandle database_;
    MsiHandle session_;
};

// A table read in full through the table reader.
TableContent ReadTableContent(MSIHANDLE database, const std::wstring& name,
                              const std::vector<std::wstring>& orderBy = {});

}  // namespace linemender::check
