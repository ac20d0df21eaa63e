// Stands in for Windows in the host build.
#include "standin/InstallerFormat.h"

#include "standin/InstallerDatabase.h"
#include "standin/InstallerHandles.h"
#include "standin/InstallerSession.h"
#include "standin/InstallerText.h"

namespace standin::detail {
namespace {

bool AllDigits(std::wstring_view text) {
    if (text.empty()) return false;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
    }
    return true;
}

// Characters that begin references this stand-in does not resolve (components and files, which
// need an installation): such text stays as written.
bool IsUnresolvedPrefix(wchar_t c) {
    return c == L'$' || c == L'#' || c == L'!';
}

// One formatting pass. Brackets resolve from the inside out: a bracket's content is formatted
// first and the result names what it refers to, so [[PTR]] is the value of the property PTR names.
// Replaced values are not scanned again. A bracket without its matching close leaves the rest of
// the text as written, as the installer does.
class Formatter {
public:
    Formatter(const Record& record, const Session* session) : record_(record), session_(session) {}

    std::wstring Format(std::wstring_view text) {
        std::wstring out;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == L'[') {
                i = Bracket(text, i, out);
            } else if (text[i] == L'{') {
                i = Braces(text, i, out);
            } else {
                out.push_back(text[i++]);
            }
        }
        return out;
    }

    int references = 0;  // property references resolved
    int missing = 0;     // of those, the ones whose property is unset

private:
    // [\x] gives x, the rest up to the close dropped; without a later close, "[\]" gives nothing.
    static std::size_t EscapeClose(std::wstring_view text, std::size_t open) {
        if (open + 2 >= text.size()) return std::wstring_view::npos;
        const std::size_t close = text.find(L']', open + 3);
        if (close == std::wstring_view::npos && text[open + 2] == L']') return open + 2;
        return close;
    }

    static bool IsEscape(std::wstring_view text, std::size_t open) {
        return open + 1 < text.size() && text[open + 1] == L'\\';
    }

    static std::size_t MatchingClose(std::wstring_view text, std::size_t open) {
        int depth = 0;
        for (std::size_t i = open; i < text.size(); ++i) {
            if (text[i] == L'[' && IsEscape(text, i)) {
                i = EscapeClose(text, i);
                if (i == std::wstring_view::npos) return i;
            } else if (text[i] == L'[') {
                ++depth;
            } else if (text[i] == L']' && --depth == 0) {
                return i;
            }
        }
        return std::wstring_view::npos;
    }

    std::size_t Bracket(std::wstring_view text, std::size_t open, std::wstring& out) {
        const std::size_t close = IsEscape(text, open) ? EscapeClose(text, open) : MatchingClose(text, open);
        if (close == std::wstring_view::npos) {
            out.append(text.substr(open));
            return text.size();
        }
        if (IsEscape(text, open)) {
            if (close != open + 2) out.push_back(text[open + 2]);
        } else {
            Resolve(Format(text.substr(open + 1, close - open - 1)), out);
        }
        return close + 1;
    }

    // {text} without a property reference stays with its braces; with references it gives the
    // formatted text when every property is set and nothing when one is not.
    std::size_t Braces(std::wstring_view text, std::size_t open, std::wstring& out) {
        const std::size_t close = text.find(L'}', open + 1);
        if (close == std::wstring_view::npos) {
            out.push_back(text[open]);
            return open + 1;
        }
        Formatter inner(record_, session_);
        const std::wstring formatted = inner.Format(text.substr(open + 1, close - open - 1));
        if (inner.references == 0) {
            out.append(L"{" + formatted + L"}");
        } else if (inner.missing == 0) {
            out.append(formatted);
        }
        return close + 1;
    }

    void Resolve(const std::wstring& name, std::wstring& out) {
        if (name == L"~") {
            out.push_back(L'\0');
        } else if (AllDigits(name)) {
            out.append(Field(name));
        } else if (!name.empty() && IsUnresolvedPrefix(name.front())) {
            out.append(L"[" + name + L"]");
        } else if (!name.empty() && name.front() == L'%') {
            out.append(EnvironmentValue(std::wstring_view(name).substr(1)));
        } else if (!name.empty()) {
            const std::wstring value = session_ != nullptr ? std::wstring(session_->Property(name)) : std::wstring();
            ++references;
            if (value.empty()) ++missing;
            out.append(value);
        }
    }

    // Field 0 is the template itself, given as written.
    std::wstring Field(std::wstring_view digits) const {
        std::size_t index = 0;
        for (wchar_t c : digits) {
            index = index * 10 + static_cast<std::size_t>(c - L'0');
            if (index >= record_.fields.size()) return {};
        }
        return FieldText(record_, index);
    }

    const Record& record_;
    const Session* session_;
};

}  // namespace

std::wstring FormatTemplate(std::wstring_view text, const Record& record, const Session* session) {
    return Formatter(record, session).Format(text);
}

std::wstring DumpRecord(const Record& record) {
    std::wstring out;
    for (std::size_t i = 1; i < record.fields.size(); ++i) {
        out.append(std::to_wstring(i));
        out.append(L": ");
        out.append(FieldText(record, i));
        out.push_back(L' ');
    }
    return out;
}

std::wstring FormatRecord(const Record& record, const Session* session) {
    const std::wstring text = FieldText(record, 0);
    if (text.empty()) return DumpRecord(record);
    return FormatTemplate(text, record, session);
}

}  // namespace standin::detail

using namespace standin::detail;

UINT MsiFormatRecordW(MSIHANDLE hInstall, MSIHANDLE hRecord, LPWSTR szResultBuf, LPDWORD pcchResultBuf) {
    const Record* record = FindObject<Record>(hRecord);
    const std::wstring subject = record == nullptr ? std::wstring() : FieldText(*record, 0);
    if (UINT failure = InjectedFailure("MsiFormatRecordW", subject, ERROR_FUNCTION_FAILED)) return failure;
    const Session* session = nullptr;
    if (hInstall != 0) {
        session = FindSession(hInstall);
        if (session == nullptr) return ERROR_INVALID_HANDLE;
    }
    if (record == nullptr) return ERROR_INVALID_HANDLE;
    return CopySizedString(FormatRecord(*record, session), szResultBuf, pcchResultBuf);
}
