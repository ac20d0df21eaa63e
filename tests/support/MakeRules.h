// Update rules as a package row would give them, for tests that build the model by hand.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "model/UpdateModel.h"

namespace linemender::testing {

inline UpdateRule MakeReplaceRule(std::wstring find, std::wstring replace, std::int32_t options = 0,
                                  std::int32_t order = 0) {
    UpdateRule rule;
    rule.Options = options;
    rule.Order = order;
    rule.Kind = ReplaceRule{.FindPattern = std::move(find), .ReplacePattern = std::move(replace)};
    return rule;
}

inline UpdateRule MakeContentRule(std::wstring text, std::int32_t options, TextEncoding encoding = TextEncoding::Ansi,
                                  std::int32_t order = 0) {
    UpdateRule rule;
    rule.Options = options;
    rule.Order = order;
    rule.Kind = ContentRule{.Text = std::move(text), .Encoding = encoding};
    return rule;
}

}  // namespace linemender::testing
