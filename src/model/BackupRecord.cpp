#include "model/BackupRecord.h"

namespace linemender {
namespace {

constexpr wchar_t kBuiltFromScratch[] = L"*";
constexpr wchar_t kMarkSeparator = L'|';
constexpr wchar_t kKeepMark[] = L"|1";

}  // namespace

std::wstring BackupRecord::Format() const {
    std::wstring text;
    if (Kind == BackupKind::BuiltFromScratch) text = kBuiltFromScratch;
    if (Kind == BackupKind::Copy) text = Path;
    if (Keep) text.append(kKeepMark);
    return text;
}

BackupRecord BackupRecord::Parse(std::wstring_view text) {
    const std::size_t mark = text.find(kMarkSeparator);
    const std::wstring_view path = text.substr(0, mark);
    BackupRecord record;
    record.Keep = mark != std::wstring_view::npos;
    if (path == kBuiltFromScratch) {
        record.Kind = BackupKind::BuiltFromScratch;
    } else if (!path.empty()) {
        record.Kind = BackupKind::Copy;
        record.Path = path;
    }
    return record;
}

}  // namespace linemender
