// The frame every export runs in, so that each export reads as its own steps: the logger attached
// under the action's name, file-system redirection switched off where the action works on the
// machine's files, and whatever escapes the steps handled as the file update driver handles its own
// failures, never reaching the installer's process.
#pragma once

#include <cstdint>

#include "msidata/ActionNames.h"
#include "platform/winapi.h"

namespace linemender {

struct EntryFrame {
    const wchar_t* ActionName;  // the logger is attached under it; null leaves the logger as it is
    bool RedirectionOff;        // the steps work on files at the paths the package names
    std::uint32_t FailureId;    // logged where the driver logs a source line; frozen
    UINT FailureResult;         // answered when a failure escapes the steps
};

// The five exports, in the order of the export list. The data reader attaches nothing: its lines
// go through whichever action attached before it. Rollback and commit succeed whatever happened.
namespace EntryFrames {
inline constexpr EntryFrame Install{ActionName::Install, false, 1, ERROR_INSTALL_FAILURE};
inline constexpr EntryFrame DataReader{nullptr, false, 2, ERROR_INSTALL_FAILURE};
inline constexpr EntryFrame Config{ActionName::Config, true, 3, ERROR_INSTALL_FAILURE};
inline constexpr EntryFrame Rollback{ActionName::Rollback, true, 4, ERROR_SUCCESS};
inline constexpr EntryFrame Commit{ActionName::Commit, true, 5, ERROR_SUCCESS};
}  // namespace EntryFrames

using EntrySteps = UINT (*)(MSIHANDLE session);

// Runs the steps in the frame and answers their result, or the frame's failure result when
// anything escapes them. Never raises.
UINT RunEntryPoint(MSIHANDLE session, const EntryFrame& frame, EntrySteps steps) noexcept;

}  // namespace linemender
