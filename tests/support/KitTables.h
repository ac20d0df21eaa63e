// The kit's two tables as a package on the stand-in declares them: for the tests, the fuzz targets
// and the benchmarks alike.
#pragma once

#include "standin/control.h"

namespace linemender::testing {

inline void AddSetTable(MSIHANDLE session) {
    standin::AddTable(session, L"QZ_LinemendSet",
                      {{L"Key", L"s72"},
                       {L"Component", L"s72"},
                       {L"FileName", L"S255"},
                       {L"ExcludedFileName", L"S255"},
                       {L"Directory", L"S72"},
                       {L"Options", L"I4"}});
}

inline void AddRuleTable(MSIHANDLE session) {
    standin::AddTable(session, L"QZ_Linemend",
                      {{L"LinemendSet", L"s72"},
                       {L"FindPattern", L"L0"},
                       {L"ReplacePattern", L"S0"},
                       {L"Options", L"I4"},
                       {L"Order", L"I4"},
                       {L"FileEncoding", L"I2"}});
}

inline void AddKitTables(MSIHANDLE session) {
    AddSetTable(session);
    AddRuleTable(session);
}

}  // namespace linemender::testing
