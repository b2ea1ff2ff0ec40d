// A folder's security as Windows reads it back with GetFileSecurityW: its owner, whether
// its DACL is protected from inheritance, and each entry as "SID mask flags" (hex), one
// "Name=value" line each. With "protect" first, the folder is given the installation
// folder's access list through the seam before it is read.
// Usage: kyt_wine_folder_access [protect] FOLDER; exit code 1 when something fails.
#include <windows.h>
// After windows.h, which sddl.h needs.
#include <sddl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/folder_access.h"

namespace {

std::string SidText(PSID sid) {
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) {
        return "?";
    }
    std::string out(text);
    LocalFree(text);
    return out;
}

bool Print(const std::wstring& folder) {
    const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetFileSecurityW(folder.c_str(), wanted, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetFileSecurityW(folder.c_str(), wanted, buffer.data(), size, &size)) {
        std::printf("GetFileSecurityW=%lu\n", GetLastError());
        return false;
    }
    PSECURITY_DESCRIPTOR descriptor = buffer.data();
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    std::printf("Owner=%s\n", owner != nullptr ? SidText(owner).c_str() : "none");
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    std::printf("Protected=%d\n", (control & SE_DACL_PROTECTED) != 0 ? 1 : 0);
    BOOL present = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    if (!present || dacl == nullptr) {
        std::printf("Dacl=none\n");
        return true;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (GetAce(dacl, i, &ace) &&
            static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            std::printf("Ace=%s 0x%lx 0x%x\n", SidText(&allowed->SidStart).c_str(), allowed->Mask,
                        allowed->Header.AceFlags);
        } else {
            std::printf("Ace=type %d\n",
                        ace != nullptr ? static_cast<ACE_HEADER*>(ace)->AceType : -1);
        }
    }
    return true;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const bool protect = argc == 3 && std::wcscmp(argv[1], L"protect") == 0;
    if (argc != (protect ? 3 : 2)) {
        std::printf("usage: kyt_wine_folder_access [protect] FOLDER\n");
        return 2;
    }
    const std::wstring folder = argv[argc - 1];
    if (protect) {
        const kyt::os::WinError error = kyt::os::FolderAccessRights().RestrictToAdministrators(
            std::u16string(reinterpret_cast<const char16_t*>(folder.c_str())));
        std::printf("Restrict=%lu\n", static_cast<unsigned long>(error));
        if (error != 0) {
            return 1;
        }
    }
    const bool printed = Print(folder);
    std::fflush(stdout);
    return printed ? 0 : 1;
}
