// One record of the backup journal: what undoing the edit of a target file takes. Its text is
// exactly the stored journal record, and TargetFile::Backup holds it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace linemender {

enum class BackupKind {
    None,              // no backup was made: nothing to undo
    BuiltFromScratch,  // the target did not exist before the run: undoing means deleting it
    Copy,              // Path names a copy of the target from before the edit
};

struct BackupRecord {
    BackupKind Kind = BackupKind::None;
    std::wstring Path;  // the backup copy; empty unless Kind is Copy
    bool Keep = false;  // the keep mark: the copy stays after commit

    static BackupRecord BuiltFromScratch() { return {BackupKind::BuiltFromScratch, {}, false}; }
    static BackupRecord CopyAt(std::wstring path, bool keep) { return {BackupKind::Copy, std::move(path), keep}; }

    // The stored text: "" for none, "*" for a file built from scratch, else the copy's path; then
    // "|1" when the record carries the keep mark.
    std::wstring Format() const;

    // Reads a stored record. "|" never occurs in a Windows path, so the path ends at the first one
    // and anything from there on is the keep mark, whatever it says. Format gives back every text
    // whose mark, if any, is exactly "|1".
    static BackupRecord Parse(std::wstring_view text);

    bool operator==(const BackupRecord&) const = default;
};

}  // namespace linemender
