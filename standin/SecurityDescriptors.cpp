// Stands in for Windows in the host build.
// Security descriptors of the stand-in's files: an owner and a DACL kept per entry beside the
// host file system, handed out by GetSecurityInfo as a self-relative descriptor (freed by
// LocalFree) or GetKernelObjectSecurity (into the caller's buffer), read back with
// GetSecurityDescriptorOwner and GetSecurityDescriptorDacl, changed by SetSecurityInfo, walked with
// GetAce, in the layouts Windows documents.
// SetSecurityDescriptorControl sets or clears SE_DACL_PROTECTED alone; any other bit asked for
// fails with ERROR_INVALID_PARAMETER.
// Only allowed and denied entries are modelled; group and SACL are not, and asking for them
// fails with ERROR_INVALID_PARAMETER.
#include <cstring>
#include <map>
#include <vector>

#include "standin/FilesInternal.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

namespace fs = std::filesystem;

// Security by entry key, only for entries whose security was set or inherited. An entry without a
// record has the default that SecurityOf answers.
std::map<std::string, EntrySecurity>& Entries() {
    static std::map<std::string, EntrySecurity> entries;
    return entries;
}

// Keeps the order of the entries, which matters in a DACL because Windows evaluates entries from
// first to last.
std::vector<AceRecord> RecordsOf(const std::vector<AccessEntry>& entries) {
    std::vector<AceRecord> records;
    for (const AccessEntry& entry : entries) {
        records.push_back({entry.allow ? ACCESS_ALLOWED_ACE_TYPE : ACCESS_DENIED_ACE_TYPE, entry.flags, entry.mask,
                           SidOfAccount(entry.account)});
    }
    return records;
}

std::size_t AclSize(const std::vector<AceRecord>& aces) {
    std::size_t size = sizeof(ACL);
    // SidStart is the first DWORD of the SID, so sizeof the ACE would count it twice; its offset,
    // 8, is the fixed part. The default DACL takes 8 for the ACL header, then 20, 24 and 24: 76
    // bytes.
    for (const AceRecord& ace : aces) size += offsetof(ACCESS_ALLOWED_ACE, SidStart) + ace.sid.size();
    return size;
}

// The target must have AclSize(aces) bytes. Allowed and denied entries share one layout, so
// ACCESS_ALLOWED_ACE gives the offsets for both.
void WriteAcl(BYTE* at, const std::vector<AceRecord>& aces) {
    const ACL header{ACL_REVISION, 0, static_cast<WORD>(AclSize(aces)), static_cast<WORD>(aces.size()), 0};
    std::memcpy(at, &header, sizeof header);
    at += sizeof header;
    for (const AceRecord& ace : aces) {
        const WORD size = static_cast<WORD>(offsetof(ACCESS_ALLOWED_ACE, SidStart) + ace.sid.size());
        const ACE_HEADER aceHeader{ace.type, ace.flags, size};
        std::memcpy(at, &aceHeader, sizeof aceHeader);
        std::memcpy(at + sizeof aceHeader, &ace.mask, sizeof ace.mask);
        std::memcpy(at + offsetof(ACCESS_ALLOWED_ACE, SidStart), ace.sid.data(), ace.sid.size());
        // Entries follow one another without gaps, and the size in each entry's header is what
        // ReadAcl and GetAce step by.
        at += size;
    }
}

