// Stands in for Windows in the host build.
// Directory search of the stand-in: FindFirstFileW, FindNextFileW and FindClose with Windows'
// wildcard rules, matched without regard to case. Entries come in a fixed order (".", "..", then
// by name without regard to case), so tests are repeatable. Short (8.3) names are not modelled:
// a pattern matches long names only, and cAlternateFileName stays empty. A link is reported as
// itself: FILE_ATTRIBUTE_REPARSE_POINT, the directory bit when it stands for a folder, and its
// tag in dwReserved0; a search inside a linked folder follows the link.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <system_error>
#include <vector>

#include "standin/FilesInternal.h"
#include "standin/HostText.h"
#include "standin/Internal.h"

namespace standin::detail {
namespace {

namespace fs = std::filesystem;

// A pattern as the system's matcher reads it. "*" followed by "." becomes StarToLastDot, "?"
// becomes QuestionMark and a "." followed by a wildcard or at the end becomes DotOrEnd, which is
// how "*.txt" skips "a.txt.bak", "a?" finds "a" and "name.*" finds "name".
enum class TokenKind { Literal, Star, StarToLastDot, QuestionMark, DotOrEnd };
struct Token {
    TokenKind kind;
    wchar_t character;
};

std::vector<Token> Tokenize(std::wstring_view pattern) {
    if (pattern == L"*.*") return {Token{TokenKind::Star, 0}};
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        const wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
        if (c == L'?') {
            tokens.push_back({TokenKind::QuestionMark, c});
        } else if (c == L'*') {
            tokens.push_back({next == L'.' ? TokenKind::StarToLastDot : TokenKind::Star, c});
        } else if (c == L'.' && (next == L'?' || next == L'*' || next == L'\0')) {
            tokens.push_back({TokenKind::DotOrEnd, c});
        } else {
            tokens.push_back({TokenKind::Literal, c});
        }
    }
    return tokens;
}

bool Matches(const std::vector<Token>& tokens, std::wstring_view name) {
    const std::size_t count = name.size();
    const std::size_t lastDot = name.rfind(L'.');
    // reach[p][n]: the first p tokens can match the first n characters.
    std::vector<std::vector<char>> reach(tokens.size() + 1, std::vector<char>(count + 1, 0));
    reach[0][0] = 1;
    for (std::size_t p = 0; p < tokens.size(); ++p) {
        for (std::size_t n = 0; n <= count; ++n) {
            if (!reach[p][n]) continue;
            const bool more = n < count;
            const bool atDot = more && name[n] == L'.';
            switch (tokens[p].kind) {
                case TokenKind::Literal:
                    if (more && FoldCase(name[n]) == FoldCase(tokens[p].character)) reach[p + 1][n + 1] = 1;
                    break;
                case TokenKind::Star:
                    reach[p + 1][n] = 1;
                    if (more) reach[p][n + 1] = 1;
                    break;
                case TokenKind::StarToLastDot:
                    reach[p + 1][n] = 1;
                    if (more && n != lastDot) reach[p][n + 1] = 1;
                    break;
                case TokenKind::QuestionMark:
                    if (more && !atDot) reach[p + 1][n + 1] = 1;
                    if (!more || atDot) reach[p + 1][n] = 1;
                    break;
                case TokenKind::DotOrEnd:
                    if (atDot) reach[p + 1][n + 1] = 1;
                    if (!more) reach[p + 1][n] = 1;
                    break;
            }
        }
    }
    return reach[tokens.size()][count] != 0;
}

struct Search {
    std::wstring pattern;  // as given: the fault subject of FindNextFileW and FindClose
    std::vector<WIN32_FIND_DATAW> entries;
    std::size_t next = 0;
};

std::map<HANDLE, Search>& Searches() {
    static std::map<HANDLE, Search> searches;
    return searches;
}

WIN32_FIND_DATAW EntryData(std::wstring_view name, const fs::path& host) {
    WIN32_FIND_DATAW data{};
    // One look at the entry itself answers all but a link's kind: a search lists every entry, and
    // the benchmarks should measure the library rather than the stand-in.
    struct stat state {};
    const bool seen = ::lstat(host.c_str(), &state) == 0;
    const bool dots = name == L"." || name == L"..";
    if (seen && dots && S_ISLNK(state.st_mode) && ::stat(host.c_str(), &state) != 0) state = {};
    // A link is reported as itself, with its tag, whether or not its target exists.
    const bool link = seen && !dots && S_ISLNK(state.st_mode);
    const bool folder = link ? LinkIsFolder(host) : seen && S_ISDIR(state.st_mode);
    data.dwFileAttributes = link ? LinkAttributes(host) : ReportedAttributes(host, folder);
    if (link) data.dwReserved0 = LinkTag(host);
    if (seen && !folder && !link) {
        const auto size = static_cast<std::uint64_t>(state.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    }
    if (seen && !link) data.ftLastWriteTime = data.ftCreationTime = data.ftLastAccessTime = HostFileTime(state.st_mtim);
    const std::size_t length = std::min<std::size_t>(name.size(), MAX_PATH - 1);
    std::copy_n(name.begin(), length, data.cFileName);
    data.cFileName[length] = L'\0';
    return data;
}

// A name without wildcards, and without the trailing dot that also matches the name without it,
// can match only entries of that name.
bool IsPlainName(std::wstring_view pattern) {
    return !pattern.empty() && pattern.find_first_of(L"*?") == std::wstring_view::npos && pattern.back() != L'.';
}

// Every entry of the folder that the pattern matches, in the stand-in's fixed order. A plain name
// is first looked up as spelt, as Windows finds it, instead of listing the folder: speed here
// matters only so that a benchmark on the stand-in measures the library, not the stand-in. A name
// spelt otherwise is found by the listing; where the host folder holds the same name in several
// cases (Windows cannot), a lookup that finds the exact spelling reports that one alone.
DWORD Collect(const ResolvedPath& folder, std::wstring_view pattern, std::vector<WIN32_FIND_DATAW>& out) {
    if (IsPlainName(pattern)) {
        const fs::path host = folder.host / Utf16ToUtf8Name(pattern);
        std::error_code error;
        if (fs::exists(fs::symlink_status(host, error))) {
            out.push_back(EntryData(pattern, host));
            return ERROR_SUCCESS;
        }
    }
    const std::vector<Token> tokens = Tokenize(pattern);
    if (!folder.driveRoot) {
        if (Matches(tokens, L".")) out.push_back(EntryData(L".", folder.host));
        if (Matches(tokens, L"..")) out.push_back(EntryData(L"..", folder.host.parent_path()));
    }
    const std::size_t dots = out.size();
    std::error_code error;
    fs::directory_iterator entries(folder.host, error);
    if (error) return ERROR_ACCESS_DENIED;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::wstring name = Utf8NameToUtf16(entries->path().filename().string());
        if (Matches(tokens, name)) out.push_back(EntryData(name, entries->path()));
    }
    if (error) return ERROR_ACCESS_DENIED;
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(dots), out.end(),
              [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
                  return LessNoCase(a.cFileName, b.cFileName);
              });
    return out.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

}  // namespace

