// Names and paths: arbitrary file names (trailing dots and spaces, tildes and any case included),
// links, second hard links, FileName and ExcludedFileName patterns with folder parts, the
// subfolder search, spellings of the set's folder, and journal records the run did not write go
// through a whole installation (the immediate action, the configuration, then the commit or the
// rollback), compared with a model of Windows' wildcard matching and of the elevated-file rule.
//
// The wildcard model is the system's matcher as documented: "*.*" is "*"; "?" is DOS_QM (one
// character other than a period, or, at a period or the end of the name, nothing for the whole run
// of them), "*" before "." is DOS_STAR (any characters up to the name's last period), "." before a
// wildcard or at the end is DOS_DOT (a period, or nothing at the end of the name); letters match in
// either case; long names only, as the stand-in searches. The elevated-file rule: the set's folder
// is reached through a link only when its owner is trusted and no one else may write it; below it
// nothing is followed (no link entered, no file link edited), a file with a second hard link is
// not edited, a folder part leading outside the set's folder edits nothing, and one file reached
// by two sets (spelt two ways) has one identity: one backup, both sets' edits.
//
// Properties: each set edits exactly the files the model selects (every file starts out holding
// x|N, set 1 makes x into xa, set 2 into xb); after the configuration every edited file has
// exactly one backup beside it holding its bytes from before, and nothing else is new; after the
// commit (no set keeps backups) the files are the model's and no backup is left, after the
// rollback every file holds its original bytes and nothing new is left; files outside the set's
// folder never change. Journal records of another shape than a backup of their target beside it
// change nothing in either.
//
// The input is lines of tab-separated fields:
//   file F NAME            a file in folder F: 0 C:\Set, 1 C:\Set\sub, 2 C:\Set\sub\deep, 3 C:\Out
//   hard F NAME N          a second name in folder F for file N (from 0, in the order given)
//   link F NAME KIND OWNER a link in F (0 or 1): KIND 0 a junction to C:\Out, 1 a folder link to
//                          C:\Set\sub\deep, 2 a file link to C:\Out's first file; OWNER 0 System, 1 a user
//   via OWNER GRANT        C:\Via, a junction to C:\Set; GRANT 1: Users may write it
//   set PART NAME EXCLUDED-PART EXCLUDED-NAME SUBFOLDERS SPELLING   a set (at most two): the parts
//                          index kFolderParts, SPELLING kSpellings; an empty NAME is a null pattern
//   record TARGET BACKUP   a journal record: file numbers, or a name in C:\Set for BACKUP
//   rollback               the installation fails after the configuration
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "actions/Exports.h"
#include "backup/BackupJournal.h"
#include "platform/winapi.h"
#include "support/FuzzSupport.h"

