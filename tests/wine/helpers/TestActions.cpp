// Custom actions of the Wine suite, run beside the library in its test packages.
//   FailInstall: a deferred action that fails, so that the installer rolls back.
//   SnapshotState: a deferred action that records the library's state while the installation runs,
//     into the folder named by its CustomActionData: journal.txt holds this product's journal
//     (UTF-8, one value per line: name, a tab, the data with U+0001 written as "\x01"), and every
//     backup file the journal names is copied there under its own file name (a backup that cannot
//     be copied adds the line "!copy failed", a tab and its path), and every target file it names
//     is copied there as <file name>.during.
//   FormatOracle: an immediate action that formats the Template of every QZ_FormatCase row with
//     MsiFormatRecordW, as the library formats a table value (a record of one field, the text in
//     field 0), and writes the results to the file named by QZ_FORMAT_ORACLE_OUT: UTF-8, one line a
//     row, its Name, a tab and the result with U+0000 written as "<NUL>" (or "!failed" and the
//     error code when the installer refused).
//   StampTime: an immediate action that appends to the file named by QZ_STAMP_FILE one line, the
//     performance counter in microseconds; a benchmark places one before and one after the action
//     it times.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

namespace {

const wchar_t* const JournalKey = L"Software\\Norvane\\Setwright\\Linemender Config\\";

std::wstring Property(MSIHANDLE session, const wchar_t* name) {
    DWORD size = 0;
    wchar_t empty[1] = {};
    if (MsiGetPropertyW(session, name, empty, &size) != ERROR_MORE_DATA) return {};
    std::wstring value(size + 1, L'\0');
    size += 1;
    if (MsiGetPropertyW(session, name, value.data(), &size) != ERROR_SUCCESS) return {};
    value.resize(size);
    return value;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

struct JournalValue {
    std::wstring Name;
    std::wstring Data;
};

std::vector<JournalValue> ReadJournal(const std::wstring& productCode) {
    std::vector<JournalValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (JournalKey + productCode).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    std::vector<wchar_t> name(32768);
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = DWORD(name.size());
        DWORD dataSize = 0;
        if (RegEnumValueW(key, index, name.data(), &nameSize, nullptr, nullptr, nullptr, &dataSize) != ERROR_SUCCESS)
            break;
        std::wstring data(dataSize / 2 + 1, L'\0');
        nameSize = DWORD(name.size());
        dataSize = DWORD(data.size() * 2);
        if (RegEnumValueW(key, index, name.data(), &nameSize, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                          &dataSize) != ERROR_SUCCESS)
            break;
        data.resize(dataSize / 2);
        while (!data.empty() && data.back() == L'\0') data.pop_back();
        values.push_back({std::wstring(name.data(), nameSize), data});
    }
    RegCloseKey(key);
    return values;
}

// The backup files a journal value names: each record up to its "|", "*" naming none.
std::vector<std::wstring> BackupPaths(const std::wstring& data) {
    std::vector<std::wstring> paths;
    size_t start = 0;
    while (start <= data.size()) {
        size_t end = data.find(L'\x01', start);
        if (end == std::wstring::npos) end = data.size();
        std::wstring record = data.substr(start, end - start);
        record = record.substr(0, record.find(L'|'));
        if (!record.empty() && record != L"*") paths.push_back(record);
        start = end + 1;
    }
    return paths;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// Like the library, this 32-bit code must see C:\windows\system32 itself, not syswow64.
class RedirectionOff {
public:
    RedirectionOff() {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        auto disable = reinterpret_cast<BOOL(WINAPI*)(PVOID*)>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")));
        revert_ = reinterpret_cast<BOOL(WINAPI*)(PVOID)>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")));
        if (disable == nullptr || revert_ == nullptr || !disable(&saved_)) revert_ = nullptr;
    }
    ~RedirectionOff() {
        if (revert_ != nullptr) revert_(saved_);
    }
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
    PVOID saved_ = nullptr;
    BOOL(WINAPI* revert_)(PVOID) = nullptr;
};

std::wstring RecordString(MSIHANDLE record, UINT field) {
    DWORD size = 0;
    wchar_t empty[1] = {};
    if (MsiRecordGetStringW(record, field, empty, &size) != ERROR_MORE_DATA) return {};
    std::wstring value(size + 1, L'\0');
    size += 1;
    if (MsiRecordGetStringW(record, field, value.data(), &size) != ERROR_SUCCESS) return {};
    value.resize(size);
    return value;
}

// The installer's formatting of the text in a one-field record, with U+0000 made visible.
std::wstring FormattedForOracle(MSIHANDLE session, const std::wstring& text) {
    MSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(record, 0, text.c_str());
    DWORD size = 0;
    wchar_t empty[1] = {};
    UINT result = MsiFormatRecordW(session, record, empty, &size);
    std::wstring value;
    if (result == ERROR_MORE_DATA) {
        value.assign(size + 1, L'\0');
        size += 1;
        result = MsiFormatRecordW(session, record, value.data(), &size);
        value.resize(size);
    }
    MsiCloseHandle(record);
    if (result != ERROR_SUCCESS) return L"!failed " + std::to_wstring(result);
    std::wstring shown;
    for (wchar_t c : value) shown += c == L'\0' ? std::wstring(L"<NUL>") : std::wstring(1, c);
    return shown;
}

}  // namespace

extern "C" UINT __stdcall FormatOracle(MSIHANDLE session) {
    const std::wstring out = Property(session, L"QZ_FORMAT_ORACLE_OUT");
    MSIHANDLE database = MsiGetActiveDatabase(session);
    MSIHANDLE view = 0;
    if (out.empty() ||
        MsiDatabaseOpenViewW(database, L"SELECT `Name`, `Template` FROM `QZ_FormatCase`", &view) != ERROR_SUCCESS ||
        MsiViewExecute(view, 0) != ERROR_SUCCESS) {
        MsiCloseHandle(view);
        MsiCloseHandle(database);
        return ERROR_INSTALL_FAILURE;
    }
    std::wstring lines;
    MSIHANDLE row = 0;
    while (MsiViewFetch(view, &row) == ERROR_SUCCESS) {
        lines += RecordString(row, 1) + L'\t' + FormattedForOracle(session, RecordString(row, 2)) + L'\n';
        MsiCloseHandle(row);
    }
    MsiViewClose(view);
    MsiCloseHandle(view);
    MsiCloseHandle(database);
    return WriteWholeFile(out, Utf8(lines)) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

extern "C" UINT __stdcall StampTime(MSIHANDLE session) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const std::wstring path = Property(session, L"QZ_STAMP_FILE");
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ERROR_INSTALL_FAILURE;
    const double microseconds = static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
    const std::string line = std::to_string(static_cast<long long>(microseconds)) + "\n";
    DWORD written = 0;
    const BOOL ok = WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == line.size() ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

extern "C" UINT __stdcall FailInstall(MSIHANDLE) {
    return ERROR_INSTALL_FAILURE;
}

extern "C" UINT __stdcall SnapshotState(MSIHANDLE session) {
    RedirectionOff redirectionOff;
    std::wstring folder = Property(session, L"CustomActionData");
    if (folder.empty()) return ERROR_INSTALL_FAILURE;
    if (folder.back() != L'\\') folder += L'\\';
    CreateDirectoryW(folder.c_str(), nullptr);

    std::wstring journal;
    for (const JournalValue& value : ReadJournal(Property(session, L"ProductCode"))) {
        journal += value.Name + L'\t';
        for (wchar_t c : value.Data) journal += c == L'\x01' ? std::wstring(L"\\x01") : std::wstring(1, c);
        journal += L'\n';
        std::wstring target = value.Name.substr(value.Name.rfind(L'\\') + 1);
        CopyFileW(value.Name.c_str(), (folder + target + L".during").c_str(), FALSE);
        for (const std::wstring& backup : BackupPaths(value.Data)) {
            std::wstring name = backup.substr(backup.rfind(L'\\') + 1);
            // A missing backup shows in the journal text the suite compares, not as a failed run.
            if (!CopyFileW(backup.c_str(), (folder + name).c_str(), FALSE))
                journal += L"!copy failed\t" + backup + L'\n';
        }
    }
    return WriteWholeFile(folder + L"journal.txt", Utf8(journal)) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}