// The entries of an ACL given by a caller; false when it is not a valid one of allowed and denied
// entries.
bool ReadAcl(const ACL* acl, std::vector<AceRecord>& out) {
    // Headers and masks are copied out rather than read through a cast pointer, since the caller's
    // bytes may lie at any alignment.
    ACL header{};
    std::memcpy(&header, acl, sizeof header);
    if (header.AclRevision < ACL_REVISION || header.AclSize < sizeof header) return false;
    const auto* at = reinterpret_cast<const BYTE*>(acl) + sizeof header;
    // The limit comes from the ACL's own size field, and the entries are checked against it. Bytes
    // left over after the last entry are allowed.
    const BYTE* end = reinterpret_cast<const BYTE*>(acl) + header.AclSize;
    for (WORD index = 0; index < header.AceCount; ++index) {
        ACE_HEADER ace{};
        if (end - at < static_cast<std::ptrdiff_t>(sizeof ace)) return false;
        std::memcpy(&ace, at, sizeof ace);
        constexpr std::size_t kSidAt = offsetof(ACCESS_ALLOWED_ACE, SidStart);
        // Allowed is type 0 and denied type 1, so one comparison turns away the other kinds. The
        // entry must hold at least its fixed part and end within the ACL.
        if (ace.AceType > ACCESS_DENIED_ACE_TYPE || ace.AceSize < kSidAt || end - at < ace.AceSize) return false;
        const std::size_t sidSize = ValidSidSize(at + kSidAt);
        // The SID has to fit inside its entry. Bytes after it within the entry are accepted but
        // not kept, so writing the ACL again may give a smaller one.
        if (sidSize == 0 || kSidAt + sidSize > ace.AceSize) return false;
        AceRecord record{ace.AceType, ace.AceFlags, 0, SidBytes(at + kSidAt, at + kSidAt + sidSize)};
        std::memcpy(&record.mask, at + sizeof ace, sizeof record.mask);
        // Entries read before a bad one stay in out when the answer is false, so callers must drop
        // the list then, as both do here.
        out.push_back(std::move(record));
        at += ace.AceSize;
    }
    return true;
}

// Only four of the accounts can own an entry in this model. Users, Everyone, OwnerRights and
// unknown SIDs give nullopt.
std::optional<Owner> OwnerOfSid(const SidBytes& sid) {
    switch (AccountOfSid(sid)) {
        case Account::System:
            return Owner::System;
        case Account::Administrators:
            return Owner::Administrators;
        case Account::TrustedInstaller:
            return Owner::TrustedInstaller;
        case Account::User:
            return Owner::User;
        default:
            return std::nullopt;
    }
}

// The descriptor GetSecurityInfo and GetKernelObjectSecurity hand out: the header, then the
// owner's SID, then the DACL.
std::vector<BYTE> DescriptorBytes(const EntrySecurity& security, bool owner, bool dacl) {
    const SidBytes ownerSid = SidOfAccount(AccountOf(security.owner));
    // A DACL that is asked for but not set takes no room; the header alone expresses it, through
    // SE_DACL_PRESENT with an offset of 0.
    const bool daclListed = dacl && security.dacl.has_value();
    const std::size_t ownerAt = sizeof(SECURITY_DESCRIPTOR_RELATIVE);
    // Without the owner the DACL moves up to its place. For the default security with both parts,
    // the header takes 20 bytes, the Administrators SID lies at 20, the DACL at 36, and the whole
    // is 112 bytes.
    const std::size_t daclAt = ownerAt + (owner ? ownerSid.size() : 0);
    std::vector<BYTE> descriptor(daclAt + (daclListed ? AclSize(*security.dacl) : 0));
    BYTE* bytes = descriptor.data();
    SECURITY_DESCRIPTOR_RELATIVE header{SECURITY_DESCRIPTOR_REVISION, 0, SE_SELF_RELATIVE, 0, 0, 0, 0};
    // Present is set even when there is no DACL: present with offset 0 is a null DACL, which on
    // Windows grants everyone full access, whereas a clear bit says that the descriptor tells
    // nothing about the DACL.
    if (dacl) header.Control |= SE_DACL_PRESENT | (security.daclProtected ? SE_DACL_PROTECTED : 0);
    if (owner) {
        header.Owner = static_cast<DWORD>(ownerAt);
        std::memcpy(bytes + ownerAt, ownerSid.data(), ownerSid.size());
    }
    if (daclListed) {
        header.Dacl = static_cast<DWORD>(daclAt);
        WriteAcl(bytes + daclAt, *security.dacl);
    }
    // Written last, because the offsets and control bits are filled in while the parts are placed.
    // Parts not asked for keep offset 0, which means absent.
    std::memcpy(bytes, &header, sizeof header);
    return descriptor;
}

