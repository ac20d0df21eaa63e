// The registry record of one product's backups, kept from the configuration action until the
// rollback or commit action: one REG_SZ value per target path, its records joined by U+0001,
// oldest first.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/UpdateModel.h"

namespace linemender {

class RegistryKey;

// The journal of one product as the configuration action writes it: the key is opened (or
// created) once, at the first record, and the values it already holds are read then, in one pass,
// so that each record costs one registry write.
class BackupJournal {
public:
    explicit BackupJournal(std::wstring productCode);
    ~BackupJournal();

    BackupJournal(const BackupJournal&) = delete;
    BackupJournal& operator=(const BackupJournal&) = delete;

    // Appends the record's text to the target's value. Answers whether it was stored: a file must
    // not be written when rollback could not find its record.
    bool AddBackupEntry(const std::wstring& targetPath, const BackupRecord& record);

private:
    // What the journal knows of the values whose names look alike (see NameShape): the one
    // name it has seen of that shape and its text, or that it has seen several.
    struct Known {
        std::wstring name;
        std::wstring text;
        bool ambiguous = false;
    };

    bool Open();
    // The target's current text: from what was read or written when that is certain, else from
    // the registry; false when it could not be read.
    bool CurrentText(const std::wstring& targetPath, std::wstring& text) const;
    void Remember(const std::wstring& name, const std::wstring& text);

    std::wstring productCode_;
    std::unique_ptr<RegistryKey> key_;
    bool complete_ = false;  // whether known_ holds every value of the key
    std::unordered_map<std::wstring, Known> known_;
};

// Appends one record through a journal of its own.
bool AddBackupEntry(const std::wstring& productCode, const std::wstring& targetPath, const BackupRecord& record);

// One entry per journal value, in the registry's order, read in one pass; empty when there is no
// journal. An entry's Backup is its value's first record, KeepBackup whether that record has the
// keep mark, and every later record is in RedundantBackups as stored.
std::vector<TargetFile> ListBackupEntries(const std::wstring& productCode);

// Deletes the product's journal key and the parent keys that then hold nothing else.
void RemoveBackupJournal(const std::wstring& productCode);

}  // namespace linemender
