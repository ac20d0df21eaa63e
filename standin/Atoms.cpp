// Stands in for Windows in the host build.
// The global atom table of the stand-in: names added by tests, found without regard to case.
#include <string>
#include <vector>

#include "standin/HostText.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

// String atoms are numbered from 0xC000 on; values below are integer atoms.
constexpr ATOM kFirstStringAtom = 0xC000;

struct AtomEntry {
    std::wstring name;
    ATOM atom;
};

struct AtomTable {
    std::vector<AtomEntry> entries;
    ATOM next = kFirstStringAtom;
};

AtomTable& Atoms() {
    static AtomTable table;
    return table;
}

AtomEntry* FindAtom(std::wstring_view name) {
    for (AtomEntry& entry : Atoms().entries) {
        if (EqualNoCase(entry.name, name)) return &entry;
    }
    return nullptr;
}

}  // namespace

void ResetAtoms() {
    Atoms() = AtomTable{};
}

}  // namespace standin::detail

namespace standin {

void AddGlobalAtom(const std::wstring& name) {
    if (name.empty() || detail::FindAtom(name) != nullptr) return;
    detail::AtomTable& table = detail::Atoms();
    table.entries.push_back(detail::AtomEntry{name, table.next++});
}

void DeleteGlobalAtom(const std::wstring& name) {
    auto& entries = detail::Atoms().entries;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (detail::EqualNoCase(entry->name, name)) {
            entries.erase(entry);
            return;
        }
    }
}

}  // namespace standin

ATOM GlobalFindAtomW(LPCWSTR lpString) {
    using namespace standin::detail;
    const std::wstring_view name = lpString != nullptr ? lpString : L"";
    if (FailWithLastError("GlobalFindAtomW", name, ERROR_FILE_NOT_FOUND)) return 0;
    const AtomEntry* entry = name.empty() ? nullptr : FindAtom(name);
    if (entry == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return entry->atom;
}
