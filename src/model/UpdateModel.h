// The picture of one configuration run: update sets, their rules and the files they edit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "model/BackupRecord.h"

namespace linemender {

// Options of a QZ_LinemendSet row.
namespace SetOption {
constexpr std::int32_t ApplyOnInstall = 0x01;
constexpr std::int32_t ApplyOnUninstall = 0x02;
constexpr std::int32_t IncludeSubfolders = 0x04;
constexpr std::int32_t KeepBackup = 0x08;
constexpr std::int32_t StopOnFailure = 0x10;
}  // namespace SetOption

// Options of a QZ_Linemend row. Any content bit makes the row a ContentRule.
namespace RuleOption {
constexpr std::int32_t UseRegex = 0x01;
constexpr std::int32_t MatchCase = 0x02;
constexpr std::int32_t WholeWord = 0x08;
constexpr std::int32_t FirstOnly = 0x10;
constexpr std::int32_t CreateIfMissing = 0x20;
constexpr std::int32_t AppendIfExists = 0x40;
constexpr std::int32_t ReplaceIfExists = 0x80;
constexpr std::int32_t ExpandReplacement = 0x100;
constexpr std::int32_t ContentBits = CreateIfMissing | AppendIfExists | ReplaceIfExists;
}  // namespace RuleOption

// Encoding of a text file on disk, kept in TargetFile::Encoding. The numbers are the codec's
// codes (10 is the undetermined one a failed read leaves): frozen.
enum class TextEncoding : std::int32_t {
    NotSet = 0,  // the file was neither read nor created yet
    Ansi = 1,
    Utf8Bom = 2,
    Utf8 = 3,
    Utf16LeBom = 4,
    Utf16Le = 5,
    Utf16BeBom = 6,
    Utf16Be = 7,
    Undetermined = 10,
};

// FileEncoding column values of a creating rule.
namespace FileEncoding {
constexpr std::int32_t Ansi = 0;
constexpr std::int32_t Utf8 = 1;
constexpr std::int32_t Utf16 = 2;
}  // namespace FileEncoding

// The encoding a creating rule gives its file, for its row's FileEncoding value: 0 ANSI, 1 UTF-8
// with mark, 2 UTF-16 LE with mark, anything else UTF-8 with mark.
TextEncoding EncodingForFileEncoding(std::int32_t fileEncoding);

struct CompiledRule;  // the find-and-replace engine's prepared form of a ReplaceRule

// Finds FindPattern in the text and puts ReplacePattern in its place, as the rule's options say.
struct ReplaceRule {
    std::wstring FindPattern;
    std::wstring ReplacePattern;
    // Kept for the run once built (empty until then): the result of applying the rule does not
    // depend on it.
    mutable std::shared_ptr<const CompiledRule> Compiled{};
};

// Sets, appends or creates the whole text, as the rule's content bits say.
struct ContentRule {
    std::wstring Text;
    // What a file the rule creates is written in, decided from its row's FileEncoding when the
    // row is collected.
    TextEncoding Encoding = TextEncoding::Ansi;
};

// One QZ_Linemend row: any content bit in its options makes it a ContentRule.
struct UpdateRule {
    std::wstring Set;
    std::int32_t Options = 0;
    std::int32_t Order = 0;
    std::variant<ReplaceRule, ContentRule> Kind;
};

// Whether the rule sets or appends whole text rather than replacing matches.
inline bool IsContentRule(const UpdateRule& rule) {
    return std::holds_alternative<ContentRule>(rule.Kind);
}

struct TargetFile {
    TargetFile() = default;
    TargetFile(std::wstring path, bool keepBackup) : Path(std::move(path)), KeepBackup(keepBackup) {}

    std::wstring Path;
    BackupRecord Backup;  // none until the run backs the file up or builds it
    bool KeepBackup = false;
    TextEncoding Encoding = TextEncoding::NotSet;
    // The odd last byte of a UTF-16 file with a mark, which no unit holds: set by the read and
    // written back after the text, so the file keeps its encoding and that byte.
    std::string UndecodedTail;
    // The journal's later records for the file, as stored: they are logged as they are, and read
    // with BackupRecord::Parse when acted on.
    std::vector<std::wstring> RedundantBackups;
};

struct UpdateSet {
    std::wstring Key;
    std::wstring FileName;
    std::wstring ExcludedFileName;
    std::wstring Directory;
    std::int32_t Options = 0;
    std::vector<TargetFile> Files;
    std::vector<const UpdateRule*> Rules;  // owned by the manager, in collection order
    // Its folder's final path, taken once when the set starts: its files lie below it, and every
    // path of them is spelled from it. Empty until then, and when its folder is missing or refused.
    std::wstring FinalFolder;
};

// Whether the set builds its file when missing: decided by its first ContentRule alone.
bool SetCreatesFile(const UpdateSet& set);

// The set's rules in ascending Order; rules of equal Order keep their collected order.
std::vector<const UpdateRule*> RulesInOrder(const UpdateSet& set);

}  // namespace linemender
