// Test helpers (also for the fuzz targets): a text file read and written through the codec as the
// file update driver does it. The driver reads through the open its checks made, whose facts tell
// the size, and prepares new text before the file is touched, then writes it through an open.
#pragma once

#include <cstdint>
#include <string>

#include "model/UpdateModel.h"
#include "platform/FileSystem.h"

namespace linemender::testing {

// A plain open of the file, links followed, exclusive unless share says otherwise.
FileHandle OpenFile(const std::wstring& path, DWORD access, DWORD disposition, DWORD share = 0);

// ReadTextFrom through an exclusive open of file.Path and the size its facts tell. False, with the
// encoding undetermined, when the file cannot be opened or its facts cannot be read.
bool ReadFileText(TargetFile& file, std::wstring& text, std::string* onePiece = nullptr);

// PrepareText, then WritePreparedTextTo through an open that replaces file.Path's content (made
// when missing). A text that does not prepare leaves the file unopened.
bool WriteFileText(const TargetFile& file, const std::wstring& text, std::uint64_t* written = nullptr);

}  // namespace linemender::testing
