#include "References.h"

namespace linemender::check {
namespace {

bool AllDigits(const std::wstring& text) {
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
    }
    return !text.empty();
}

bool IsInstallationPrefix(wchar_t c) {
    return c == L'#' || c == L'!' || c == L'$';
}

}  // namespace

std::vector<Reference> FindReferences(const std::wstring& text) {
    std::vector<Reference> found;
    std::size_t open = text.find(L'[');
    while (open != std::wstring::npos) {
        // [\x]: one escaped character, whatever it is.
        if (open + 3 < text.size() && text[open + 1] == L'\\' && text[open + 3] == L']') {
            open = text.find(L'[', open + 4);
            continue;
        }
        const std::size_t close = text.find(L']', open + 1);
        if (close == std::wstring::npos) break;
        const std::size_t inner = text.find(L'[', open + 1);
        if (inner != std::wstring::npos && inner < close) {
            open = inner;
            continue;
        }
        const std::wstring name = text.substr(open + 1, close - open - 1);
        const std::wstring written = text.substr(open, close - open + 1);
        if (name.size() > 1 && name.front() == L'%') {
            found.push_back({ReferenceKind::Environment, name.substr(1), written});
        } else if (name.size() > 1 && IsInstallationPrefix(name.front())) {
            found.push_back({ReferenceKind::Installation, name.substr(1), written});
        } else if (!name.empty() && name != L"~" && name.front() != L'\\' && !AllDigits(name) &&
                   !IsInstallationPrefix(name.front()) && name.front() != L'%') {
            found.push_back({ReferenceKind::Property, name, written});
        }
        open = text.find(L'[', close + 1);
    }
    return found;
}

}  // namespace linemender::check
