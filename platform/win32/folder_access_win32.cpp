// Windows folder access: a protected DACL and the Administrators group as owner, set by
// SetNamedSecurityInfoW, which also hands the inheritable entries to what the folder holds.
#include <windows.h>
// After windows.h, which aclapi.h needs.
#include <aclapi.h>

#include <memory>

#include "platform/folder_access.h"

namespace kyt::os {
namespace {

// Memory from AllocateAndInitializeSid must go back through FreeSid, while the ACL that
// SetEntriesInAclW makes belongs to LocalFree; hence two deleters.
struct SidFree {
    void operator()(void* sid) const { FreeSid(sid); }
};
using Sid = std::unique_ptr<void, SidFree>;

struct AclFree {
    void operator()(ACL* acl) const { LocalFree(acl); }
};

// `count` says how many of the sub-authorities are used: with 2, 32 and 544 give S-1-5-32-544
// (Administrators); with 1, `second` is ignored, as for S-1-5-18. Returns null on failure.
Sid WellKnownSid(SID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD first, DWORD second) {
    PSID sid = nullptr;
    if (!AllocateAndInitializeSid(&authority, count, first, second, 0, 0, 0, 0, 0, 0, &sid)) {
        return nullptr;
    }
    return Sid(sid);
}

// With TRUSTEE_IS_SID the name field carries the SID pointer itself, not text. The entry only
// borrows it, so the SID must live until the ACL is built.
EXPLICIT_ACCESSW Grant(void* sid, DWORD rights) {
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    return entry;
}

class Win32FolderAccess final : public FolderAccess {
  public:
    // Replaces the folder's access list: Administrators and the system get full control, everyone
    // else may read and run but not write.
    WinError RestrictToAdministrators(const std::u16string& folder) override {
        const Sid administrators = WellKnownSid(
            SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
        const Sid system = WellKnownSid(SECURITY_NT_AUTHORITY, 1, SECURITY_LOCAL_SYSTEM_RID, 0);
        const Sid everyone = WellKnownSid(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID, 0);
        if (!administrators || !system || !everyone) {
            return GetLastError();
        }
        EXPLICIT_ACCESSW entries[] = {
            Grant(administrators.get(), FILE_ALL_ACCESS),
            Grant(system.get(), FILE_ALL_ACCESS),
            Grant(everyone.get(), FILE_GENERIC_READ | FILE_GENERIC_EXECUTE),
        };
        ACL* made = nullptr;
        // The null third argument means no existing list is merged in, so the result holds just
        // these three entries.
        DWORD error = SetEntriesInAclW(3, entries, nullptr, &made);
        if (error != ERROR_SUCCESS) {
            return error;
        }
        const std::unique_ptr<ACL, AclFree> acl(made);
        // The path's text is not changed; the API only takes a non-const pointer.
        std::u16string path = folder;
        // PROTECTED_DACL_SECURITY_INFORMATION cuts off inheritance; without it the parent's
        // inheritable entries would be added and could let other users write. Group and audit list
        // are not named in the flags and stay as they are. The error is the return value itself,
        // not GetLastError.
        return SetNamedSecurityInfoW(reinterpret_cast<LPWSTR>(path.data()), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                         PROTECTED_DACL_SECURITY_INFORMATION,
                                     administrators.get(), nullptr, acl.get(), nullptr);
    }
};

}  // namespace

template <>
FolderAccess& DefaultArea<FolderAccess>() {
    static Win32FolderAccess access;
    return access;
}

}  // namespace kyt::os
