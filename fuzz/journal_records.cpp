// Records written to the journal read back equal: any sequence of records of the three forms
// ("*", a backup path, a backup path with the keep mark "|1") for any targets, with registry calls
// made to fail now and then, reads back as exactly the records whose write answered true, oldest
// first, per target. A write that answers false leaves that target's earlier records as they were.
//
// The input is lines of tab-separated fields:
//   add TARGET RECORD      AddBackupEntry; a target keeps its ASCII units but U+0000 (value names
//                          compare without regard to case, which the check models for ASCII), a
//                          record ending "|1" is a backup path with the keep mark, any other one a
//                          backup path or "*"; a path loses U+0000, U+0001 and "|", which it cannot hold
//   fault FUNCTION NTH     a registry call that fails during the next add
// Lines of any other kind are left out.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "backup/BackupJournal.h"
#include "platform/AsciiText.h"
#include "support/FuzzSupport.h"

namespace {

using namespace linemender;

constexpr wchar_t kProduct[] = L"{0D15EA5E-1234-4321-ABCD-0123456789AB}";

// Value names compare without regard to case (for ASCII letters here, the only ones targets hold).
std::wstring Folded(const std::wstring& name) {
    std::wstring folded = name;
    for (wchar_t& c : folded) c = AsciiUpper(c);
    return folded;
}

std::wstring TargetOf(const fuzz::Lines::Line& line) {
    std::wstring target = line.Text(0);
    std::erase_if(target, [](wchar_t c) { return c == L'\0' || c > L'\x7F'; });
    return target;
}

// None when the line holds no record: a record the run writes always names something.
BackupRecord RecordOf(const fuzz::Lines::Line& line) {
    std::wstring text = line.Text(1);
    const bool keep = text.size() >= 2 && text.compare(text.size() - 2, 2, L"|1") == 0;
    if (keep) text.resize(text.size() - 2);
    std::erase_if(text, [](wchar_t c) { return c == L'\0' || c == L'\x0001' || c == L'|'; });
    if (text.empty()) return {};
    if (text == L"*") return BackupRecord::BuiltFromScratch();
    return BackupRecord::CopyAt(text, keep);
}

struct Written {
    std::wstring target;  // as first written; later writes may spell it in another case
    std::vector<BackupRecord> records;
};

Written* Find(std::vector<Written>& model, const std::wstring& target) {
    for (Written& written : model) {
        if (Folded(written.target) == Folded(target)) return &written;
    }
    return nullptr;
}

std::string Shown(const std::vector<std::wstring>& records) {
    std::string shown = "[";
    for (const std::wstring& record : records) shown += " " + fuzz::Shown(record);
    return shown + " ]";
}

std::vector<std::wstring> Texts(const std::vector<BackupRecord>& records) {
    std::vector<std::wstring> texts;
    for (const BackupRecord& record : records) texts.push_back(record.Format());
    return texts;
}

void ExpectEntry(const Written& written, const TargetFile& entry, const std::wstring& asked) {
    const BackupRecord& first = written.records.front();
    const std::vector<std::wstring> later = Texts({written.records.begin() + 1, written.records.end()});
    if (entry.Path != asked || !(entry.Backup == first) || entry.KeepBackup != first.Keep ||
        entry.RedundantBackups != later) {
        fuzz::Finding("written records read back equal",
                      "target " + fuzz::Shown(asked) + " written " + Shown(Texts(written.records)) + " read Path " +
                          fuzz::Shown(entry.Path) + " Backup " + fuzz::Shown(entry.Backup.Format()) + " Keep " +
                          (entry.KeepBackup ? "1" : "0") + " Redundant " + Shown(entry.RedundantBackups));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch::Instance().Reset();
    std::vector<Written> model;
    const fuzz::Lines lines(data, size);
    for (const fuzz::Lines::Line& line : lines.All()) {
        if (line.kind == "fault") {
            standin::FailNthCall(line.Bytes(0), std::max(1, line.Number(1).value_or(1)));
        } else if (line.kind == "add") {
            const std::wstring target = TargetOf(line);
            const BackupRecord record = RecordOf(line);
            if (record.Kind == BackupKind::None) continue;
            const bool stored = AddBackupEntry(kProduct, target, record);
            standin::ClearFaults();
            if (!stored) continue;
            if (Written* written = Find(model, target)) {
                written->records.push_back(record);
            } else {
                model.push_back({target, {record}});
            }
        }
    }
    standin::ClearFaults();

    const std::vector<TargetFile> listed = ListBackupEntries(kProduct);
    if (listed.size() != model.size()) {
        fuzz::Finding("the journal lists one entry per target written",
                      std::to_string(listed.size()) + " listed, " + std::to_string(model.size()) + " written");
    }
    for (std::size_t i = 0; i < model.size(); ++i) ExpectEntry(model[i], listed[i], model[i].target);
    return 0;
}