namespace {

using namespace linemender;
using standin::FieldValue;

constexpr wchar_t kProduct[] = L"{0D15EA5E-1234-4321-ABCD-0123456789AB}";
constexpr wchar_t kJournal[] =
    L"Software\\Norvane\\Setwright\\Linemender Config\\{0D15EA5E-1234-4321-ABCD-0123456789AB}";
constexpr std::size_t kLongestName = 12;
constexpr std::size_t kMostSets = 2;
constexpr std::size_t kOutFolder = 3;

// Folders by number, as full paths; the set's folder first.
const std::vector<std::wstring> kFolders = {L"C:\\Set", L"C:\\Set\\sub", L"C:\\Set\\sub\\deep", L"C:\\Out"};
const std::vector<std::wstring> kFolderParts = {L"",          L"sub\\",     L".\\",    L"..\\",
                                                L"sub\\..\\", L"..\\Out\\", L"deep\\", L"sub\\deep\\"};
// The folders in other cases come after the link, so the numbers of the earlier spellings stay.
const std::vector<std::wstring> kSpellings = {L"C:\\Set\\",        L"C:\\Set",   L"C:\\Set\\.\\", L"C:\\Set\\sub\\..\\",
                                              L"\\\\?\\C:\\Set\\", L"C:\\Via\\", L"C:\\SET\\",    L"c:\\set\\SUB\\..\\",
                                              L"\\\\?\\C:\\sEt\\", L"C:\\via\\"};
// The spellings that reach the set's folder through C:\Via.
bool IsViaSpelling(std::size_t spelling) {
    return spelling == 5 || spelling == 9;
}

struct Entry {
    std::size_t folder = 0;
    std::wstring name;
    bool plain = true;  // a file with one name, no link
    std::string bytes;
};

struct Pattern {
    std::wstring part;
    std::wstring name;  // empty: a null pattern
};

struct Set {
    Pattern include;
    Pattern exclude;
    bool subfolders = false;
    std::size_t spelling = 0;
};

struct Record {
    std::size_t target = 0;
    std::wstring backup;  // a full path
};

struct Tree {
    std::vector<Entry> entries;  // files and file links, in the order made
    std::vector<std::pair<std::size_t, std::wstring>> folderLinks;
    bool via = false;
    bool viaTrusted = false;
    std::vector<Set> sets;
    std::vector<Record> records;
    bool rollback = false;
};

// ---------------------------------------------------------------------------------------------
// The wildcard model.

enum class Unit { Literal, Star, DosStar, DosQm, DosDot };
struct Token {
    Unit unit;
    wchar_t c;
};

std::vector<Token> Translated(const std::wstring& pattern) {
    if (pattern == L"*.*") return {{Unit::Star, L'*'}};
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
        Unit unit = Unit::Literal;
        if (pattern[i] == L'?') unit = Unit::DosQm;
        if (pattern[i] == L'*') unit = next == L'.' ? Unit::DosStar : Unit::Star;
        if (pattern[i] == L'.' && (next == L'?' || next == L'*' || next == L'\0')) unit = Unit::DosDot;
        tokens.push_back({unit, pattern[i]});
    }
    return tokens;
}

wchar_t Upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return Upper(x) == Upper(y); });
}

class Matcher {
public:
    Matcher(const std::wstring& pattern, const std::wstring& name)
        : tokens_(Translated(pattern)), name_(name), lastDot_(name.rfind(L'.')) {}
    bool Matches() { return At(0, 0); }

private:
    bool At(std::size_t t, std::size_t n) {
        const auto key = std::make_pair(t, n);
        if (const auto found = memo_.find(key); found != memo_.end()) return found->second;
        const bool result = Step(t, n);
        memo_[key] = result;
        return result;
    }

    bool Step(std::size_t t, std::size_t n) {
        if (t == tokens_.size()) return n == name_.size();
        const bool more = n < name_.size();
        const bool period = more && name_[n] == L'.';
        switch (tokens_[t].unit) {
            case Unit::Literal:
                return more && Upper(name_[n]) == Upper(tokens_[t].c) && At(t + 1, n + 1);
            case Unit::Star:
                return At(t + 1, n) || (more && At(t, n + 1));
            case Unit::DosStar:
                return At(t + 1, n) || (more && n != lastDot_ && At(t, n + 1));
            case Unit::DosQm: {
                if (more && !period) return At(t + 1, n + 1);
                std::size_t after = t;
                while (after < tokens_.size() && tokens_[after].unit == Unit::DosQm) ++after;
                return At(after, n);
            }
            case Unit::DosDot:
                return (period && At(t + 1, n + 1)) || (!more && At(t + 1, n));
        }
        return false;
    }

    std::vector<Token> tokens_;
    std::wstring name_;
    std::size_t lastDot_;
    std::map<std::pair<std::size_t, std::size_t>, bool> memo_;
};

bool WildcardMatches(const std::wstring& pattern, const std::wstring& name) {
    return Matcher(pattern, name).Matches();
}

// ---------------------------------------------------------------------------------------------
// The elevated-file rule, on this tree.