// The vector dies on return, so the bytes move to a block that the caller owns and releases with
// LocalFree.
BYTE* WriteDescriptor(const EntrySecurity& security, bool owner, bool dacl) {
    const std::vector<BYTE> descriptor = DescriptorBytes(security, owner, dacl);
    auto* bytes = static_cast<BYTE*>(LocalAllocateBytes(descriptor.size()));
    std::memcpy(bytes, descriptor.data(), descriptor.size());
    return bytes;
}

// The header of a self-relative descriptor a caller gives; false when it is none.
bool ReadHeader(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_RELATIVE& header) {
    if (descriptor == nullptr) return false;
    std::memcpy(&header, descriptor, sizeof header);
    // An absolute descriptor holds pointers where this layout has offsets, so one without
    // SE_SELF_RELATIVE is turned away.
    return header.Revision == SECURITY_DESCRIPTOR_REVISION && (header.Control & SE_SELF_RELATIVE) != 0;
}

// Must give the same string as the key of an open file for the same entry; otherwise the control
// functions and the API calls would work on different records.
std::string KeyOfPath(const std::wstring& windowsPath) {
    const fs::path host = HostPath(windowsPath);
    return (IsLink(host) ? LinkKey(host) : RealKey(host)).string();
}

// What a DACL set without protection becomes: the entries given, less those marked inherited,
// then the folder's entries, marked inherited.
std::vector<AceRecord> WithInherited(std::vector<AceRecord> given, const fs::path& key) {
    // Callers often read a DACL, add an entry and set it again. Removing the old inherited entries
    // first keeps them from doubling when the folder's are added below.
    std::erase_if(given, [](const AceRecord& ace) { return (ace.flags & INHERITED_ACE) != 0; });
    const EntrySecurity folder = SecurityOf(key.parent_path());
    // A folder with a null DACL has no entries to pass on, so just the caller's own remain.
    if (!folder.dacl) return given;
    // Taken by copy, since the inherited mark belongs on the file's entry and not on the folder's.
    // Inherited entries come after the explicit ones, the order Windows uses.
    for (AceRecord ace : *folder.dacl) {
        ace.flags |= INHERITED_ACE;
        given.push_back(std::move(ace));
    }
    return given;
}

DWORD SetOwnerSid(OpenFile& file, PSID owner, EntrySecurity& security) {
    // Depends on the rights the handle was opened with, not on what the entry's DACL would grant
    // now.
    if (!(file.rights & WRITE_OWNER)) return ERROR_ACCESS_DENIED;
    const std::size_t size = ValidSidSize(owner);
    if (size == 0) return ERROR_INVALID_SID;
    const auto* bytes = static_cast<const BYTE*>(owner);
    const std::optional<Owner> account = OwnerOfSid(SidBytes(bytes, bytes + size));
    // LocalSystem may make itself or a group it belongs to the owner, without a privilege.
    if (account != Owner::System && account != Owner::Administrators) return ERROR_INVALID_OWNER;
    // An empty account differs from both owners in the test above and was refused there, so it has
    // a value here. TrustedInstaller and User are recognised but refused too. The change goes to
    // the caller's copy, not yet to the stored record.
    security.owner = *account;
    return ERROR_SUCCESS;
}

