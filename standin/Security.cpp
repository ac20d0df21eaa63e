// Stands in for Windows in the host build.
// Security identifiers: AllocateAndInitializeSid, EqualSid, FreeSid, and the SIDs of the accounts
// control.h names, in the layout Windows documents.
#include <algorithm>
#include <cstring>
#include <set>

#include "standin/FilesInternal.h"
#include "standin/Internal.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

// The layout Windows documents for a SID: revision, count, authority, then the subauthorities.
struct SidHeader {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
};
constexpr BYTE kSidRevision = 1;
constexpr BYTE kMaxSubAuthorities = 15;

std::size_t SidSize(BYTE count) {
    return sizeof(SidHeader) + count * sizeof(DWORD);
}

void WriteSid(void* at, const SID_IDENTIFIER_AUTHORITY& authority, const DWORD* subAuthorities, BYTE count) {
    SidHeader header{kSidRevision, count, authority};
    std::memcpy(at, &header, sizeof header);
    std::memcpy(static_cast<BYTE*>(at) + sizeof header, subAuthorities, count * sizeof(DWORD));
}

// The accounts of control.h, as documented: S-1-5-18, S-1-5-32-544, TrustedInstaller's service
// SID, S-1-5-21-1-2-3-1001 for the ordinary user, S-1-5-32-545, S-1-1-0 and S-1-3-4.
struct KnownSid {
    SID_IDENTIFIER_AUTHORITY authority;
    BYTE count;
    DWORD subAuthorities[6];
};
KnownSid KnownSidOf(Account account) {
    constexpr SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    switch (account) {
        case Account::System:
            return {nt, 1, {SECURITY_LOCAL_SYSTEM_RID}};
        case Account::Administrators:
            return {nt, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}};
        case Account::TrustedInstaller:
            return {nt,
                    6,
                    {SECURITY_SERVICE_ID_BASE_RID, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u}};
        case Account::Users:
            return {nt, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}};
        case Account::Everyone:
            return {SECURITY_WORLD_SID_AUTHORITY, 1, {SECURITY_WORLD_RID}};
        case Account::OwnerRights:
            return {SECURITY_CREATOR_SID_AUTHORITY, 1, {SECURITY_CREATOR_OWNER_RIGHTS_RID}};
        case Account::User:
        case Account::Other:
            break;
    }
    return {nt, 5, {21, 1, 2, 3, 1001}};
}

constexpr Account kAccounts[] = {Account::System,   Account::Administrators, Account::TrustedInstaller,
                                 Account::User,     Account::Users,          Account::Everyone,
                                 Account::OwnerRights};

std::set<void*>& Sids() {
    static std::set<void*> sids;
    return sids;
}

}  // namespace

SidBytes SidOfAccount(Account account) {
    const KnownSid known = KnownSidOf(account);
    SidBytes sid(SidSize(known.count));
    WriteSid(sid.data(), known.authority, known.subAuthorities, known.count);
    return sid;
}

Account AccountOfSid(const SidBytes& sid) {
    for (const Account account : kAccounts) {
        if (SidOfAccount(account) == sid) return account;
    }
    return Account::Other;
}

std::size_t ValidSidSize(const void* sid) {
    if (sid == nullptr) return 0;
    SidHeader header{};
    std::memcpy(&header, sid, sizeof header);
    if (header.Revision != kSidRevision || header.SubAuthorityCount > kMaxSubAuthorities) return 0;
    return SidSize(header.SubAuthorityCount);
}

void ResetSecurity() {
    for (void* sid : Sids()) ::operator delete(sid);
    Sids().clear();
}

}  // namespace standin::detail

namespace standin {

Account AccountOf(Owner owner) {
    switch (owner) {
        case Owner::System:
            return Account::System;
        case Owner::Administrators:
            return Account::Administrators;
        case Owner::TrustedInstaller:
            return Account::TrustedInstaller;
        case Owner::User:
            break;
    }
    return Account::User;
}

int SidAllocationCount() {
    return static_cast<int>(detail::Sids().size());
}

}  // namespace standin

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                              DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2, DWORD nSubAuthority3,
                              DWORD nSubAuthority4, DWORD nSubAuthority5, DWORD nSubAuthority6, DWORD nSubAuthority7,
                              PSID* pSid) {
    using namespace standin::detail;
    if (FailWithLastError("AllocateAndInitializeSid", {}, ERROR_NOT_ENOUGH_MEMORY)) return FALSE;
    // Windows takes at most eight subauthorities through this call.
    if (pIdentifierAuthority == nullptr || pSid == nullptr || nSubAuthorityCount == 0 || nSubAuthorityCount > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD all[8] = {nSubAuthority0, nSubAuthority1, nSubAuthority2, nSubAuthority3,
                          nSubAuthority4, nSubAuthority5, nSubAuthority6, nSubAuthority7};
    void* sid = ::operator new(SidSize(kMaxSubAuthorities));
    WriteSid(sid, *pIdentifierAuthority, all, nSubAuthorityCount);
    Sids().insert(sid);
    *pSid = sid;
    return TRUE;
}

PVOID FreeSid(PSID pSid) {
    using namespace standin::detail;
    const auto found = Sids().find(pSid);
    if (found == Sids().end()) return pSid;
    Sids().erase(found);
    ::operator delete(pSid);
    return nullptr;
}

BOOL EqualSid(PSID pSid1, PSID pSid2) {
    using namespace standin::detail;
    if (pSid1 == nullptr || pSid2 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SidHeader first{};
    SidHeader second{};
    std::memcpy(&first, pSid1, sizeof first);
    std::memcpy(&second, pSid2, sizeof second);
    SetLastError(ERROR_SUCCESS);
    if (first.Revision != second.Revision || first.SubAuthorityCount != second.SubAuthorityCount) return FALSE;
    return std::memcmp(pSid1, pSid2, SidSize(first.SubAuthorityCount)) == 0 ? TRUE : FALSE;
}
