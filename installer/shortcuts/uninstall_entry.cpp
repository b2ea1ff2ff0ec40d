/*
 * Fills the product's uninstall key with text values, all through one key handle that is opened
 * first and closed by its scope. The values are built as name and text pairs and written in a
 * loop. Without the key nothing is written.
 */
#include <utility>

#include "common/text.h"
#include "common/trace.h"
#include "installer/installer_settings.h"
#include "installer/product.h"
#include "installer/shortcuts/shortcuts.h"
#include "platform/registry.h"

namespace kyt::installer {
namespace {

constexpr char16_t kUninstallKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KytGuard";

void SetText(os::RegKey key, const std::u16string& name, const std::u16string& text) {
    // The size is in bytes and includes the terminating null, as REG_SZ data requires: 7
    // characters give (7 + 1) * 2 = 16.
    const auto bytes = static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t));
    const os::WinError error =
        os::SystemRegistry().SetValue(key, name, os::kRegSz, text.c_str(), bytes);
    if (error != os::kErrorSuccess) {
        WideTrace("RegSetValueEx %s false %d", WideToUtf8(name).c_str(), static_cast<int>(error));
    }
}

}  // namespace

void RegisterUninstallEntry(const std::u16string& installDir) {
    os::ScopedRegKey key;
    // Without the 64-bit flag, Windows would redirect a 32-bit installer to the separate 32-bit
    // branch.
    const os::WinError error =
        os::SystemRegistry().CreateKey(os::kHkeyLocalMachine, kUninstallKey,
                                       os::kKeyAllAccess | os::kKeyWow64_64Key, key.out(), nullptr);
    if (error != os::kErrorSuccess) {
        WideTrace("RegCreateKeyEx false %d", static_cast<int>(error));
        return;
    }
    // Used twice below: bare as a path and quoted as a command line.
    const std::u16string uninstaller = installDir + std::u16string(kUninstallerFile);
    const std::pair<const char16_t*, std::u16string> values[] = {
        {u"DisplayIcon", installDir + std::u16string(kConsoleFile)},
        {u"DisplayName", u"Kyt·vidoz[免费版]"},
        {u"DisplayVersion", std::u16string(kProductVersion)},
        {u"Publisher", u"Morvane"},
        {u"UninstallPath", uninstaller},
        // The shell runs this text as a command line: quoted, so that a folder with a blank
        // can never start a program named by the text before the blank.
        {u"UninstallString", u"\"" + uninstaller + u"\""},
        {u"URLUpdateInfo", kUpdateInfoUrl},
    };
    for (const auto& [name, text] : values) {
        SetText(key.get(), name, text);
    }
}

}  // namespace kyt::installer