DWORD SetDaclOf(OpenFile& file, SECURITY_INFORMATION info, PACL dacl, EntrySecurity& security) {
    if (!(file.rights & WRITE_DAC)) return ERROR_ACCESS_DENIED;
    // A null pointer sets a null DACL, which is not the same as an ACL without entries: on Windows
    // the first lets everyone in, the second no one.
    if (dacl == nullptr) {
        security.dacl.reset();
    } else {
        std::vector<AceRecord> aces;
        if (!ReadAcl(dacl, aces)) return ERROR_INVALID_ACL;
        const bool keep = (info & PROTECTED_DACL_SECURITY_INFORMATION) != 0;
        // A protected DACL is stored just as given. Any other gets the folder's current entries
        // added, so with three entries in the folder and one explicit entry given, four are
        // stored.
        security.dacl = keep ? std::move(aces) : WithInherited(std::move(aces), file.key);
    }
    // With neither flag the entry keeps the protection it had.
    if (info & PROTECTED_DACL_SECURITY_INFORMATION) security.daclProtected = true;
    if (info & UNPROTECTED_DACL_SECURITY_INFORMATION) security.daclProtected = false;
    return ERROR_SUCCESS;
}

}  // namespace

// Gives a copy. An entry without a record gets Administrators as owner and the default DACL,
// unprotected, and asking does not create a record. To change something, alter the copy and pass
// it to SetSecurityOf.
EntrySecurity SecurityOf(const fs::path& key) {
    const auto found = Entries().find(key.string());
    if (found != Entries().end()) return found->second;
    return EntrySecurity{Owner::Administrators, RecordsOf(DefaultDacl()), false};
}

void SetSecurityOf(const fs::path& key, const EntrySecurity& security) {
    Entries()[key.string()] = security;
}

Owner OwnerOf(const fs::path& key) {
    return SecurityOf(key).owner;
}

// Goes through the whole record so that the DACL and its protection survive. An entry that had
// none gets one, with the default DACL written into it.
void SetOwnerOf(const fs::path& key, Owner owner) {
    EntrySecurity security = SecurityOf(key);
    security.owner = owner;
    SetSecurityOf(key, security);
}

// Takes the parent's DACL as it is at this moment; later changes to the folder do not reach the
// entry. The owner is Administrators whatever the parent's owner, and the entries' flags are
// copied unchanged.
void InheritSecurity(const fs::path& key) {
    SetSecurityOf(key, EntrySecurity{Owner::Administrators, SecurityOf(key.parent_path()).dacl, false});
}

// The descriptor must not be null. When the answer is false, out may already be partly filled and
// should not be used.
bool ReadSelfRelative(const void* descriptor, EntrySecurity& out) {
    SECURITY_DESCRIPTOR_RELATIVE header{};
    std::memcpy(&header, descriptor, sizeof header);
    if (header.Revision != SECURITY_DESCRIPTOR_REVISION || !(header.Control & SE_SELF_RELATIVE)) return false;
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    out = EntrySecurity{};
    // An offset of 0 means that the descriptor names no owner, and out then keeps the default of a
    // fresh EntrySecurity.
    if (header.Owner != 0) {
        const std::size_t size = ValidSidSize(bytes + header.Owner);
        // An invalid SID has size 0 and gives an empty SidBytes, which matches no account; the
        // next line then refuses it.
        const std::optional<Owner> owner = OwnerOfSid(SidBytes(bytes + header.Owner, bytes + header.Owner + size));
        if (size == 0 || !owner) return false;
        out.owner = *owner;
    }
    out.daclProtected = (header.Control & SE_DACL_PROTECTED) != 0;
    // Returns after the protection bit was read, so that is kept even when there is no DACL to
    // read.
    if (!(header.Control & SE_DACL_PRESENT) || header.Dacl == 0) return true;  // absent or null
    std::vector<AceRecord> aces;
    if (!ReadAcl(reinterpret_cast<const ACL*>(bytes + header.Dacl), aces)) return false;
    out.dacl = std::move(aces);
    return true;
}

// The entry falls back to the default security, so a later one with the same key does not take
// over the old record.
void ForgetSecurity(const fs::path& key) {
    Entries().erase(key.string());
}

void ResetEntrySecurity() {
    Entries().clear();
}

}  // namespace standin::detail

