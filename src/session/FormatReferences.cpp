#include "session/FormatReferences.h"

#include <utility>

namespace linemender {
namespace {

constexpr std::size_t kNone = std::wstring_view::npos;

bool IsEscape(std::wstring_view text, std::size_t open) {
    return open + 1 < text.size() && text[open + 1] == L'\\';
}

// [\x] ends at the first ] after x; without one, "[\]" is an escape of nothing.
std::size_t EscapeClose(std::wstring_view text, std::size_t open) {
    if (open + 2 >= text.size()) return kNone;
    const std::size_t close = text.find(L']', open + 3);
    if (close == kNone && text[open + 2] == L']') return open + 2;
    return close;
}

std::size_t MatchingClose(std::wstring_view text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == L'[' && IsEscape(text, i)) {
            i = EscapeClose(text, i);
            if (i == kNone) return kNone;
        } else if (text[i] == L'[') {
            ++depth;
        } else if (text[i] == L']' && --depth == 0) {
            return i;
        }
    }
    return kNone;
}

// A bracket's content that names a property: not a field number, an escape, [~], an environment
// variable, or a file or component key.
bool NamesProperty(const std::wstring& name) {
    if (name.empty() || name == L"~") return false;
    if (name.find_first_not_of(L"0123456789") == std::wstring::npos) return false;
    return name.front() != L'%' && name.front() != L'#' && name.front() != L'$' && name.front() != L'!';
}

class ReadNames {
public:
    explicit ReadNames(const PropertyValue& valueOf) : valueOf_(valueOf) {}

    // The text as formatted, composed only where a name needs it (needText).
    std::wstring Walk(std::wstring_view text, bool needText) {
        std::wstring out;
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] != L'[') {
                if (needText) out.push_back(text[i]);
                ++i;
                continue;
            }
            const std::size_t close = IsEscape(text, i) ? EscapeClose(text, i) : MatchingClose(text, i);
            if (close == kNone) {
                if (needText) out.append(text.substr(i));
                break;
            }
            if (IsEscape(text, i)) {
                if (needText && close != i + 2) out.push_back(text[i + 2]);
            } else {
                Read(Walk(text.substr(i + 1, close - i - 1), true), needText, out);
            }
            i = close + 1;
        }
        return out;
    }

    std::vector<std::wstring> names;

private:
    void Read(const std::wstring& name, bool needText, std::wstring& out) {
        if (!NamesProperty(name)) return;
        names.push_back(name);
        if (needText) out.append(valueOf_(name));
    }

    const PropertyValue& valueOf_;
};

}  // namespace

std::vector<std::wstring> PropertiesRead(std::wstring_view text, const PropertyValue& valueOf) {
    ReadNames reader(valueOf);
    reader.Walk(text, false);
    return std::move(reader.names);
}

}  // namespace linemender
