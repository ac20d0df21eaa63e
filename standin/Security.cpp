// Stands in for Windows in the host build.
// The owner of a file as GetSecurityInfo reports it, and the security identifiers it is compared
// with. A security descriptor here holds an owner and nothing else: group, DACL and SACL are not
// modelled, and asking for them fails with ERROR_INVALID_PARAMETER.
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

// The accounts of control.h's Owner.
struct KnownSid {
    SID_IDENTIFIER_AUTHORITY authority;
    BYTE count;
    DWORD subAuthorities[6];
};
KnownSid SidOf(Owner owner) {
    constexpr SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    switch (owner) {
        case Owner::System:
            return {nt, 1, {SECURITY_LOCAL_SYSTEM_RID}};
        case Owner::Administrators:
            return {nt, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}};
        case Owner::TrustedInstaller:
            return {nt,
                    6,
                    {SECURITY_SERVICE_ID_BASE_RID, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u}};
        case Owner::User:
            break;
    }
    return {nt, 5, {21, 1, 2, 3, 1001}};
}

std::set<void*>& Sids() {
    static std::set<void*> sids;
    return sids;
}

// The security descriptor handed out: a header word, then the owner's SID.
constexpr std::size_t kDescriptorHeader = 8;

}  // namespace

void ResetSecurity() {
    for (void* sid : Sids()) ::operator delete(sid);
    Sids().clear();
}

}  // namespace standin::detail

namespace standin {

int SidAllocationCount() {
    return static_cast<int>(detail::Sids().size());
}

}  // namespace standin

DWORD GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE ObjectType, SECURITY_INFORMATION SecurityInfo, PSID* ppsidOwner,
                      PSID* ppsidGroup, PACL* ppDacl, PACL* ppSacl, PSECURITY_DESCRIPTOR* ppSecurityDescriptor) {
    using namespace standin::detail;
    OpenFile* file = FindOpenFile(handle);
    DWORD error = 0;
    if (ShouldFail("GetSecurityInfo", file != nullptr ? std::wstring_view(file->path) : std::wstring_view(), error)) {
        return error != 0 ? error : ERROR_ACCESS_DENIED;
    }
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    if (ObjectType != SE_FILE_OBJECT || SecurityInfo != OWNER_SECURITY_INFORMATION || ppsidGroup != nullptr ||
        ppDacl != nullptr || ppSacl != nullptr || ppSecurityDescriptor == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!(file->rights & READ_CONTROL)) return ERROR_ACCESS_DENIED;
    const KnownSid owner = SidOf(OwnerOf(file->key));
    auto* descriptor = static_cast<BYTE*>(LocalAllocateBytes(kDescriptorHeader + SidSize(owner.count)));
    WriteSid(descriptor + kDescriptorHeader, owner.authority, owner.subAuthorities, owner.count);
    *ppSecurityDescriptor = descriptor;
    if (ppsidOwner != nullptr) *ppsidOwner = descriptor + kDescriptorHeader;
    return ERROR_SUCCESS;
}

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
