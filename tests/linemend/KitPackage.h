// A package as the kit builds it, described as data so that a test can change any part of it
// first, and written into a stand-in package file that `linemend check` then opens.
//
//   KitPackage package;                      // MainComp in INSTALLDIR, set Cfg, rule port=80
//   package.rules[0][2] = L"port=[NOPORT]";  // any field of any row
//   package.Save(session_, L"C:\\pkg\\app.msi");
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Check.h"
#include "standin/control.h"

namespace linemender::testing {

using Values = std::vector<standin::FieldValue>;

struct KitPackage {
    KitPackage();

    std::vector<std::wstring> components{L"MainComp"};
    std::map<std::wstring, std::wstring> componentDirectories;  // Directory_ of a component; INSTALLDIR otherwise
    std::vector<std::pair<std::wstring, std::wstring>> files;   // File table: FileName as written, Component_
    std::vector<std::wstring> directories{L"TARGETDIR", L"INSTALLDIR"};
    std::vector<std::pair<std::wstring, std::wstring>> properties;
    std::vector<Values> customActions;  // Action, Type, Source, Target
    std::vector<std::pair<std::wstring, int>> sequence;
    std::vector<int> errors{4112, 4116, 4158, 4159};
    bool hasSetTable = true;
    bool hasRuleTable = true;
    std::vector<standin::ColumnSpec> setColumns;
    std::vector<standin::ColumnSpec> ruleColumns;
    std::vector<Values> sets;   // Key, Component, FileName, ExcludedFileName, Directory, Options
    std::vector<Values> rules;  // LinemendSet, FindPattern, ReplacePattern, Options, Order, FileEncoding

    void SetProperty(const std::wstring& name, const std::wstring& value);
    void SetActionType(const std::wstring& action, int type);
    // Writes every table into the session's database and saves it as a package at that path.
    void Save(MSIHANDLE session, const std::wstring& path) const;
};

// The kit's texts of the four Error rows.
std::wstring KitErrorText(int number);

// One row of each update table.
Values KitSetRow(const std::wstring& key, const std::wstring& directory, int options,
                 const std::wstring& fileName = L"*.ini");
Values KitRuleRow(const std::wstring& set, const std::wstring& find, const std::wstring& replace, int options,
                  int order, standin::FieldValue encoding = {});

}  // namespace linemender::testing
