// `linemend check`: the package's tables checked, and with sample folders the configuration run
// previewed in memory.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Report.h"

namespace linemender::check {

struct CheckRequest {
    std::wstring Package;
    std::vector<std::pair<std::wstring, std::wstring>> Folders;     // --dir KEY=FOLDER, in order given
    std::vector<std::pair<std::wstring, std::wstring>> Properties;  // --prop NAME=VALUE, in order given
    std::vector<std::wstring> Hidden;  // --hidden NAME: properties whose values are never printed
    bool Uninstall = false;
    bool Diff = false;
};

// Reads the package and the sample folders only; writes nothing anywhere.
Report RunCheck(const CheckRequest& request);

}  // namespace linemender::check
