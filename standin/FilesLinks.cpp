// Stands in for Windows in the host build.
// Reparse points, owners and hard links of the stand-in file system. A reparse point is a host
// symbolic link; its kind (junction, directory or file symbolic link) and every entry's owner are
// kept beside the host file system, which holds neither. Windows keeps a full security descriptor
// per file; the stand-in models its owner alone, which is what GetSecurityInfo with
// OWNER_SECURITY_INFORMATION reads. Windows lets only some accounts make links (junctions need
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
    std::map<std::string, Owner> owners;    // by RealKey or LinkKey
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

Owner OwnerOf(const fs::path& key) {
    const auto found = Links().owners.find(key.string());
    return found == Links().owners.end() ? Owner::Administrators : found->second;
}

void ForgetEntry(const fs::path& key) {
    Links().kinds.erase(key.string());
    Links().owners.erase(key.string());
}

void ResetLinks() {
    Links().kinds.clear();
    Links().owners.clear();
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
    const std::string key = detail::LinkKey(link).string();
    detail::Links().kinds[key] = kind;
    detail::Links().owners[key] = owner;
}

void SetOwner(const std::wstring& windowsPath, Owner owner) {
    const std::filesystem::path host = HostPath(windowsPath);
    const std::filesystem::path key = detail::IsLink(host) ? detail::LinkKey(host) : detail::RealKey(host);
    detail::Links().owners[key.string()] = owner;
}

void MakeHardLink(const std::wstring& existingPath, const std::wstring& newPath) {
    std::error_code error;
    std::filesystem::create_hard_link(HostPath(existingPath), HostPath(newPath), error);
}

}  // namespace standin
