#include "backup/BackupJournal.h"

#include "platform/RegistryKey.h"
#include "session/SessionLogger.h"
#include "session/TextHelpers.h"

namespace linemender {
namespace {

// Joins the records of one journal value, oldest first.
constexpr wchar_t RecordSeparator = L'\x0001';

constexpr wchar_t JournalRoot[] = L"Software\\Norvane\\Setwright\\Linemender Config";

std::wstring ProductKeyPath(const std::wstring& productCode) {
    return std::wstring(JournalRoot) + L"\\" + productCode;
}

// Parent keys of the journal, innermost first. Forced steps delete keys that still hold values;
// the registry keeps any key that has subkeys, so another product's journal survives.
struct RemovalStep {
    const wchar_t* parent;
    const wchar_t* child;  // null: the product code
    bool force;
};
constexpr RemovalStep RemovalSteps[] = {
    {JournalRoot, nullptr, true},
    {L"Software\\Norvane\\Setwright", L"Linemender Config", true},
    {L"Software\\Norvane", L"Setwright", false},
    {L"Software", L"Norvane", false},
};

}  // namespace

bool AddBackupEntry(const std::wstring& productCode, const std::wstring& targetPath, const BackupRecord& record) {
    RegistryKey key(ProductKeyPath(productCode), HKEY_CURRENT_USER, true);
    key.EnsureKeyExists();
    // Writing over records it could not read would lose the first backup, the one rollback restores.
    std::wstring text;
    if (!key.ReadStringIfPresent(targetPath, text)) return false;
    if (!text.empty()) text.push_back(RecordSeparator);
    text.append(record.Format());
    return key.WriteString(targetPath, text);
}

void ReadBackupEntry(const std::wstring& productCode, const std::wstring& targetPath, TargetFile& entry) {
    const RegistryKey key(ProductKeyPath(productCode), HKEY_CURRENT_USER, false);
    if (!key.IsOpen()) return;
    const std::wstring text = key.ReadString(targetPath);
    if (text.empty()) return;
    DebugLog(L"Registry backup entry. File: ", targetPath, L"Backup: ", text);

    const std::vector<std::wstring> records = SplitText(text, RecordSeparator);
    entry.Path = targetPath;
    entry.Backup = BackupRecord::Parse(records.front());
    entry.KeepBackup = entry.Backup.Keep;
    entry.RedundantBackups.insert(entry.RedundantBackups.end(), records.begin() + 1, records.end());
}

std::vector<TargetFile> ListBackupEntries(const std::wstring& productCode) {
    std::vector<TargetFile> entries;
    const RegistryKey key(ProductKeyPath(productCode), HKEY_CURRENT_USER, false);
    if (!key.IsOpen()) return entries;
    for (const std::wstring& name : key.ListValueNames()) {
        // A value without text keeps these defaults, and then names no file to touch.
        TargetFile entry(L"", true);
        ReadBackupEntry(productCode, name, entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void RemoveBackupJournal(const std::wstring& productCode) {
    {
        const RegistryKey journal(ProductKeyPath(productCode), HKEY_CURRENT_USER, false);
        // Without a journal nothing is touched, not even empty parent keys.
        if (!journal.IsOpen()) return;
    }
    for (const RemovalStep& step : RemovalSteps) {
        RegistryKey parent(step.parent, HKEY_CURRENT_USER, true);
        parent.EnsureKeyExists();
        parent.DeleteChildKey(step.child != nullptr ? std::wstring(step.child) : productCode, step.force);
    }
}

}  // namespace linemender