int OpenSearchCount() {
    return static_cast<int>(Searches().size());
}

void CloseAllSearches() {
    Searches().clear();
}

}  // namespace standin::detail

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    using namespace standin::detail;
    const std::wstring_view pattern = lpFileName != nullptr ? lpFileName : L"";
    if (FailWithLastError("FindFirstFileW", pattern, ERROR_ACCESS_DENIED)) return INVALID_HANDLE_VALUE;
    if (lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ResolvedPath folder;
    std::wstring name;
    DWORD error = ResolvePattern(pattern, folder, name);
    if (error == ERROR_SUCCESS && KindOf(folder.host) != EntryKind::Folder) error = ERROR_PATH_NOT_FOUND;
    Search search{std::wstring(pattern), {}, 0};
    if (error == ERROR_SUCCESS) error = Collect(folder, name, search.entries);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = search.entries[0];
    search.next = 1;
    const HANDLE handle = NewHandleValue();
    Searches()[handle] = std::move(search);
    return handle;
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    using namespace standin::detail;
    const auto found = Searches().find(hFindFile);
    const std::wstring_view subject = found != Searches().end() ? std::wstring_view(found->second.pattern) : L"";
    if (FailWithLastError("FindNextFileW", subject, ERROR_ACCESS_DENIED)) return FALSE;
    if (found == Searches().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Search& search = found->second;
    if (search.next >= search.entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    if (lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpFindFileData = search.entries[search.next++];
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
    using namespace standin::detail;
    const auto found = Searches().find(hFindFile);
    if (found == Searches().end()) {
        ShouldFail("FindClose");
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An injected failure still releases the search, so a fault never makes the stand-in leak.
    const bool fail = FailWithLastError("FindClose", found->second.pattern, ERROR_INVALID_HANDLE);
    Searches().erase(found);
    return fail ? FALSE : TRUE;
}
