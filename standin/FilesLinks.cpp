// Stands in for Windows in the host build.
// Reparse points, owners and hard links of the stand-in file system. A reparse point is a host
// symbolic link; its kind (junction, directory or file symbolic link) and every entry's owner are
// kept beside the host file system, which holds neither (owners and DACLs in
// SecurityDescriptors.cpp). A new link gets its folder's DACL and the owner the test names.
// Windows lets only some accounts make links (junctions need
// write access to the folder, symbolic links a privilege); the stand-in lets tests make any.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <system_error>

#include "standin/FilesInternal.h"
#include "standin/HostText.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

namespace fs = std::filesystem;

struct LinkState {
    std::map<std::string, LinkKind> kinds;  // by LinkKey
};

LinkState& Links() {
    static LinkState state;
    return state;
}

// The kernel's name of what host reaches, from a descriptor opened on it (links followed): three
// calls, where resolving the path name by name asks twice about each of its folders. Speed here
// matters only so that the benchmarks measure the library rather than the stand-in. Empty, with
// errno set, when host reaches nothing.
fs::path OpenedRealPath(const fs::path& host, bool folder) {
    const int descriptor = open(host.c_str(), O_PATH | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (descriptor < 0) return {};
    fs::path real = DescriptorPath(descriptor);
    close(descriptor);
    return real;
}

bool IsDotName(const fs::path& name) {
    return name == "." || name == "..";
}

}  // namespace

fs::path RealKey(const fs::path& host) {
    if (host.is_absolute() && host.has_filename() && !IsDotName(host.filename())) {
        if (fs::path real = OpenedRealPath(host, false); !real.empty()) return real;
        // A new name in a folder that exists: the folder's real path and the name, as below.
        if (errno == ENOENT) {
            if (fs::path folder = OpenedRealPath(host.parent_path(), true); !folder.empty()) {
                return folder / host.filename();
            }
        }
    }
    std::error_code error;
    const fs::path real = fs::weakly_canonical(host, error);
    return error ? host.lexically_normal() : real;
}

fs::path LinkKey(const fs::path& host) {
    if (!host.has_parent_path() || host == host.root_path()) return RealKey(host);
    return RealKey(host.parent_path()) / host.filename();
}

bool IsLink(const fs::path& host) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(host, error));
}

namespace {

LinkKind KindOfLink(const fs::path& host) {
    const auto found = Links().kinds.find(LinkKey(host).string());
    if (found != Links().kinds.end()) return found->second;
    std::error_code error;
    return fs::is_directory(fs::status(host, error)) ? LinkKind::Junction : LinkKind::FileSymbolicLink;
}

}  // namespace

bool LinkIsFolder(const fs::path& host) {
    return KindOfLink(host) != LinkKind::FileSymbolicLink;
}

DWORD LinkTag(const fs::path& host) {
    return KindOfLink(host) == LinkKind::Junction ? IO_REPARSE_TAG_MOUNT_POINT : IO_REPARSE_TAG_SYMLINK;
}

DWORD LinkAttributes(const fs::path& host) {
    const DWORD folder = LinkIsFolder(host) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    return FILE_ATTRIBUTE_REPARSE_POINT | folder | KeptAttributesOf(LinkKey(host));
}

void ForgetEntry(const fs::path& key) {
    Links().kinds.erase(key.string());
    ForgetSecurity(key);
    ForgetShortName(key);
}

void ResetLinks() {
    Links().kinds.clear();
    ResetEntrySecurity();
    ResetShortNames();
    ResetNameLookup();
}

}  // namespace standin::detail

namespace standin {

void MakeLink(const std::wstring& linkPath, const std::wstring& target, LinkKind kind, Owner owner) {
    namespace fs = std::filesystem;
    const fs::path link = HostPath(linkPath);
    if (link.empty()) return;
    const bool rooted = target.size() >= 2 && (target[1] == L':' || target[0] == L'\\');
    const fs::path to = rooted ? HostPath(target) : fs::path(detail::Utf16ToUtf8Name(target)).make_preferred();
    std::error_code error;
    fs::create_directories(link.parent_path(), error);
    fs::remove(link, error);
    if (kind == LinkKind::FileSymbolicLink) {
        fs::create_symlink(to, link, error);
    } else {
        fs::create_directory_symlink(to, link, error);
    }
    const std::filesystem::path key = detail::LinkKey(link);
    detail::Links().kinds[key.string()] = kind;
    detail::InheritSecurity(key);
    detail::SetOwnerOf(key, owner);
    detail::GiveShortName(key);
}

void SetOwner(const std::wstring& windowsPath, Owner owner) {
    const std::filesystem::path host = HostPath(windowsPath);
    detail::SetOwnerOf(detail::IsLink(host) ? detail::LinkKey(host) : detail::RealKey(host), owner);
}

bool MakeMountPoint(const std::wstring& folderPath, const std::wstring& target) {
    namespace fs = std::filesystem;
    const fs::path folder = HostPath(folderPath);
    std::error_code error;
    if (folder.empty() || detail::IsLink(folder) || !fs::is_directory(folder, error) || !fs::is_empty(folder, error)) {
        return false;
    }
    const fs::path key = detail::RealKey(folder);
    const detail::EntrySecurity kept = detail::SecurityOf(key);
    const DWORD attributes = detail::KeptAttributesOf(key);
    MakeLink(folderPath, target, LinkKind::Junction, kept.owner);
    detail::SetSecurityOf(detail::LinkKey(folder), kept);
    detail::KeepAttributesOf(detail::LinkKey(folder), attributes);
    return detail::IsLink(folder);
}

void MakeHardLink(const std::wstring& existingPath, const std::wstring& newPath) {
    std::error_code error;
    std::filesystem::create_hard_link(HostPath(existingPath), HostPath(newPath), error);
}

}  // namespace standin
