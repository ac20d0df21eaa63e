// Which `--dir` keys a package can use: a key it does not know would give no set a folder, and
// the check would pass having run nothing.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Package.h"

namespace linemender::check {

// The sets' Directory values first, in row order, then the Directory table's other keys; each once.
std::vector<std::wstring> KnownFolderKeys(const PackageFacts& facts);

// The one-line reason a --dir key is refused, naming the known keys, with a hint when one of them
// differs from it only in case; empty when the key is known (keys are case-sensitive).
std::wstring UnknownFolderKeyReason(const std::wstring& key, const std::vector<std::wstring>& known);

using FolderList = std::vector<std::pair<std::wstring, std::wstring>>;  // KEY=FOLDER, as --dir gives them

// The folders given, then each of the package's own folders whose key none of them names: a
// sample folder given for a key wins over the package's.
FolderList WithPackageFolders(const FolderList& given, const std::map<std::wstring, std::wstring>& package);

}  // namespace linemender::check