// The folder a visited folder and a folder part lead to, as a number; nothing when it lies
// outside the set's folder or does not exist.
std::optional<std::size_t> PartFolder(std::size_t visited, const std::wstring& part) {
    std::vector<std::wstring> names;  // below C:\Set
    for (std::size_t f = 1; f <= visited; ++f) names.push_back(f == 1 ? L"sub" : L"deep");
    std::size_t at = 0;
    while (at < part.size()) {
        const std::size_t end = part.find(L'\\', at);
        const std::wstring name = part.substr(at, end - at);
        at = end + 1;
        if (name == L".") continue;
        if (name == L"..") {
            if (names.empty()) return std::nullopt;
            names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    if (names.size() > 2) return std::nullopt;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!SameName(names[i], i == 0 ? L"sub" : L"deep")) return std::nullopt;
    }
    return names.size();
}

bool SetFolderReached(const Tree& tree, const Set& set) {
    return !IsViaSpelling(set.spelling) || (tree.via && tree.viaTrusted);
}

// The entries the pattern finds from the visited folders, by number.
std::set<std::size_t> Found(const Tree& tree, const Pattern& pattern, const std::vector<std::size_t>& visited) {
    std::set<std::size_t> found;
    if (pattern.name.empty()) return found;
    for (const std::size_t folder : visited) {
        const std::optional<std::size_t> searched = PartFolder(folder, pattern.part);
        if (!searched) continue;
        for (std::size_t e = 0; e < tree.entries.size(); ++e) {
            const Entry& entry = tree.entries[e];
            if (entry.folder == *searched && WildcardMatches(pattern.name, entry.name)) found.insert(e);
        }
    }
    return found;
}

// The plain files the set edits.
std::set<std::size_t> Edited(const Tree& tree, const Set& set) {
    std::set<std::size_t> edited;
    if (!SetFolderReached(tree, set)) return edited;
    std::vector<std::size_t> visited{0};
    if (set.subfolders) visited = {0, 1, 2};
    const std::set<std::size_t> excluded = Found(tree, set.exclude, visited);
    for (const std::size_t e : Found(tree, set.include, visited)) {
        if (tree.entries[e].plain && excluded.count(e) == 0) edited.insert(e);
    }
    return edited;
}

// Whether the backup path has the shape of a backup of the target beside it: its stem, an
// optional "_n" (n from 1, no leading zero), ".", its extension, ".back", without regard to case.
bool BackupShape(const std::wstring& target, const std::wstring& backup) {
    const std::size_t cut = target.rfind(L'\\');
    if (backup.size() <= cut + 1 || !SameName(backup.substr(0, cut + 1), target.substr(0, cut + 1))) return false;
    const std::wstring name = target.substr(cut + 1);
    const std::wstring given = backup.substr(cut + 1);
    if (given.find(L'\\') != std::wstring::npos) return false;
    const std::size_t dot = name.rfind(L'.');
    const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
    const std::wstring tail = L"." + (dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1)) + L".back";
    if (given.size() < stem.size() + tail.size() || !SameName(given.substr(0, stem.size()), stem) ||
        !SameName(given.substr(given.size() - tail.size()), tail)) {
        return false;
    }
    const std::wstring middle = given.substr(stem.size(), given.size() - stem.size() - tail.size());
    if (middle.empty()) return true;
    return middle.size() >= 2 && middle[0] == L'_' && middle[1] != L'0' &&
           std::all_of(middle.begin() + 1, middle.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// ---------------------------------------------------------------------------------------------
// Reading the input and making the tree.

std::wstring FullPath(const Entry& entry) {
    return kFolders[entry.folder] + L"\\" + entry.name;
}

std::wstring ExactPath(const std::wstring& path) {
    return L"\\\\?\\" + path;
}

std::wstring NameOf(const std::string& bytes, bool wildcards) {
    std::wstring name;
    for (const char c : bytes) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == ' ' || c == '~' || c == '_' || c == '-' || (wildcards && (c == '*' || c == '?'));
        if (allowed && name.size() < kLongestName) name.push_back(static_cast<wchar_t>(c));
    }
    // A search pattern's name is read as the system reads a path's last name: not the trailing
    // periods and spaces, which it drops.
    if (wildcards) {
        while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    }
    return name;
}

