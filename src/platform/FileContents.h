// Whole files read into memory, for the codec and for comparing a target with its backup.
#pragma once

#include <cstddef>
#include <string>

#include "platform/winapi.h"

namespace linemender {

// The file's bytes: the first headLength of them by a read of their own, then the size, then the
// rest in one read (the codec reads whole files at once: headLength 0). False when the file cannot be
// opened or read, is shorter than headLength, or is 4 GiB or more, whose size the low 32 bits
// misstate. The file is opened with the share mode given, exclusively by default.
bool ReadWholeFile(const std::wstring& path, std::string& bytes, std::size_t headLength = 0, DWORD share = 0);

}  // namespace linemender
