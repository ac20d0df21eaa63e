// The backup journal as another run may have left it: arbitrary values (any type, odd sizes,
// missing or doubled terminators, separators and marks anywhere) under the product's key.
//
// Properties:
// - they are listed as documented: one entry per value in the registry's order; a string value's
//   text is its UTF-16 units as stored (an odd last byte a unit of its own) less one terminating
//   U+0000; from a non-empty text, Path is the value's name, Backup the first record (records are
//   joined by U+0001): up to its first "|" nothing, "*" (built from scratch) or the copy's path,
//   with the keep mark when the record holds a "|", KeepBackup the same, and every later record,
//   as stored, a redundant backup; any other value lists with empty Path, no Backup and
//   KeepBackup set;
// - rollback and commit over them, with file and registry calls made to fail, answer 0 and change,
//   create or delete no file whose path no listed entry names (its Path, its backup path or a
//   redundant record's path, each as the file calls read it: up to a U+0000), and change no
//   file's attributes but those;
// - another product's journal stays as it was, and without registry faults the product's key is
//   gone afterwards.
//
// The input is lines of tab-separated fields:
//   value NAME TYPE TEXT ENDING  a value of that type (empty: REG_SZ) holding TEXT's UTF-16 units
//                                and then ENDING's bytes (empty: the terminator; "-": nothing)
//   raw NAME TYPE BYTES          a value holding those bytes
//   subkey                       a key below the product's key
//   fault FUNCTION NTH EVERY SUBJECT   a stand-in call that fails during the action
//   commit                       commit instead of rollback
//   log                          the debug atom
// over the folder C:\J\ (a.ini, a.ini.back, a_1.ini.back, b.txt, b.txt.back, sub\c.ini,
// sub\c.ini.back, README..back, keep.txt, ro.ini and ro.ini.back, the last two read-only),
// C:\Other\ and Z:\ (z.ini, z.ini.back), the current folder.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "actions/Exports.h"
#include "backup/BackupJournal.h"
#include "platform/winapi.h"
#include "support/FuzzSupport.h"

namespace {

using namespace linemender;

constexpr wchar_t kJournalRoot[] = L"Software\\Norvane\\Setwright\\Linemender Config\\";
constexpr wchar_t kProduct[] = L"{0D15EA5E-1234-4321-ABCD-0123456789AB}";
constexpr wchar_t kOtherProduct[] = L"{FEEDFACE-0000-1111-2222-333344445555}";

// Files the records can name, each holding bytes of its own.
const std::vector<std::wstring> kFiles = {
    L"C:\\J\\a.ini",      L"C:\\J\\a.ini.back", L"C:\\J\\a_1.ini.back",    L"C:\\J\\b.txt",
    L"C:\\J\\b.txt.back", L"C:\\J\\sub\\c.ini", L"C:\\J\\sub\\c.ini.back", L"C:\\J\\README..back",
    L"C:\\J\\keep.txt",   L"C:\\J\\ro.ini",     L"C:\\J\\ro.ini.back",     L"Z:\\z.ini",
    L"Z:\\z.ini.back",    L"C:\\Other\\o.ini",  L"C:\\Other\\o.ini.back",
};

std::wstring KeyOf(const std::wstring& product) {
    return kJournalRoot + product;
}

std::string Utf16Bytes(const std::wstring& text) {
    std::string bytes;
    for (const wchar_t c : text) {
        bytes.push_back(static_cast<char>(static_cast<std::uint32_t>(c) & 0xFF));
        bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(c) >> 8) & 0xFF));
    }
    return bytes;
}

struct StoredValue {
    std::wstring name;
    DWORD type = REG_SZ;
    std::string bytes;
};

StoredValue ValueOf(const fuzz::Lines::Line& line) {
    StoredValue value;
    value.name = line.Text(0);
    std::erase(value.name, L'\0');  // a value name ends at it
    value.type = line.IsNull(1) ? REG_SZ : static_cast<DWORD>(line.Number(1).value_or(REG_SZ));
    if (line.kind == "raw") {
        value.bytes = line.Bytes(2);
    } else {
        value.bytes = Utf16Bytes(line.Text(2));
        const std::string ending = line.Bytes(3);
        if (ending.empty()) {
            value.bytes += std::string(2, '\0');
        } else if (ending != "-") {
            value.bytes += ending;
        }
    }
    return value;
}