// Whether the folder may take an entry of that name: a name Windows can hold, not there yet in
// any case, not one of the fixed folders.
bool NameFree(const Tree& tree, std::size_t folder, const std::wstring& name) {
    if (name.empty() || name == L"." || name == L".." || name.find_first_not_of(L". ") == std::wstring::npos) {
        return false;
    }
    if ((folder == 0 && SameName(name, L"sub")) || (folder == 1 && SameName(name, L"deep"))) return false;
    for (const Entry& entry : tree.entries) {
        if (entry.folder == folder && SameName(entry.name, name)) return false;
    }
    for (const auto& [linkFolder, linkName] : tree.folderLinks) {
        if (linkFolder == folder && SameName(linkName, name)) return false;
    }
    return true;
}

std::size_t Number(const fuzz::Lines::Line& line, std::size_t field, std::size_t count) {
    return static_cast<std::size_t>(std::clamp(line.Number(field).value_or(0), 0, static_cast<int>(count) - 1));
}

void AddFile(Tree& tree, const fuzz::Lines::Line& line) {
    const std::size_t folder = Number(line, 0, kFolders.size());
    const std::wstring name = NameOf(line.Bytes(1), false);
    if (!NameFree(tree, folder, name)) return;
    Entry entry{folder, name, true, "x|" + std::to_string(tree.entries.size())};
    if (fuzz::Scratch::Instance().TryWrite(ExactPath(FullPath(entry)), entry.bytes)) tree.entries.push_back(entry);
}

void AddHardLink(Tree& tree, const fuzz::Lines::Line& line) {
    const std::size_t folder = Number(line, 0, kFolders.size());
    const std::wstring name = NameOf(line.Bytes(1), false);
    if (tree.entries.empty() || !NameFree(tree, folder, name)) return;
    Entry& existing = tree.entries[Number(line, 2, tree.entries.size())];
    if (existing.bytes.empty()) return;  // a file link
    Entry entry{folder, name, false, existing.bytes};
    standin::MakeHardLink(ExactPath(FullPath(existing)), ExactPath(FullPath(entry)));
    existing.plain = false;
    tree.entries.push_back(entry);
}

standin::Owner OwnerOf(const fuzz::Lines::Line& line, std::size_t field) {
    return line.Number(field).value_or(0) == 1 ? standin::Owner::User : standin::Owner::System;
}

void AddLink(Tree& tree, const fuzz::Lines::Line& line) {
    const std::size_t folder = Number(line, 0, 2);
    const std::wstring name = NameOf(line.Bytes(1), false);
    if (!NameFree(tree, folder, name)) return;
    const std::wstring path = kFolders[folder] + L"\\" + name;
    const std::size_t kind = Number(line, 2, 3);
    if (kind == 2) {
        std::wstring target = L"C:\\Out\\none";
        for (const Entry& entry : tree.entries) {
            if (entry.folder == kOutFolder && target == L"C:\\Out\\none") target = FullPath(entry);
        }
        standin::MakeLink(ExactPath(path), target, standin::LinkKind::FileSymbolicLink, OwnerOf(line, 3));
        tree.entries.push_back({folder, name, false, {}});
        return;
    }
    standin::MakeLink(ExactPath(path), kind == 0 ? L"C:\\Out" : L"C:\\Set\\sub\\deep",
                      kind == 0 ? standin::LinkKind::Junction : standin::LinkKind::DirectorySymbolicLink,
                      OwnerOf(line, 3));
    tree.folderLinks.emplace_back(folder, name);
}

void AddVia(Tree& tree, const fuzz::Lines::Line& line) {
    if (tree.via) return;
    standin::MakeLink(L"C:\\Via", L"C:\\Set", standin::LinkKind::Junction, OwnerOf(line, 0));
    const bool grant = line.Number(1).value_or(0) == 1;
    if (grant) standin::GrantAccess(L"C:\\Via", standin::Account::Users, FILE_WRITE_DATA);
    tree.via = true;
    tree.viaTrusted = OwnerOf(line, 0) == standin::Owner::System && !grant;
}

