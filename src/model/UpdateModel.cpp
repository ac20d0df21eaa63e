#include "model/UpdateModel.h"

#include <algorithm>

namespace linemender {

TextEncoding EncodingForFileEncoding(std::int32_t fileEncoding) {
    switch (fileEncoding) {
        case FileEncoding::Ansi:
            return TextEncoding::Ansi;
        case FileEncoding::Utf16:
            return TextEncoding::Utf16LeBom;
        case FileEncoding::Utf8:
        default:
            return TextEncoding::Utf8Bom;
    }
}

bool SetCreatesFile(const UpdateSet& set) {
    for (const UpdateRule* rule : set.Rules) {
        if (IsContentRule(*rule)) {
            return (rule->Options & RuleOption::CreateIfMissing) != 0;
        }
    }
    return false;
}

std::vector<const UpdateRule*> RulesInOrder(const UpdateSet& set) {
    std::vector<const UpdateRule*> rules = set.Rules;
    std::stable_sort(rules.begin(), rules.end(),
                     [](const UpdateRule* a, const UpdateRule* b) { return a->Order < b->Order; });
    return rules;
}

}  // namespace linemender
