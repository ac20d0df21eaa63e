// The owner of an open file, read with GetSecurityInfo and compared with the accounts Windows
// trusts to redirect a path: LocalSystem (S-1-5-18), the Administrators group (S-1-5-32-544) and
// TrustedInstaller (S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464).
#include "platform/FileSystem.h"

namespace linemender {
namespace {

// A SID of the NT authority, built by AllocateAndInitializeSid; empty when that fails.
SidOwner NtSid(BYTE count, const DWORD (&rids)[6]) {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    SidOwner sid;
    if (!AllocateAndInitializeSid(&authority, count, rids[0], rids[1], rids[2], rids[3], rids[4], rids[5], 0, 0,
                                  sid.Receive())) {
        sid.Release();  // nothing was allocated
    }
    return sid;
}

struct TrustedAccount {
    BYTE count;
    DWORD rids[6];
};
constexpr TrustedAccount kTrustedAccounts[] = {
    {1, {SECURITY_LOCAL_SYSTEM_RID}},
    {2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}},
    {6, {SECURITY_SERVICE_ID_BASE_RID, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u}},
};

}  // namespace

bool FileHandle::IsOwnedByTrustedAccount() const {
    PSID owner = nullptr;
    LocalSecurity descriptor;
    if (GetSecurityInfo(handle_.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        descriptor.Receive()) != ERROR_SUCCESS ||
        owner == nullptr) {
        return false;
    }
    for (const TrustedAccount& account : kTrustedAccounts) {
        const SidOwner trusted = NtSid(account.count, account.rids);
        if (trusted && EqualSid(trusted.Get(), owner) != 0) return true;
    }
    return false;
}

}  // namespace linemender