namespace standin {

std::vector<AccessEntry> DefaultDacl() {
    // Full control for System and Administrators, and for Users reading and executing but not
    // writing.
    return {{Account::System, FILE_ALL_ACCESS},
            {Account::Administrators, FILE_ALL_ACCESS},
            {Account::Users, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE}};
}

Owner EntryOwner(const std::wstring& windowsPath) {
    return detail::OwnerOf(detail::KeyOfPath(windowsPath));
}

void SetDacl(const std::wstring& windowsPath, const Dacl& dacl) {
    const std::string key = detail::KeyOfPath(windowsPath);
    detail::EntrySecurity security = detail::SecurityOf(key);
    // An empty dacl argument sets a null DACL, not the default one. Unlike SetSecurityInfo, this
    // adds nothing from the folder; owner and protection stay as they were.
    security.dacl.reset();
    if (dacl) security.dacl = detail::RecordsOf(*dacl);
    detail::SetSecurityOf(key, security);
}

void GrantAccess(const std::wstring& windowsPath, Account account, DWORD mask, BYTE flags) {
    Dacl dacl = DaclOf(windowsPath);
    // A null DACL is replaced by the default one before the entry is added, as otherwise the new
    // entry would be the whole list and shut out the other accounts.
    if (!dacl) dacl = DefaultDacl();
    dacl->push_back({account, mask, flags, true});
    SetDacl(windowsPath, dacl);
}

// Undoes RecordsOf. SIDs that belong to none of the known accounts come back as Account::Other,
// and nullopt means a null DACL.
Dacl DaclOf(const std::wstring& windowsPath) {
    const detail::EntrySecurity security = detail::SecurityOf(detail::KeyOfPath(windowsPath));
    if (!security.dacl) return std::nullopt;
    std::vector<AccessEntry> entries;
    for (const detail::AceRecord& ace : *security.dacl) {
        entries.push_back({detail::AccountOfSid(ace.sid), ace.mask, ace.flags, ace.type == ACCESS_ALLOWED_ACE_TYPE});
    }
    return entries;
}

bool IsDaclProtected(const std::wstring& windowsPath) {
    return detail::SecurityOf(detail::KeyOfPath(windowsPath)).daclProtected;
}

}  // namespace standin

DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo, PSID* ppsidOwner,
                      PSID* ppsidGroup, PACL* ppDacl, PACL* ppSacl, PSECURITY_DESCRIPTOR* ppSecurityDescriptor) {
    using namespace standin::detail;
    OpenFile* file = FindOpenFile(handle);
    DWORD error = 0;
    // Asked before the handle is checked, so a fault can also hit a call with a bad handle; its
    // subject is then empty.
    if (ShouldFail("GetSecurityInfo", file != nullptr ? std::wstring_view(file->path) : std::wstring_view(), error)) {
        return error != 0 ? error : ERROR_ACCESS_DENIED;
    }
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    constexpr SECURITY_INFORMATION kModelled = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // Something must be asked for, and the descriptor pointer is required even if the caller wants
    // only the owner or the DACL, since it is what has to be freed.
    if (ObjectType != SE_FILE_OBJECT || SecurityInfo == 0 || (SecurityInfo & ~kModelled) != 0 ||
        ppsidGroup != nullptr || ppSacl != nullptr || ppSecurityDescriptor == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!(file->rights & READ_CONTROL)) return ERROR_ACCESS_DENIED;
    const bool owner = (SecurityInfo & OWNER_SECURITY_INFORMATION) != 0;
    const bool dacl = (SecurityInfo & DACL_SECURITY_INFORMATION) != 0;
    BYTE* descriptor = WriteDescriptor(SecurityOf(file->key), owner, dacl);
    SECURITY_DESCRIPTOR_RELATIVE header{};
    // Reads the offsets back from the finished bytes, so the layout is worked out in
    // DescriptorBytes alone.
    std::memcpy(&header, descriptor, sizeof header);
    *ppSecurityDescriptor = descriptor;
    // Both results point into the descriptor. They end with its LocalFree and must not be freed on
    // their own.
    if (ppsidOwner != nullptr) *ppsidOwner = owner ? descriptor + header.Owner : nullptr;
    // Null both when the DACL was not asked for and when the entry has a null DACL; the caller
    // knows which from what it asked.
    if (ppDacl != nullptr) *ppDacl = header.Dacl != 0 ? reinterpret_cast<PACL>(descriptor + header.Dacl) : nullptr;
    return ERROR_SUCCESS;
}

