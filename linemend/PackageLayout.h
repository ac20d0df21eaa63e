// Where an administrative installation puts a package's directories and files: the source
// layout, each Directory row under its parent by the source part of its DefaultDir (after the
// colon, when it has one), long names, "." for the parent itself; the root directory is the
// image's root. Read from the Directory, Component, File and Media tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace linemender::check {

struct PackageFile {
    std::wstring Key;   // the File table's key: the file's name inside its cabinet
    std::wstring Path;  // below the image's root: folder\long name
    std::int32_t Sequence = 0;
};

struct PackageMedium {
    std::int32_t LastSequence = 0;
    std::wstring Cabinet;  // "#stream" when embedded, a file name beside the package, or empty
};

struct PackageLayout {
    std::map<std::wstring, std::wstring> Folders;  // Directory key -> folder below the root ("" for the root)
    std::vector<PackageFile> Files;
    std::vector<PackageMedium> Media;    // in ascending LastSequence
    std::vector<std::wstring> Unplaced;  // File keys whose component or directory leads nowhere
};

PackageLayout ReadPackageLayout(MSIHANDLE database);

// "short|long" gives its long name; a name without "|" is its own long name.
std::wstring LongName(const std::wstring& name);

// The folder a DefaultDir gives in the source layout: "target:source" gives source, as a long name.
std::wstring SourceFolderName(const std::wstring& defaultDir);

// The medium whose sequence range holds the file's; nullptr when none does.
const PackageMedium* MediumOf(const PackageLayout& layout, std::int32_t sequence);

// Each Directory key's folder below root (which ends in a backslash), ending in a backslash.
std::map<std::wstring, std::wstring> ImageFolders(const PackageLayout& layout, const std::wstring& root);

// Whether the medium is a cabinet the package holds as one of its streams.
bool IsEmbedded(const PackageMedium& medium);

}  // namespace linemender::check
