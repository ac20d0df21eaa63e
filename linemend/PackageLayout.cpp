/*
 * Turns the package's tables into paths relative to the image's root. Folders are resolved first,
 * since files reach theirs through their component's directory; media are read on their own and
 * sorted for MediumOf. An empty folder text means the root itself, while a directory that cannot
 * be resolved is absent from the map, and its files end up in Unplaced.
 */
#include "PackageLayout.h"

#include <algorithm>
#include <optional>

#include "Package.h"
#include "session/TextHelpers.h"

namespace linemender::check {
namespace {

struct DirectoryRow {
    std::wstring Parent;
    std::wstring Name;  // in the source layout, long
};

// Each key resolved once; a parent that is missing or a loop of parents leaves its rows out.
class FolderResolver {
public:
    explicit FolderResolver(std::map<std::wstring, DirectoryRow> rows) : rows_(std::move(rows)) {}

    // Climbs through the parents and builds the path on the way back, keeping each row's result,
    // failures included, in done_. Without a loop, n rows are used up by depth n - 1, so a row
    // found deeper than n proves one: with A and B each other's parent, the call at depth 3 gives
    // up and both keep nullopt.
    std::optional<std::wstring> Resolve(const std::wstring& key, std::size_t depth = 0) {
        if (const auto known = done_.find(key); known != done_.end()) return known->second;
        const auto row = rows_.find(key);
        if (row == rows_.end() || depth > rows_.size()) return std::nullopt;
        std::optional<std::wstring> folder;
        // The root's own name is dropped, so paths below it start with the child's name.
        if (row->second.Parent.empty() || row->second.Parent == key) {
            folder = std::wstring();
        } else if (const std::optional<std::wstring> parent = Resolve(row->second.Parent, depth + 1)) {
            folder = Joined(*parent, row->second.Name);
        }
        done_[key] = folder;
        return folder;
    }

    const std::map<std::wstring, DirectoryRow>& Rows() const { return rows_; }

private:
    static std::wstring Joined(const std::wstring& parent, const std::wstring& name) {
        if (name.empty() || name == L".") return parent;
        return parent.empty() ? name : parent + L"\\" + name;
    }

    std::map<std::wstring, DirectoryRow> rows_;
    std::map<std::wstring, std::optional<std::wstring>> done_;
};

std::map<std::wstring, std::wstring> ReadFolders(MSIHANDLE database) {
    std::map<std::wstring, DirectoryRow> rows;
    for (const TableRow& row : ReadTableContent(database, L"Directory").Rows) {
        rows[row.GetValue(L"Directory")] = {row.GetValue(L"Directory_Parent"),
                                            SourceFolderName(row.GetValue(L"DefaultDir"))};
    }
    FolderResolver resolver(std::move(rows));
    std::map<std::wstring, std::wstring> folders;
    // Resolve writes only to done_, so the rows can be walked meanwhile.
    for (const auto& [key, row] : resolver.Rows()) {
        if (const std::optional<std::wstring> folder = resolver.Resolve(key)) folders[key] = *folder;
    }
    return folders;
}

void ReadFiles(MSIHANDLE database, PackageLayout& layout) {
    std::map<std::wstring, std::wstring> componentFolders;
    for (const TableRow& row : ReadTableContent(database, L"Component").Rows) {
        const auto folder = layout.Folders.find(row.GetValue(L"Directory_"));
        // A component in an unresolved directory gets no entry, so its files are treated below
        // like those naming an unknown component.
        if (folder != layout.Folders.end()) componentFolders[row.GetValue(L"Component")] = folder->second;
    }
    for (const TableRow& row : ReadTableContent(database, L"File", {L"Sequence"}).Rows) {
        const std::wstring key = row.GetValue(L"File");
        const auto folder = componentFolders.find(row.GetValue(L"Component_"));
        if (folder == componentFolders.end()) {
            layout.Unplaced.push_back(key);
            continue;
        }
        const std::wstring name = LongName(row.GetValue(L"FileName"));
        const std::wstring path = folder->second.empty() ? name : folder->second + L"\\" + name;
        layout.Files.push_back({key, path, ParseDecimal(row.GetValue(L"Sequence"))});
    }
}

void ReadMedia(MSIHANDLE database, PackageLayout& layout) {
    for (const TableRow& row : ReadTableContent(database, L"Media").Rows) {
        layout.Media.push_back({ParseDecimal(row.GetValue(L"LastSequence")), row.GetValue(L"Cabinet")});
    }
    // MediumOf takes the first match and so depends on this order; equal LastSequence values stay
    // as they were read.
    std::stable_sort(layout.Media.begin(), layout.Media.end(),
                     [](const PackageMedium& a, const PackageMedium& b) { return a.LastSequence < b.LastSequence; });
}

}  // namespace

std::wstring LongName(const std::wstring& name) {
    const std::size_t bar = name.find(L'|');
    return bar == std::wstring::npos ? name : name.substr(bar + 1);
}

// The colon is cut before the bar, as each side may carry its own short and long name: "a|b:c|d"
// becomes "c|d", then "d".
std::wstring SourceFolderName(const std::wstring& defaultDir) {
    const std::size_t colon = defaultDir.find(L':');
    return LongName(colon == std::wstring::npos ? defaultDir : defaultDir.substr(colon + 1));
}

PackageLayout ReadPackageLayout(MSIHANDLE database) {
    PackageLayout layout;
    layout.Folders = ReadFolders(database);
    ReadFiles(database, layout);
    ReadMedia(database, layout);
    return layout;
}

// With media ending at 10 and 25, sequence 10 gives the first, 11 the second and 26 nullptr. The
// pointer leads into layout.Media, so it must not be used once that vector changes or ends.
const PackageMedium* MediumOf(const PackageLayout& layout, std::int32_t sequence) {
    const auto medium = std::find_if(layout.Media.begin(), layout.Media.end(),
                                     [sequence](const PackageMedium& m) { return sequence <= m.LastSequence; });
    return medium == layout.Media.end() ? nullptr : &*medium;
}

std::map<std::wstring, std::wstring> ImageFolders(const PackageLayout& layout, const std::wstring& root) {
    std::map<std::wstring, std::wstring> folders;
    // The root already ends in a backslash; adding another would double it.
    for (const auto& [key, folder] : layout.Folders) folders[key] = folder.empty() ? root : root + folder + L"\\";
    return folders;
}

bool IsEmbedded(const PackageMedium& medium) {
    return !medium.Cabinet.empty() && medium.Cabinet.front() == L'#';
}

}  // namespace linemender::check
