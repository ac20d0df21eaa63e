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
    return c == L'$' || c == L'#' || c == L'!' || c == L'\\' || c == L'~';
}

// The replacement of one bracketed reference, false when it is none this stand-in knows.
bool Resolve(std::wstring_view inner, const Record& record, const Session* session, std::wstring& out) {
    if (inner == L"~") {
        out.push_back(L'\0');
        return true;
    }
    if (AllDigits(inner)) {
        std::size_t index = 0;
        for (wchar_t c : inner) {
            index = index * 10 + static_cast<std::size_t>(c - L'0');
            if (index >= record.fields.size()) break;
        }
        // Field 0 is the template itself.
        if (index != 0) out.append(FieldText(record, index));
        return true;
    }
    if (inner.empty() || IsUnresolvedPrefix(inner.front())) return false;
    if (inner.front() == L'%') {
        if (inner.size() == 1) return false;
        out.append(EnvironmentValue(inner.substr(1)));
        return true;
    }
    if (session != nullptr) out.append(session->Property(std::wstring(inner)));
    return true;
}

}  // namespace

std::wstring FormatTemplate(std::wstring_view text, const Record& record, const Session* session) {
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != L'[') {
            out.push_back(text[i++]);
            continue;
        }
        if (i + 3 < text.size() && text[i + 1] == L'\\' && text[i + 3] == L']') {
            out.push_back(text[i + 2]);
            i += 4;
            continue;
        }
        const std::size_t close = text.find(L']', i + 1);
        if (close == std::wstring_view::npos) {
            out.append(text.substr(i));
            break;
        }
        const std::wstring_view inner = text.substr(i + 1, close - i - 1);
        if (inner.find(L'[') != std::wstring_view::npos) {
            // Not a reference of its own; the inner one may still be.
            out.push_back(L'[');
            ++i;
            continue;
        }
        if (!Resolve(inner, record, session, out)) out.append(text.substr(i, close - i + 1));
        i = close + 1;
    }
    return out;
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
