#include "backup/BackupJournal.h"

#include <cstdint>
#include <utility>

#include "platform/AsciiText.h"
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

// Registry names compare without regard to case, unit by unit, and by the system's uppercase
// table no unit equals an ASCII unit other than a letter but that unit itself. So two names the
// registry takes for one have the same length and the same such units in the same places: that
// shape is what the journal keys what it knows by.
std::wstring NameShape(const std::wstring& name) {
    std::wstring shape(name);
    for (wchar_t& unit : shape) {
        if (static_cast<std::uint32_t>(unit) >= 0x80 || IsAsciiLetter(unit)) unit = L'a';
    }
    return shape;
}

void FillEntry(const std::wstring& targetPath, const std::wstring& text, TargetFile& entry) {
    if (text.empty()) return;
    DebugLog(L"Registry backup entry. File: ", targetPath, L"Backup: ", text);
    const std::vector<std::wstring> records = SplitText(text, RecordSeparator);
    entry.Path = targetPath;
    entry.Backup = BackupRecord::Parse(records.front());
    entry.KeepBackup = entry.Backup.Keep;
    entry.RedundantBackups.insert(entry.RedundantBackups.end(), records.begin() + 1, records.end());
}

}  // namespace

BackupJournal::BackupJournal(std::wstring productCode) : productCode_(std::move(productCode)) {}

BackupJournal::~BackupJournal() = default;

bool BackupJournal::AddBackupEntry(const std::wstring& targetPath, const BackupRecord& record) {
    if (!Open()) return false;
    // Writing over records it could not read would lose the first backup, the one rollback restores.
    std::wstring text;
    if (!CurrentText(targetPath, text)) return false;
    if (!text.empty()) text.push_back(RecordSeparator);
    text.append(record.Format());
    if (!key_->WriteString(targetPath, text)) return false;
    Remember(targetPath, text);
    return true;
}

bool BackupJournal::Open() {
    if (key_ && key_->IsOpen()) return true;
    key_ = std::make_unique<RegistryKey>(ProductKeyPath(productCode_), HKEY_CURRENT_USER, true);
    key_->EnsureKeyExists();
    if (!key_->IsOpen()) return false;
    // A journal left by an earlier run, or made by another manager, may hold values already.
    std::vector<RegistryValue> values;
    known_.clear();
    complete_ = key_->ListValues(values);
    for (const RegistryValue& value : values) Remember(value.Name, value.Text);
    return true;
}

bool BackupJournal::CurrentText(const std::wstring& targetPath, std::wstring& text) const {
    if (complete_) {
        const auto found = known_.find(NameShape(targetPath));
        // No value of that shape: none the registry would take for this name.
        if (found == known_.end()) {
            text.clear();
            return true;
        }
        if (!found->second.ambiguous && found->second.name == targetPath) {
            text = found->second.text;
            return true;
        }
    }
    // Names that look alike may or may not be one name to the registry: it says which.
    return key_->ReadStringIfPresent(targetPath, text);
}

void BackupJournal::Remember(const std::wstring& name, const std::wstring& text) {
    const auto [found, added] = known_.try_emplace(NameShape(name), Known{name, text, false});
    if (added || found->second.ambiguous) return;
    if (found->second.name == name) {
        found->second.text = text;
    } else {
        found->second = Known{{}, {}, true};
    }
}

bool AddBackupEntry(const std::wstring& productCode, const std::wstring& targetPath, const BackupRecord& record) {
    return BackupJournal(productCode).AddBackupEntry(targetPath, record);
}

std::vector<TargetFile> ListBackupEntries(const std::wstring& productCode) {
    std::vector<TargetFile> entries;
    const RegistryKey key(ProductKeyPath(productCode), HKEY_CURRENT_USER, false);
    if (!key.IsOpen()) return entries;
    // Names and texts in one pass; a listing that stops at a failure gives what it read.
    std::vector<RegistryValue> values;
    key.ListValues(values);
    for (const RegistryValue& value : values) {
        // A value without text keeps these defaults, and then names no file to touch.
        TargetFile entry(L"", true);
        FillEntry(value.Name, value.Text, entry);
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
