#include "platform/FileSecurity.h"

#include <utility>
#include <vector>

namespace linemender {
namespace {

// Refusals that concern the owner alone: we may not make that account the owner.
bool IsOwnerRefusal(DWORD error) {
    return error == ERROR_INVALID_OWNER || error == ERROR_PRIVILEGE_NOT_HELD || error == ERROR_ACCESS_DENIED;
}

// Room for an owner and a DACL of a dozen entries: one request reads most descriptors whole.
constexpr DWORD kFirstDescriptorBytes = 1024;

}  // namespace

// One request where the descriptor fits the first buffer; GetSecurityInfo asks the system twice,
// for the size and then the descriptor, for the same owner and DACL of the same open.
FileSecurity FileSecurity::Of(const FileHandle& file) {
    constexpr SECURITY_INFORMATION kParts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    std::vector<BYTE> bytes(kFirstDescriptorBytes);
    // Asked again with the size it answers; the descriptor may grow in between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD needed = 0;
        if (GetKernelObjectSecurity(file.handle_.Get(), kParts, bytes.data(), static_cast<DWORD>(bytes.size()),
                                    &needed)) {
            return FromDescriptor(std::move(bytes));
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= bytes.size()) return FileSecurity{};
        bytes.assign(needed, 0);
    }
    return FileSecurity{};
}

FileSecurity FileSecurity::FromDescriptor(std::vector<BYTE> bytes) {
    FileSecurity security;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(bytes.data(), &security.owner_, &defaulted) ||
        !GetSecurityDescriptorDacl(bytes.data(), &present, &security.dacl_, &defaulted)) {
        return FileSecurity{};
    }
    // No DACL at all grants what a null one does.
    if (!present) security.dacl_ = nullptr;
    security.descriptor_ = std::move(bytes);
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
    if (!SetSecurityDescriptorControl(descriptor_.data(), SE_DACL_PROTECTED, SE_DACL_PROTECTED)) return nullptr;
    return descriptor_.data();
}

}  // namespace linemender
