// Who may change an open file or link: trusted only when its owner is LocalSystem (S-1-5-18), the
// Administrators group (S-1-5-32-544) or TrustedInstaller
// (S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464), and its DACL lets no other
// account write its data or attributes, its DACL or its owner: the rights that set or change a
// reparse point. Owning a link proves nothing when a user may rewrite it.
#include "platform/FileSecurity.h"
#include "platform/FileSystem.h"

namespace linemender {
namespace {

struct KnownSid {
    SID_IDENTIFIER_AUTHORITY authority;
    BYTE count;
    DWORD rids[6];
};
constexpr KnownSid kTrustedAccounts[] = {
    {SECURITY_NT_AUTHORITY, 1, {SECURITY_LOCAL_SYSTEM_RID}},
    {SECURITY_NT_AUTHORITY, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}},
    {SECURITY_NT_AUTHORITY,
     6,
     {SECURITY_SERVICE_ID_BASE_RID, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u}},
};
// OWNER RIGHTS stands for whoever owns the file, already one of the trusted accounts.
constexpr KnownSid kOwnerRights{SECURITY_CREATOR_SID_AUTHORITY, 1, {SECURITY_CREATOR_OWNER_RIGHTS_RID}};

constexpr ACCESS_MASK kChangingRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool IsSid(const KnownSid& known, PSID sid) {
    SID_IDENTIFIER_AUTHORITY authority = known.authority;
    SidOwner built;
    if (!AllocateAndInitializeSid(&authority, known.count, known.rids[0], known.rids[1], known.rids[2],
                                  known.rids[3], known.rids[4], known.rids[5], 0, 0, built.Receive())) {
        built.Release();  // nothing was allocated
        return false;
    }
    return EqualSid(built.Get(), sid) != 0;
}

bool IsTrustedAccount(PSID sid) {
    for (const KnownSid& account : kTrustedAccounts) {
        if (IsSid(account, sid)) return true;
    }
    return false;
}

// An entry that lets someone other than the trusted accounts change the file. Inherit-only
// entries do not apply to the file itself; entries of kinds we do not know count against it.
bool GrantsChangeToOthers(const ACE_HEADER& header) {
    if (header.AceFlags & INHERIT_ONLY_ACE) return false;
    if (header.AceType == ACCESS_DENIED_ACE_TYPE) return false;
    if (header.AceType != ACCESS_ALLOWED_ACE_TYPE) return true;
    const auto& allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE&>(header);
    if ((allowed.Mask & kChangingRights) == 0) return false;
    const PSID sid = const_cast<DWORD*>(&allowed.SidStart);
    return !IsTrustedAccount(sid) && !IsSid(kOwnerRights, sid);
}

bool DaclKeepsOthersOut(PACL dacl) {
    if (dacl == nullptr) return false;  // a null DACL grants everyone everything
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* ace = nullptr;
        if (!GetAce(dacl, index, &ace) || GrantsChangeToOthers(*static_cast<const ACE_HEADER*>(ace))) return false;
    }
    return true;
}

}  // namespace

bool FileHandle::IsChangeableOnlyByTrustedAccounts() const {
    const FileSecurity security = FileSecurity::Of(*this);
    return security.IsRead() && security.Owner() != nullptr && IsTrustedAccount(security.Owner()) &&
           DaclKeepsOthersOut(security.Dacl());
}

}  // namespace linemender
