// A file's owner and DACL, read from one open and given to another, so a copy is never more
// readable or writable than what it copies.
#pragma once

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/UniqueHandle.h"
#include "platform/winapi.h"

namespace linemender {

class FileSecurity {
public:
    FileSecurity() = default;
    // Owner() and Dacl() point into the descriptor kept: moved with it, never copied apart.
    FileSecurity(FileSecurity&&) = default;
    FileSecurity& operator=(FileSecurity&&) = default;
    FileSecurity(const FileSecurity&) = delete;
    FileSecurity& operator=(const FileSecurity&) = delete;

    // The owner and DACL of the open, as one self-relative descriptor (GetKernelObjectSecurity;
    // the open needs READ_CONTROL). Empty when they cannot be read.
    static FileSecurity Of(const FileHandle& file);

    bool IsRead() const { return !descriptor_.empty(); }
    PSID Owner() const { return owner_; }
    PACL Dacl() const { return dacl_; }  // null: a null DACL, which grants everyone everything

    // Gives the open this DACL, protected so the folder's inheritable entries are not added (the
    // open needs WRITE_DAC), then this owner where the system lets us (WRITE_OWNER): an owner the
    // caller may not assign leaves the creator's, which is no failure. False when nothing was read
    // or the DACL is refused.
    bool ApplyTo(FileHandle& file) const;

    // A new file (FileHandle::CreateIn) that has this owner and DACL from its creation on, as
    // ApplyTo would leave them, so not a byte of it is ever more readable. Where the owner may not
    // be assigned it is created as the caller's and takes the DACL at once (ApplyTo), which leaves
    // the owner the creator's too. Empty when the file could not be made, or could not take the
    // DACL (it goes again then, error left ERROR_SUCCESS); error as CreateIn answers it.
    FileHandle CreateIn(const FileHandle& folder, const std::wstring& name, DWORD access, DWORD attributes,
                        DWORD& error) const;

private:
    // The owner and DACL found in a self-relative descriptor; empty when it holds none readable.
    static FileSecurity FromDescriptor(std::vector<BYTE> bytes);
    // The descriptor as the creation takes it: marked protected, so the folder's inheritable
    // entries are not added. Null when nothing was read or the mark is refused.
    PSECURITY_DESCRIPTOR ForNewFile() const;

    // Mutable for the protected mark alone, which no reader of the owner or DACL sees.
    mutable std::vector<BYTE> descriptor_;
    PSID owner_ = nullptr;
    PACL dacl_ = nullptr;
};

}  // namespace linemender
