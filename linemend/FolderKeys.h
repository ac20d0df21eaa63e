// Which `--dir` keys a package can use: a key it does not know would give no set a folder, and
// the check would pass having run nothing.
#pragma once

#include <string>
#include <vector>

#include "Package.h"

namespace linemender::check {

// The sets' Directory values first, in row order, then the Directory table's other keys; each once.
std::vector<std::wstring> KnownFolderKeys(const PackageFacts& facts);

// The one-line reason a --dir key is refused, naming the known keys, with a hint when one of them
// differs from it only in case; empty when the key is known (keys are case-sensitive).
std::wstring UnknownFolderKeyReason(const std::wstring& key, const std::vector<std::wstring>& known);

}  // namespace linemender::check