void AddSet(Tree& tree, const fuzz::Lines::Line& line) {
    if (tree.sets.size() == kMostSets) return;
    Set set;
    set.include = {kFolderParts[Number(line, 0, kFolderParts.size())], NameOf(line.Bytes(1), true)};
    set.exclude = {kFolderParts[Number(line, 2, kFolderParts.size())], NameOf(line.Bytes(3), true)};
    set.subfolders = line.Number(4).value_or(0) == 1;
    set.spelling = Number(line, 5, kSpellings.size());
    tree.sets.push_back(set);
}

// Only records the run could not have written: their backup has another shape than a backup of
// their target beside it.
void AddRecord(Tree& tree, const fuzz::Lines::Line& line) {
    if (tree.entries.empty()) return;
    const std::size_t target = Number(line, 0, tree.entries.size());
    const std::optional<std::int32_t> file = line.Number(1);
    const std::wstring backup = file ? FullPath(tree.entries[Number(line, 1, tree.entries.size())])
                                     : L"C:\\Set\\" + NameOf(line.Bytes(1), false);
    if (BackupShape(FullPath(tree.entries[target]), backup)) return;
    tree.records.push_back({target, backup});
}

Tree Read(const fuzz::Lines& lines) {
    Tree tree;
    for (const fuzz::Lines::Line& line : lines.All()) {
        if (line.kind == "file") AddFile(tree, line);
        if (line.kind == "hard") AddHardLink(tree, line);
        if (line.kind == "link") AddLink(tree, line);
        if (line.kind == "via") AddVia(tree, line);
        if (line.kind == "set") AddSet(tree, line);
        if (line.kind == "record") AddRecord(tree, line);
        if (line.kind == "rollback") tree.rollback = true;
    }
    return tree;
}

// ---------------------------------------------------------------------------------------------
// The installation and what it left.

MSIHANDLE MakeSession(const Tree& tree) {
    const MSIHANDLE session = standin::CreateSession();
    standin::SetProperty(session, L"ProductCode", kProduct);
    standin::SetComponentState(session, L"Main", INSTALLSTATE_ABSENT, INSTALLSTATE_LOCAL);
    fuzz::AddUpdateTables(session);
    for (std::size_t s = 0; s < tree.sets.size(); ++s) {
        const Set& set = tree.sets[s];
        const std::wstring key = L"S" + std::to_wstring(s + 1);
        const std::wstring folder = L"FOLDER" + std::to_wstring(s + 1);
        standin::SetProperty(session, folder, kSpellings[set.spelling]);
        const auto field = [](const Pattern& p) { return p.name.empty() ? FieldValue() : FieldValue(p.part + p.name); };
        standin::AddRow(session, L"QZ_LinemendSet",
                        {key, L"Main", field(set.include), field(set.exclude), folder,
                         SetOption::ApplyOnInstall | (set.subfolders ? SetOption::IncludeSubfolders : 0)});
        standin::AddRow(session, L"QZ_Linemend", {key, L"x", s == 0 ? L"xa" : L"xb", RuleOption::MatchCase, 1, {}});
    }
    return session;
}

std::string Described(const Tree& tree) {
    std::string shown = "entries:";
    for (std::size_t e = 0; e < tree.entries.size(); ++e) {
        const Entry& entry = tree.entries[e];
        shown += " " + std::to_string(e) + "=" + fuzz::Shown(FullPath(entry)) + (entry.plain ? "" : "(not plain)");
    }
    for (const Set& set : tree.sets) {
        shown += "\nset " + fuzz::Shown(set.include.part + set.include.name) + " excluding " +
                 fuzz::Shown(set.exclude.part + set.exclude.name) + (set.subfolders ? " with subfolders" : "") +
                 " in " + fuzz::Shown(kSpellings[set.spelling]);
    }
    return shown + "\n";
}