DWORD SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo, PSID psidOwner,
                      PSID psidGroup, PACL pDacl, PACL pSacl) {
    using namespace standin::detail;
    OpenFile* file = FindOpenFile(handle);
    DWORD error = 0;
    if (ShouldFail("SetSecurityInfo", file != nullptr ? std::wstring_view(file->path) : std::wstring_view(), error)) {
        return error != 0 ? error : ERROR_ACCESS_DENIED;
    }
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    constexpr SECURITY_INFORMATION kModelled = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                               PROTECTED_DACL_SECURITY_INFORMATION |
                                               UNPROTECTED_DACL_SECURITY_INFORMATION;
    if (ObjectType != SE_FILE_OBJECT || (SecurityInfo & ~kModelled) != 0 || psidGroup != nullptr || pSacl != nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // Nothing changes unless every part asked for can be set.
    EntrySecurity security = SecurityOf(file->key);
    if (SecurityInfo & OWNER_SECURITY_INFORMATION) error = SetOwnerSid(*file, psidOwner, security);
    // The protection flags take effect only together with DACL_SECURITY_INFORMATION. A failed
    // owner change skips this step and keeps its own error.
    if (error == ERROR_SUCCESS && (SecurityInfo & DACL_SECURITY_INFORMATION)) {
        error = SetDaclOf(*file, SecurityInfo, pDacl, security);
    }
    if (error == ERROR_SUCCESS) SetSecurityOf(file->key, security);
    return error;
}

BOOL GetKernelObjectSecurity(HANDLE Handle, SECURITY_INFORMATION RequestedInformation,
                             PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength, LPDWORD lpnLengthNeeded) {
    using namespace standin::detail;
    OpenFile* file = FindOpenFile(Handle);
    if (FailWithLastError("GetKernelObjectSecurity",
                          file != nullptr ? std::wstring_view(file->path) : std::wstring_view(), ERROR_ACCESS_DENIED)) {
        return FALSE;
    }
    constexpr SECURITY_INFORMATION kModelled = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD error = ERROR_SUCCESS;
    // One chain, so the first problem decides the error: handle, then arguments, then the
    // READ_CONTROL right.
    if (file == nullptr) {
        error = ERROR_INVALID_HANDLE;
    } else if (RequestedInformation == 0 || (RequestedInformation & ~kModelled) != 0 || lpnLengthNeeded == nullptr) {
        error = ERROR_INVALID_PARAMETER;
    } else if (!(file->rights & READ_CONTROL)) {
        error = ERROR_ACCESS_DENIED;
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    const std::vector<BYTE> descriptor =
        DescriptorBytes(SecurityOf(file->key), (RequestedInformation & OWNER_SECURITY_INFORMATION) != 0,
                        (RequestedInformation & DACL_SECURITY_INFORMATION) != 0);
    *lpnLengthNeeded = static_cast<DWORD>(descriptor.size());
    // The needed length is already reported at this point, which allows the usual two calls: the
    // first with no buffer gets ERROR_INSUFFICIENT_BUFFER and, say, 112, the second passes a
    // buffer of that size.
    if (pSecurityDescriptor == nullptr || nLength < descriptor.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(pSecurityDescriptor, descriptor.data(), descriptor.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pOwner, LPBOOL lpbOwnerDefaulted) {
    using namespace standin::detail;
    if (FailWithLastError("GetSecurityDescriptorOwner", {}, ERROR_INVALID_PARAMETER)) return FALSE;
    SECURITY_DESCRIPTOR_RELATIVE header{};
    // A descriptor without an owner is no failure: the call then answers TRUE with a null owner.
    // Otherwise the result points into the caller's descriptor and is valid as long as that is.
    if (!ReadHeader(pSecurityDescriptor, header) || pOwner == nullptr || lpbOwnerDefaulted == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pOwner = header.Owner != 0 ? static_cast<BYTE*>(pSecurityDescriptor) + header.Owner : nullptr;
    *lpbOwnerDefaulted = FALSE;
    return TRUE;
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent, PACL* pDacl,
                               LPBOOL lpbDaclDefaulted) {
    using namespace standin::detail;
    if (FailWithLastError("GetSecurityDescriptorDacl", {}, ERROR_INVALID_PARAMETER)) return FALSE;
    SECURITY_DESCRIPTOR_RELATIVE header{};
    // The results below have three cases: not present, present but null, and present with an ACL
    // inside the descriptor. Callers must look at the present flag before reading a null pointer
    // as "no restrictions".
    if (!ReadHeader(pSecurityDescriptor, header) || lpbDaclPresent == nullptr || pDacl == nullptr ||
        lpbDaclDefaulted == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpbDaclPresent = (header.Control & SE_DACL_PRESENT) != 0 ? TRUE : FALSE;
    *pDacl = *lpbDaclPresent && header.Dacl != 0
                 ? reinterpret_cast<PACL>(static_cast<BYTE*>(pSecurityDescriptor) + header.Dacl)
                 : nullptr;
    *lpbDaclDefaulted = FALSE;
    return TRUE;
}

BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                  SECURITY_DESCRIPTOR_CONTROL ControlBitsOfInterest,
                                  SECURITY_DESCRIPTOR_CONTROL ControlBitsToSet) {
    using namespace standin::detail;
    if (FailWithLastError("SetSecurityDescriptorControl", {}, ERROR_INVALID_PARAMETER)) return FALSE;
    SECURITY_DESCRIPTOR_RELATIVE header{};
    // The header stays zero for a null descriptor, which the next check refuses. The self-relative
    // bit is not asked for, because revision and control lie at the same place in both forms.
    if (pSecurityDescriptor != nullptr) std::memcpy(&header, pSecurityDescriptor, sizeof header);
    if (pSecurityDescriptor == nullptr || header.Revision != SECURITY_DESCRIPTOR_REVISION ||
        (ControlBitsOfInterest & ~SE_DACL_PROTECTED) != 0 || (ControlBitsToSet & ~ControlBitsOfInterest) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Clears the bits of interest, then sets the chosen ones. SE_DACL_PROTECTED in both arguments
    // sets it, in the first alone clears it, and 0 in both changes nothing.
    header.Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>((header.Control & ~ControlBitsOfInterest) | ControlBitsToSet);
    // Changes the caller's descriptor in place; the stored security of a file is not touched.
    std::memcpy(pSecurityDescriptor, &header, sizeof header);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce) {
    using namespace standin::detail;
    if (FailWithLastError("GetAce", {}, ERROR_INVALID_PARAMETER)) return FALSE;
    ACL header{};
    if (pAcl != nullptr) std::memcpy(&header, pAcl, sizeof header);
    // Indexes start at 0, so an ACL with three entries takes 0 to 2, and an empty one fails for
    // any index.
    if (pAcl == nullptr || pAce == nullptr || dwAceIndex >= header.AceCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* at = reinterpret_cast<BYTE*>(pAcl) + sizeof header;
    // Entries differ in length, so the way to one leads over the sizes of those before it. In the
    // default DACL entry 2 lies at 8 + 20 + 24 = 52. The result points into the caller's ACL and
    // is not to be freed.
    for (DWORD index = 0; index < dwAceIndex; ++index) {
        ACE_HEADER ace{};
        std::memcpy(&ace, at, sizeof ace);
        at += ace.AceSize;
    }
    *pAce = at;
    return TRUE;
}
