// Custom action data text for tests: rows of fields joined by the data's own separators.
#pragma once

#include <string>
#include <vector>

#include "msidata/CustomActionData.h"

namespace linemender::testing {

using Rows = std::vector<std::vector<std::wstring>>;

inline std::wstring JoinRows(const Rows& rows) {
    std::wstring text;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r != 0) text += kRowSeparator;
        for (std::size_t f = 0; f < rows[r].size(); ++f) {
            if (f != 0) text += kFieldSeparator;
            text += rows[r][f];
        }
    }
    return text;
}

}  // namespace linemender::testing
