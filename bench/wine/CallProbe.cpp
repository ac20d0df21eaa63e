// What each Windows call of one edited file costs under Wine: the calls the DLL makes for a file
// it edits (its checked open and read, the backup made beside it through the folder held from one
// backup to the next and checked again on that open, with the target's owner and DACL from its
// creation, the journal value, the write, and at commit the journal read and the backup deleted,
// the commit's calls listed apart), made on N
// files of 16 KB spread over FOLDERS folders (1 unless told) below a folder, each call timed by itself. Prints, per kind of call, the calls per file
// and the microseconds per call and per file; the files and their backups are made and removed
// untimed.
//   linemender_call_probe FOLDER N [FOLDERS]      (FOLDER a Windows path, made when missing)
#include <windows.h>
#include <aclapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

struct Cost {
    long long ticks = 0;
    long calls = 0;
};
std::map<std::string, Cost> costs;
LARGE_INTEGER frequency;
const char* phase = "";  // what the kinds of call are listed under: the configuration's or the commit's

// Runs the call and adds its time to its kind.
template <typename Call>
auto Timed(const char* kind, Call call) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    auto result = call();
    QueryPerformanceCounter(&end);
    Cost& cost = costs[std::string(phase) + kind];
    cost.ticks += end.QuadPart - start.QuadPart;
    ++cost.calls;
    return result;
}

std::wstring Exact(const std::wstring& path) {
    return L"\\\\?\\" + path;
}

bool Facts(HANDLE handle) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    return Timed("GetFileInformationByHandleEx",
                 [&] { return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic); }) &&
           Timed("GetFileInformationByHandleEx",
                 [&] { return GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard); });
}