std::string ShownTree(const fuzz::Scratch::Tree& files) {
    std::string shown;
    for (const auto& [name, bytes] : files) shown += "  " + name + " " + fuzz::Shown(std::string_view(bytes)) + "\n";
    return shown;
}

// Each file's bytes after the run: x|N with each set's letter after the x, in set order.
fuzz::Scratch::Tree ModelFiles(const Tree& tree, const fuzz::Scratch::Tree& original) {
    fuzz::Scratch::Tree files = original;
    for (std::size_t s = 0; s < tree.sets.size(); ++s) {
        for (const std::size_t e : Edited(tree, tree.sets[s])) {
            std::string& bytes = files[fuzz::Scratch::Instance().TreeName(ExactPath(FullPath(tree.entries[e])))];
            bytes.insert(1, 1, s == 0 ? 'a' : 'b');
        }
    }
    return files;
}

// After the configuration: the model's files, and for each edited file one new file beside it
// holding its original bytes.
void ExpectConfigured(const Tree& tree, const fuzz::Scratch::Tree& original, const fuzz::Scratch::Tree& model) {
    const fuzz::Scratch::Tree now = fuzz::Scratch::Instance().Files();
    std::map<std::string, int> backups;  // original bytes: how many new files hold them
    for (const auto& [name, bytes] : now) {
        if (original.count(name) == 0) ++backups[bytes];
        if (original.count(name) != 0 && model.at(name) != bytes) {
            fuzz::Finding("each set edits exactly the files the model selects",
                          name + " holds " + fuzz::Shown(std::string_view(bytes)) + ", model " +
                              fuzz::Shown(std::string_view(model.at(name))) + "\n" + Described(tree) + ShownTree(now));
        }
    }
    std::map<std::string, int> expected;
    for (const auto& [name, bytes] : model) {
        if (bytes != original.at(name)) ++expected[original.at(name)];
    }
    if (backups != expected) {
        fuzz::Finding("after the configuration each edited file has one backup, and nothing else is new",
                      Described(tree) + ShownTree(now));
    }
}

void WriteRecords(const Tree& tree) {
    for (const Record& record : tree.records) {
        AddBackupEntry(kProduct, FullPath(tree.entries[record.target]), BackupRecord::CopyAt(record.backup, false));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Scratch& scratch = fuzz::Scratch::Instance();
    scratch.Reset();
    for (const std::wstring& folder : kFolders) std::filesystem::create_directories(standin::HostPath(folder));
    const Tree tree = Read(fuzz::Lines(data, size));
    const fuzz::Scratch::Tree original = scratch.Files();
    const fuzz::Scratch::Tree model = ModelFiles(tree, original);

    const MSIHANDLE immediate = MakeSession(tree);
    fuzz::Expect(OnLinemenderInstall(immediate) == ERROR_SUCCESS, "the immediate action answers 0");
    const std::wstring config = fuzz::ScheduledData(immediate, L"QZ_LinemenderConfig");
    const std::wstring last =
        fuzz::ScheduledData(immediate, tree.rollback ? L"QZ_LinemenderRollback" : L"QZ_LinemenderCommit");
    OnLinemenderConfig(fuzz::DeferredSession(config));
    ExpectConfigured(tree, original, model);
    WriteRecords(tree);
    const MSIHANDLE deferred = fuzz::DeferredSession(last);
    fuzz::Expect((tree.rollback ? OnLinemenderRollback(deferred) : OnLinemenderCommit(deferred)) == ERROR_SUCCESS,
                 "the commit or rollback answers 0");
    const fuzz::Scratch::Tree after = scratch.Files();
    if (after != (tree.rollback ? original : model)) {
        fuzz::Finding(tree.rollback ? "after the rollback every file holds its original bytes, nothing new is left"
                                    : "after the commit the files are the model's and no backup is left",
                      Described(tree) + "got\n" + ShownTree(after) + "expected\n" +
                          ShownTree(tree.rollback ? original : model));
    }
    fuzz::Expect(!standin::RegistryKeyExists(kJournal), "the product's journal is gone");
    return 0;
}