void Store(const std::wstring& keyPath, const StoredValue& value) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
        fuzz::Finding("the fuzz target could not make the journal key");
    }
    RegSetValueExW(key, value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.bytes.data()),
                   static_cast<DWORD>(value.bytes.size()));
    RegCloseKey(key);
}

// The value as stored, read straight from the registry.
bool Stored(const std::wstring& keyPath, const std::wstring& name, DWORD& type, std::string& bytes) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    bool ok = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    bytes.assign(size, '\0');
    if (ok && size > 0) {
        ok = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) ==
             ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return ok;
}

std::wstring DocumentedText(DWORD type, const std::string& bytes) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    std::wstring text;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const unsigned high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        text.push_back(static_cast<wchar_t>(low | (high << 8)));
    }
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

std::vector<std::wstring> Pieces(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> pieces;
    if (text.empty()) return pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

std::vector<TargetFile> DocumentedListing(const std::wstring& product) {
    std::vector<TargetFile> entries;
    for (const std::wstring& name : standin::RegistryValueNames(KeyOf(product))) {
        TargetFile entry(L"", true);
        DWORD type = REG_NONE;
        std::string bytes;
        if (!Stored(KeyOf(product), name, type, bytes)) fuzz::Finding("the fuzz target could not read a value");
        const std::wstring text = DocumentedText(type, bytes);
        if (!text.empty()) {
            const std::vector<std::wstring> records = Pieces(text, L'\x0001');
            const std::vector<std::wstring> pieces = Pieces(records.front(), L'|');
            const std::wstring path = pieces.empty() ? std::wstring() : pieces.front();
            entry.Path = name;
            entry.Backup.Kind = path.empty()   ? BackupKind::None
                                : path == L"*" ? BackupKind::BuiltFromScratch
                                               : BackupKind::Copy;
            if (entry.Backup.Kind == BackupKind::Copy) entry.Backup.Path = path;
            entry.Backup.Keep = pieces.size() >= 2;
            entry.KeepBackup = pieces.size() >= 2;
            entry.RedundantBackups.assign(records.begin() + 1, records.end());
        }
        entries.push_back(entry);
    }
    return entries;
}

std::string ShownEntry(const TargetFile& entry) {
    static const char* const kinds[] = {"none", "built from scratch", "copy"};
    std::string shown = "Path " + fuzz::Shown(entry.Path) + " Backup " + kinds[static_cast<int>(entry.Backup.Kind)] +
                        " " + fuzz::Shown(entry.Backup.Path) + (entry.Backup.Keep ? " (keep mark)" : "") + " Keep " +
                        (entry.KeepBackup ? "1" : "0") + " Redundant [";
    for (const std::wstring& record : entry.RedundantBackups) shown += " " + fuzz::Shown(record);
    return shown + " ]";
}

void ExpectListing(const std::vector<TargetFile>& got, const std::vector<TargetFile>& want) {
    bool same = got.size() == want.size();
    for (std::size_t i = 0; same && i < got.size(); ++i) {
        same = got[i].Path == want[i].Path && got[i].Backup == want[i].Backup &&
               got[i].KeepBackup == want[i].KeepBackup && got[i].RedundantBackups == want[i].RedundantBackups &&
               got[i].Encoding == TextEncoding::NotSet;
    }
    if (same) return;
    std::string detail = "listed:\n";
    for (const TargetFile& entry : got) detail += "  " + ShownEntry(entry) + "\n";
    detail += "documented:\n";
    for (const TargetFile& entry : want) detail += "  " + ShownEntry(entry) + "\n";
    fuzz::Finding("the journal lists its values as documented", detail);
}

// The places the listing names, as the file calls read a path.
std::set<std::string> NamedPlaces(const std::vector<TargetFile>& entries) {
    std::set<std::string> places;
    const auto add = [&places](const std::wstring& text) {
        const std::wstring path = text.substr(0, text.find(L'\0'));
        const std::wstring file = path.substr(0, path.find(L'|'));
        if (file.empty() || file == L"*") return;
        const std::string name = fuzz::Scratch::Instance().TreeName(file);
        if (!name.empty()) places.insert(name);
    };
    for (const TargetFile& entry : entries) {
        add(entry.Path);
        add(entry.Backup.Path);
        for (const std::wstring& record : entry.RedundantBackups) add(record);
    }
    return places;
}

std::vector<DWORD> Attributes() {
    std::vector<DWORD> attributes;
    for (const std::wstring& file : kFiles) attributes.push_back(GetFileAttributesW(file.c_str()));
    return attributes;
}

std::wstring DataFor(const std::wstring& product) {
    return L"ProductCode\x0001" + product +
           L"\x0002RollbackDisabled\x0001\x0002QZ_TEST_LINEMEND_FILE_NAME\x0001\x0002QZ_TEST_LINEMEND_DIRECTORY"
           L"\x0001\x0003\x0003";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch& scratch = fuzz::Scratch::Instance();
    scratch.Reset();
    for (const std::wstring& file : kFiles) scratch.Write(file, "bytes of " + fuzz::Shown(file));
    for (const wchar_t* readOnly : {L"C:\\J\\ro.ini", L"C:\\J\\ro.ini.back"}) {
        SetFileAttributesW(readOnly, FILE_ATTRIBUTE_READONLY);
    }
    const StoredValue other{L"C:\\Other\\o.ini", REG_SZ,
                            Utf16Bytes(std::wstring(L"C:\\Other\\o.ini.back")) + std::string(2, '\0')};
    Store(KeyOf(kOtherProduct), other);

    bool rollback = true;
    bool subkey = false;
    bool registryFault = false;
    std::vector<standin::Fault> faults;
    const fuzz::Lines lines(data, size);
    for (const fuzz::Lines::Line& line : lines.All()) {
        if (line.kind == "value" || line.kind == "raw") {
            Store(KeyOf(kProduct), ValueOf(line));
        } else if (line.kind == "subkey") {
            Store(KeyOf(kProduct) + L"\\nested", StoredValue{L"x", REG_SZ, std::string(2, '\0')});
            subkey = true;
        } else if (line.kind == "fault") {
            standin::Fault fault;
            fault.function = line.Bytes(0);
            fault.nth = std::max(1, line.Number(1).value_or(1));
            fault.every = line.Bytes(2) == "1";
            fault.subject = line.Text(3);
            registryFault = registryFault || fault.function.rfind("Reg", 0) == 0 || fault.function == "MsiGetPropertyW";
            faults.push_back(fault);
        } else if (line.kind == "commit") {
            rollback = false;
        } else if (line.kind == "log") {
            fuzz::EnableDebugLog();
        }
    }

    const std::vector<TargetFile> listing = DocumentedListing(kProduct);
    ExpectListing(ListBackupEntries(kProduct), listing);

    const fuzz::Scratch::Tree before = scratch.Files();
    const std::vector<DWORD> attributesBefore = Attributes();
    for (const standin::Fault& fault : faults) standin::InjectFault(fault);
    const MSIHANDLE session = fuzz::DeferredSession(DataFor(kProduct));
    const UINT result = rollback ? OnLinemenderRollback(session) : OnLinemenderCommit(session);
    standin::ClearFaults();
    fuzz::Expect(result == ERROR_SUCCESS, "rollback and commit answer 0 whatever happens to the files");

    const std::set<std::string> named = NamedPlaces(listing);
    const fuzz::Scratch::Tree after = scratch.Files();
    std::set<std::string> places;
    for (const auto& [name, bytes] : before) places.insert(name);
    for (const auto& [name, bytes] : after) places.insert(name);
    for (const std::string& place : places) {
        const auto was = before.find(place);
        const auto is = after.find(place);
        const bool same = was != before.end() && is != after.end() && was->second == is->second;
        if (!same && named.count(place) == 0) {
            fuzz::Finding(rollback ? "rollback acts only on the files the journal names"
                                   : "commit acts only on the files the journal names",
                          place + (is == after.end()     ? " was deleted"
                                   : was == before.end() ? " was made"
                                                         : " was changed"));
        }
    }
    const std::vector<DWORD> attributesAfter = Attributes();
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        if (attributesBefore[i] != attributesAfter[i] && named.count(scratch.TreeName(kFiles[i])) == 0) {
            fuzz::Finding("rollback and commit change the attributes only of files the journal names",
                          fuzz::Shown(kFiles[i]) + " from " + std::to_string(attributesBefore[i]) + " to " +
                              std::to_string(attributesAfter[i]));
        }
    }

    DWORD type = REG_NONE;
    std::string bytes;
    fuzz::Expect(Stored(KeyOf(kOtherProduct), other.name, type, bytes) && type == other.type && bytes == other.bytes &&
                     standin::RegistryValueNames(KeyOf(kOtherProduct)).size() == 1,
                 "another product's journal stays as it was");
    if (!registryFault && !subkey) {
        fuzz::Expect(!standin::RegistryKeyExists(KeyOf(kProduct)), "the product's journal is gone afterwards");
    }
    return 0;
}
