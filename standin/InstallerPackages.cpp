// Stands in for Windows in the host build.
// Package files: a database saved by a test under a Windows path, opened read-only with
// MsiOpenDatabaseW, and a session on it with MsiOpenPackageExW. The stand-in models read-only
// databases only (it has no calls that change one), so the other persistence modes are refused.
// Of the properties the installer sets when it opens a package, only the Property table's rows
// are modelled.
#include <algorithm>
#include <cwctype>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "standin/FilesInternal.h"
#include "standin/InstallerDatabase.h"
#include "standin/InstallerHandles.h"
#include "standin/InstallerSession.h"

namespace standin {
namespace detail {
namespace {

namespace fs = std::filesystem;

constexpr char kPlaceholderBytes[] = "stand-in installation package\n";
constexpr wchar_t kHandlePrefix = L'#';

struct PackageShelf {
    std::map<fs::path, std::shared_ptr<Database>> packages;  // by host path
    std::map<std::wstring, std::wstring> environment;        // by upper-case name
};

PackageShelf& Shelf() {
    static PackageShelf shelf;
    return shelf;
}

std::wstring UpperName(std::wstring_view name) {
    std::wstring upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return upper;
}

// The saved database at that path, while its file exists; null otherwise.
std::shared_ptr<Database> SavedPackage(LPCWSTR path) {
    ResolvedPath resolved;
    if (ResolvePath(path, resolved) != ERROR_SUCCESS) return nullptr;
    if (KindOf(resolved.host) != EntryKind::File) return nullptr;
    const auto found = Shelf().packages.find(resolved.host);
    return found == Shelf().packages.end() ? nullptr : found->second;
}

// "#nnnn": an open database handle given in place of a path.
std::shared_ptr<Database> DatabaseOfHandleText(std::wstring_view text) {
    if (text.size() < 2) return nullptr;
    MSIHANDLE handle = 0;
    for (wchar_t c : text.substr(1)) {
        if (c < L'0' || c > L'9') return nullptr;
        handle = handle * 10 + static_cast<MSIHANDLE>(c - L'0');
    }
    return ShareObject<Database>(handle);
}

void LoadPropertyTable(const Database& database, Session& session) {
    const Table* table = database.FindTable(L"Property");
    if (table == nullptr) return;
    const std::optional<std::size_t> name = table->ColumnIndex(L"Property");
    const std::optional<std::size_t> value = table->ColumnIndex(L"Value");
    if (!name || !value) return;
    for (const Row& row : table->rows) {
        const std::wstring key = FieldText(row[*name]);
        if (!key.empty()) session.properties[key] = FieldText(row[*value]);
    }
}

}  // namespace

void ResetPackages() {
    Shelf().packages.clear();
    Shelf().environment.clear();
}

std::wstring EnvironmentValue(std::wstring_view name) {
    const auto found = Shelf().environment.find(UpperName(name));
    return found == Shelf().environment.end() ? std::wstring() : found->second;
}

}  // namespace detail

void SavePackage(MSIHANDLE session, const std::wstring& windowsPath) {
    using namespace detail;
    const Session& held = ControlledSession(session);
    ResolvedPath resolved;
    if (ResolvePath(windowsPath, resolved) != ERROR_SUCCESS)
        throw std::invalid_argument("host installer: bad package path");
    std::ofstream file(resolved.host, std::ios::binary | std::ios::trunc);
    file << kPlaceholderBytes;
    if (!file) throw std::invalid_argument("host installer: cannot write the package file");
    Shelf().packages[resolved.host] = std::make_shared<Database>(*held.database);
}

void SetEnvironmentValue(const std::wstring& name, const std::wstring& value) {
    detail::Shelf().environment[detail::UpperName(name)] = value;
}

}  // namespace standin

using namespace standin::detail;

UINT MsiOpenDatabaseW(LPCWSTR szDatabasePath, LPCWSTR szPersist, MSIHANDLE* phPersist) {
    if (UINT failure = InjectedFailure("MsiOpenDatabaseW", Subject(szDatabasePath), ERROR_OPEN_FAILED)) return failure;
    if (szDatabasePath == nullptr || phPersist == nullptr) return ERROR_INVALID_PARAMETER;
    if (szPersist != MSIDBOPEN_READONLY) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<Database> database = SavedPackage(szDatabasePath);
    if (database == nullptr) return ERROR_OPEN_FAILED;
    *phPersist = AddHandle(std::move(database));
    return ERROR_SUCCESS;
}

UINT MsiOpenPackageExW(LPCWSTR szPackagePath, DWORD dwOptions, MSIHANDLE* hProduct) {
    if (UINT failure = InjectedFailure("MsiOpenPackageExW", Subject(szPackagePath), ERROR_INSTALL_FAILURE)) {
        return failure;
    }
    if (szPackagePath == nullptr || hProduct == nullptr) return ERROR_INVALID_PARAMETER;
    if ((dwOptions & ~MSIOPENPACKAGEFLAGS_IGNOREMACHINESTATE) != 0) return ERROR_INVALID_PARAMETER;
    *hProduct = 0;
    const std::wstring_view path(szPackagePath);
    std::shared_ptr<Database> database =
        !path.empty() && path.front() == kHandlePrefix ? DatabaseOfHandleText(path) : SavedPackage(szPackagePath);
    if (database == nullptr) return ERROR_INSTALL_PACKAGE_OPEN_FAILED;
    auto session = std::make_shared<Session>();
    session->database = std::move(database);
    session->package = true;
    LoadPropertyTable(*session->database, *session);
    *hProduct = AddHandle(std::move(session));
    return ERROR_SUCCESS;
}
