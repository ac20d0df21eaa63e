// The files a package installs, unpacked into a new temporary folder as an administrative
// installation lays them out (PackageLayout), from its cabinets (embedded as streams or beside
// it) or, for files it carries uncompressed, from beside it. Nothing else is written; the folder
// and all it holds are removed when the object ends, whatever happened.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "PackageLayout.h"

namespace linemender::check {

class PackageImage {
public:
    PackageImage() = default;
    ~PackageImage();
    PackageImage(const PackageImage&) = delete;
    PackageImage& operator=(const PackageImage&) = delete;

    // False with a one-line reason when the package cannot be unpacked, or this build cannot
    // unpack at all (the host build has no cabinets).
    bool Unpack(const std::wstring& package, std::wstring& reason);

    const std::wstring& Root() const { return root_; }  // ends in a backslash
    // Each Directory key's folder in the image, ending in a backslash.
    std::map<std::wstring, std::wstring> Folders() const { return ImageFolders(layout_, root_); }
    // The package's files found in none of its media (and those placed in no directory).
    const std::vector<std::wstring>& Missing() const { return missing_; }

private:
    bool Extract(const std::wstring& package, MSIHANDLE database, std::wstring& reason);

    std::wstring work_;  // the temporary folder: the image and the cabinets taken out of the package
    std::wstring root_;
    PackageLayout layout_;
    std::vector<std::wstring> missing_;
};

}  // namespace linemender::check
