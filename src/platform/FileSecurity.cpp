#include "platform/FileSecurity.h"

namespace linemender {
namespace {

// Refusals that concern the owner alone: we may not make that account the owner.
bool IsOwnerRefusal(DWORD error) {
    return error == ERROR_INVALID_OWNER || error == ERROR_PRIVILEGE_NOT_HELD || error == ERROR_ACCESS_DENIED;
}

}  // namespace

FileSecurity FileSecurity::Of(const FileHandle& file) {
    FileSecurity security;
    constexpr SECURITY_INFORMATION kParts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (GetSecurityInfo(file.handle_.Get(), SE_FILE_OBJECT, kParts, &security.owner_, nullptr, &security.dacl_,
                        nullptr, security.descriptor_.Receive()) != ERROR_SUCCESS) {
        return FileSecurity{};
    }
    return security;
}

bool FileSecurity::ApplyTo(FileHandle& file) const {
    if (!IsRead()) return false;
    constexpr SECURITY_INFORMATION kDacl = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    const HANDLE handle = file.handle_.Get();
    if (SetSecurityInfo(handle, SE_FILE_OBJECT, kDacl, nullptr, nullptr, dacl_, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    if (owner_ == nullptr) return true;
    const DWORD error = SetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner_, nullptr, nullptr,
                                        nullptr);
    return error == ERROR_SUCCESS || IsOwnerRefusal(error);
}

FileHandle FileSecurity::CreateIn(const FileHandle& folder, const std::wstring& name, DWORD access, DWORD attributes,
                                  DWORD& error) const {
    if (const PSECURITY_DESCRIPTOR descriptor = ForNewFile()) {
        FileHandle created = FileHandle::CreateIn(folder, name, access, attributes, error, descriptor);
        // An owner the caller may not assign fails a creation with this code alone (ApplyTo
        // accepts that refusal): asked again without it.
        if (created.IsOpen() || error != ERROR_INVALID_OWNER) return created;
    }
    FileHandle created = FileHandle::CreateIn(folder, name, access, attributes, error);
    if (created.IsOpen() && !ApplyTo(created)) {
        created.MarkForDeletion();
        return FileHandle{};
    }
    return created;
}

PSECURITY_DESCRIPTOR FileSecurity::ForNewFile() const {
    if (!IsRead()) return nullptr;
    // The mark changes only how a creation reads this copy: Owner() and Dacl() stay as they were read.
    if (!SetSecurityDescriptorControl(descriptor_.Get(), SE_DACL_PROTECTED, SE_DACL_PROTECTED)) return nullptr;
    return descriptor_.Get();
}

}  // namespace linemender
