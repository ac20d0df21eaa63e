// The forms of a backup record, shared by the backup copies, the journal and rollback.
#pragma once

#include <string>

namespace linemender {

// Record of a target that did not exist before the run: undoing means deleting it.
inline constexpr wchar_t BuiltFromScratch[] = L"*";
// Follows the backup path of a record whose backup stays after commit.
inline constexpr wchar_t KeepMark[] = L"|1";
// Joins the records of one journal value, oldest first.
inline constexpr wchar_t RecordSeparator = L'\x0001';
// "|" never occurs in a Windows path, so the backup path ends at the first one.
inline constexpr wchar_t MarkSeparator = L'|';

// The record up to its first "|" (the whole record when it holds none).
inline std::wstring BackupPathOf(const std::wstring& record) {
    return record.substr(0, record.find(MarkSeparator));
}

}  // namespace linemender