bool FinalPathMatches(HANDLE handle, const std::wstring& path) {
    wchar_t final[MAX_PATH];
    const DWORD length = Timed("GetFinalPathNameByHandleW", [&] {
        return GetFinalPathNameByHandleW(handle, final, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    if (length == 0 || length >= MAX_PATH) return false;
    const std::wstring found(final + 4, length - 4);  // the "\\?\" taken off
    return Timed("CompareStringOrdinal", [&] {
               return CompareStringOrdinal(found.c_str(), static_cast<int>(found.size()), path.c_str(),
                                           static_cast<int>(path.size()), TRUE);
           }) == CSTR_EQUAL;
}

HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD flags) {
    return Timed("CreateFileW", [&] {
        return CreateFileW(Exact(path).c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    });
}

void Close(HANDLE handle) {
    Timed("CloseHandle", [&] { return CloseHandle(handle); });
}

HANDLE CreateIn(HANDLE folder, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor) {
    const auto bytes = static_cast<USHORT>(name.size() * sizeof(WCHAR));
    UNICODE_STRING text{bytes, bytes, const_cast<WCHAR*>(name.c_str())};
    OBJECT_ATTRIBUTES object{sizeof(OBJECT_ATTRIBUTES), folder, &text, OBJ_CASE_INSENSITIVE, descriptor, nullptr};
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER | SYNCHRONIZE;
    const NTSTATUS result = Timed("NtCreateFile", [&] {
        return NtCreateFile(&handle, kAccess, &object, &status, nullptr, FILE_ATTRIBUTE_NORMAL, 0, FILE_CREATE,
                            0x40 | 0x20 | 0x00200000, nullptr, 0);
    });
    return result >= 0 ? handle : nullptr;
}

// The folder backups are made in, held from one to the next and checked again on each.
struct HeldFolder {
    std::wstring path;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

bool Hold(HeldFolder& held, const std::wstring& folder) {
    if (held.handle != INVALID_HANDLE_VALUE && held.path == folder) {
        FILE_BASIC_INFO basic{};
        return Timed("GetFileInformationByHandleEx",
                     [&] { return GetFileInformationByHandleEx(held.handle, FileBasicInfo, &basic, sizeof basic); }) &&
               FinalPathMatches(held.handle, folder);
    }
    if (held.handle != INVALID_HANDLE_VALUE) Close(held.handle);
    held.path = folder;
    held.handle = Open(folder, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    FILE_BASIC_INFO basic{};
    return held.handle != INVALID_HANDLE_VALUE &&
           Timed("GetFileInformationByHandleEx",
                 [&] { return GetFileInformationByHandleEx(held.handle, FileBasicInfo, &basic, sizeof basic); }) &&
           FinalPathMatches(held.handle, folder);
}

// The configuration's calls for one file: the checked open and read, the backup, the journal
// value, the write through the same open.
bool EditOne(const std::wstring& folder, const std::wstring& name, HKEY journal, const std::string& edited,
             HeldFolder& held) {
    const std::wstring path = folder + L"\\" + name;
    const HANDLE target = Open(path, GENERIC_READ | GENERIC_WRITE, 0, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (target == INVALID_HANDLE_VALUE || !Facts(target) || !FinalPathMatches(target, path)) return false;
    std::string bytes(16 * 1024 + 1, '\0');
    DWORD read = 0;
    Timed("ReadFile", [&] { return ReadFile(target, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr); });
    bytes.resize(read);
    std::vector<BYTE> security(1024);
    DWORD needed = 0;
    if (!Timed("GetKernelObjectSecurity", [&] {
            return GetKernelObjectSecurity(target, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           security.data(), static_cast<DWORD>(security.size()), &needed);
        })) {
        return false;
    }
    PSECURITY_DESCRIPTOR descriptor = security.data();
    Timed("SetSecurityDescriptorControl",
          [&] { return SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED); });
    if (!Hold(held, folder)) return false;
    const std::wstring backupName = name.substr(0, name.rfind(L'.')) + L".ini.back";
    const HANDLE backup = CreateIn(held.handle, backupName, descriptor);
    if (backup == nullptr || !Facts(backup)) return false;
    DWORD written = 0;
    Timed("WriteFile", [&] { return WriteFile(backup, bytes.data(), read, &written, nullptr); });
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    Timed("SetFileInformationByHandle",
          [&] { return SetFileInformationByHandle(backup, FileBasicInfo, &basic, sizeof basic); });
    Close(backup);
    const std::wstring record = folder + L"\\" + backupName;
    Timed("RegSetValueExW", [&] {
        return RegSetValueExW(journal, path.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(record.c_str()),
                              static_cast<DWORD>((record.size() + 1) * sizeof(wchar_t)));
    });
    FILE_STANDARD_INFO standard{};
    Timed("GetFileInformationByHandleEx",
          [&] { return GetFileInformationByHandleEx(target, FileStandardInfo, &standard, sizeof standard); });
    Timed("SetFilePointer", [&] { return SetFilePointer(target, 0, nullptr, FILE_BEGIN); });
    Timed("WriteFile", [&] {
        return WriteFile(target, edited.data(), static_cast<DWORD>(edited.size()), &written, nullptr);
    });
    Close(target);
    return true;
}

// The commit's calls for one journal value: read it, delete its backup through a checked open.
bool CommitOne(HKEY journal, DWORD index) {
    wchar_t name[MAX_PATH + 1];
    wchar_t value[MAX_PATH + 1];
    DWORD nameLength = MAX_PATH + 1;
    DWORD valueBytes = sizeof value;
    DWORD type = 0;
    if (Timed("RegEnumValueW", [&] {
            return RegEnumValueW(journal, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(value),
                                 &valueBytes);
        }) != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring backup = value;
    const HANDLE opened = Open(backup, DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (opened == INVALID_HANDLE_VALUE || !Facts(opened) || !FinalPathMatches(opened, backup)) return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    Timed("SetFileInformationByHandle",
          [&] { return SetFileInformationByHandle(opened, FileDispositionInfo, &disposition, sizeof disposition); });
    Timed("CloseHandle (the delete)", [&] { return CloseHandle(opened); });
    return true;
}

std::string FileText(long n) {
    std::string text = "[server]\r\nport=80\r\n";
    while (text.size() < 16 * 1024) text += "key" + std::to_string(n) + "=Enabled " + std::to_string(text.size()) + "\r\n";
    return text;
}

// The folder file n lies in.
std::wstring FolderOf(const std::wstring& top, long n, long folders) {
    return folders > 1 ? top + L"\\d" + std::to_wstring(n % folders) : top;
}

bool MakeFiles(const std::wstring& top, long count, long folders) {
    CreateDirectoryW(top.c_str(), nullptr);
    for (long n = 0; n < count; ++n) {
        const std::wstring folder = FolderOf(top, n, folders);
        if (n < folders) CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring path = folder + L"\\f" + std::to_wstring(n) + L".ini";
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const std::string text = FileText(n);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    return true;
}

void Print(long count, long folders) {
    double total = 0;
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [kind, cost] : costs) {
        const double microseconds = static_cast<double>(cost.ticks) * 1e6 / frequency.QuadPart;
        total += microseconds;
        rows.emplace_back(microseconds, kind);
    }
    std::sort(rows.rbegin(), rows.rend());
    std::printf("Windows calls of one edited file under Wine, %ld files in %ld folder(s): us per call, calls per file, "
                "us per file\n",
                count, folders);
    for (const auto& [microseconds, kind] : rows) {
        const Cost& cost = costs[kind];
        std::printf("    %-30s %8.1f %6.2f %8.1f\n", kind.c_str(), microseconds / cost.calls,
                    static_cast<double>(cost.calls) / count, microseconds / count);
    }
    std::printf("    %-30s %8s %6s %8.1f\n", "all", "", "", total / count);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: linemender_call_probe FOLDER N [FOLDERS]\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const long count = std::wcstol(argv[2], nullptr, 10);
    const long folders = argc == 4 ? std::max(1L, std::wcstol(argv[3], nullptr, 10)) : 1;
    QueryPerformanceFrequency(&frequency);
    if (!MakeFiles(folder, count, folders)) {
        std::fprintf(stderr, "linemender_call_probe: cannot make the files in %ls\n", folder.c_str());
        return 1;
    }
    HKEY journal = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\LinemenderCallProbe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &journal, nullptr) != ERROR_SUCCESS) {
        return 1;
    }
    // Folder by folder, as the set's search finds them.
    HeldFolder held;
    for (long first = 0; first < folders; ++first) {
        for (long n = first; n < count; n += folders) {
            std::string edited = FileText(n);
            edited.replace(edited.find("port=80"), 7, "port=8080");
            if (!EditOne(FolderOf(folder, n, folders), L"f" + std::to_wstring(n) + L".ini", journal, edited, held)) {
                std::fprintf(stderr, "linemender_call_probe: the edit of file %ld failed (error %lu)\n", n,
                             GetLastError());
                return 1;
            }
        }
    }
    if (held.handle != INVALID_HANDLE_VALUE) Close(held.handle);
    phase = "commit: ";
    for (long n = 0; n < count; ++n) {
        if (!CommitOne(journal, static_cast<DWORD>(n))) {
            std::fprintf(stderr, "linemender_call_probe: the commit of value %ld failed (error %lu)\n", n, GetLastError());
            return 1;
        }
    }
    RegCloseKey(journal);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\LinemenderCallProbe");
    Print(count, folders);
    return 0;
}
