// Which update set rows apply to the installation now running.
#pragma once

#include <functional>
#include <string>

#include "platform/winapi.h"
#include "session/MsiTableReader.h"

namespace linemender {

// Asked about every fetched row before it is written; false leaves the row out.
using RowFilter = std::function<bool(const std::wstring& table, MSIHANDLE session, const TableRow& row)>;

bool SelectByComponentState(const std::wstring& table, MSIHANDLE session, const TableRow& row);

// As SelectByComponentState, asking the installer for each component's states once: they do not
// change while the immediate action reads the tables, and each ask is a round trip to the
// installer's process. Each filter made keeps its own answers.
RowFilter SelectByComponentStateAskingOnce();

}  // namespace linemender
