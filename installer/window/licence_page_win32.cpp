// windows.h comes first: shellapi.h builds on it.
#include <windows.h>

#include <shellapi.h>

#include "installer/window/licence_page.h"

namespace kyt::installer {

void OpenLicencePage(const std::u16string& address) {
    ShellExecuteW(nullptr, L"OPEN", reinterpret_cast<const wchar_t*>(address.c_str()), nullptr,
                  nullptr, SW_SHOWNORMAL);
}

}  // namespace kyt::installer
