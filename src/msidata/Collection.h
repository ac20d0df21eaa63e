// The collection: the update sets and rules the custom action data describes, built row by row
// for the configuration run (TxtManager::CollectData) and counted for the immediate action.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "model/UpdateModel.h"
#include "msidata/CustomActionData.h"

namespace linemender {

// The row's values joined, as a debug line; composed only when logging is on.
void LogCollectedRow(const CustomActionDataReader::Row& row);

// The set of a QZ_LinemendSet row; the test properties, when set, replace its folder and file name.
UpdateSet MakeSet(const CustomActionDataReader::Row& row, const std::wstring& testDirectory,
                  const std::wstring& testFileName);

// The rule of a QZ_Linemend row: a content rule when any content bit is set, else a replace rule.
std::unique_ptr<UpdateRule> MakeRule(const CustomActionDataReader::Row& row);

// How many update sets the configuration run builds from the data: one per distinct Key, as it
// keeps the first row of a key. Logs nothing.
std::size_t CountUpdateSets(const CustomActionDataReader& data);

}  // namespace linemender
